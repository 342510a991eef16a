// qhzarn_dll_bench: the Windows DLL as hosts call it, found with LoadLibraryA and GetProcAddress,
// on the corpora of qhzarn_bench: MB/s of the export in both modes over a whole corpus, next to
// memcpy of the same bytes, and the cost of 64-byte and 1 KiB calls. Run under Wine here.
//
//   qhzarn_dll_bench <path of QhToZarnDLL.dll> [--quick]
//
// Each figure is the fastest of a few rounds, of four times as many for the short calls, whose
// rounds are short. --quick takes corpora of 1 MiB and two rounds.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "../corpus.h"
#include "export_name.h"

namespace {

using Export = void(__cdecl*)(char*, char*, int, int);

constexpr char kExportName[] = QHZARN_DECORATED_EXPORT;
constexpr int kConvertMode = 1;
constexpr int kStripMode = 0;
constexpr std::size_t kMiB = 1024 * 1024;
constexpr std::size_t kShortCall = 64;
constexpr std::size_t kLongCall = 1024;

struct Settings {
    std::size_t corpus_size;
    int rounds;
};

constexpr Settings kFull{16 * kMiB, 5};
constexpr Settings kQuick{kMiB, 2};

struct CorpusMaker {
    const char* name;
    std::string (*make)(std::size_t);
};

constexpr CorpusMaker kCorpora[] = {
    {"glyph-dense", qhzarn_bench::GlyphDenseText},
    {"mixed", qhzarn_bench::MixedText},
    {"ascii", qhzarn_bench::AsciiText},
    {"bracketed", qhzarn_bench::BracketedText},
};

// The fastest of `rounds` runs of `body`, in seconds.
template <class Body>
double Fastest(int rounds, Body body) {
    double best = 0;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        body();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = round == 0 ? seconds : std::min(best, seconds);
    }
    return best;
}

double MegabytesPerSecond(std::size_t bytes, double seconds) { return static_cast<double>(bytes) / seconds / 1e6; }

constexpr int kShortCallRoundsPerRound = 4;

// ns per call of the export over the texts in turn.
double ShortCallNanoseconds(Export convert, qhzarn_bench::ShortTexts& texts, int mode, int rounds) {
    std::vector<char> target(qhzarn_bench::HostTargetSize(texts.size));
    const auto target_size = static_cast<int>(target.size());
    const double seconds = Fastest(rounds * kShortCallRoundsPerRound, [&] {
        for (const std::size_t start : texts.starts) {
            convert(texts.bytes.data() + start, target.data(), target_size, mode);
        }
    });
    return seconds / static_cast<double>(texts.starts.size()) * 1e9;
}

void MeasureCorpus(Export convert, const CorpusMaker& maker, const Settings& settings) {
    std::string text = maker.make(settings.corpus_size);
    std::vector<char> target(qhzarn_bench::HostTargetSize(text.size()));
    const auto target_size = static_cast<int>(target.size());
    const auto whole_text = [&](int mode) {
        return MegabytesPerSecond(
            text.size(), Fastest(settings.rounds, [&] { convert(text.data(), target.data(), target_size, mode); }));
    };
    const double convert_rate = whole_text(kConvertMode);
    const double strip_rate = whole_text(kStripMode);
    const double copy_rate = MegabytesPerSecond(
        text.size(), Fastest(settings.rounds, [&] { std::memcpy(target.data(), text.data(), text.size()); }));
    qhzarn_bench::ShortTexts short_texts = qhzarn_bench::CutShortTexts(text, kShortCall);
    qhzarn_bench::ShortTexts long_texts = qhzarn_bench::CutShortTexts(text, kLongCall);
    std::printf("%-12s %10.1f %10.1f %10.1f %12.1f %12.1f %12.1f\n", maker.name, convert_rate, strip_rate, copy_rate,
                ShortCallNanoseconds(convert, short_texts, kConvertMode, settings.rounds),
                ShortCallNanoseconds(convert, short_texts, kStripMode, settings.rounds),
                ShortCallNanoseconds(convert, long_texts, kConvertMode, settings.rounds));
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc == 3 && std::string_view(argv[2]) == "--quick";
    if (argc != 2 && !quick) {
        std::fprintf(stderr, "usage: qhzarn_dll_bench <path of QhToZarnDLL.dll> [--quick]\n");
        return 2;
    }
    HMODULE module = LoadLibraryA(argv[1]);
    if (module == nullptr) {
        std::fprintf(stderr, "qhzarn_dll_bench: cannot load %s (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    const auto convert = reinterpret_cast<Export>(reinterpret_cast<void*>(GetProcAddress(module, kExportName)));
    if (convert == nullptr) {
        std::fprintf(stderr, "qhzarn_dll_bench: %s has no export %s\n", argv[1], kExportName);
        return 1;
    }
    const Settings& settings = quick ? kQuick : kFull;
    std::printf("MB/s = 10^6 input bytes per second over corpora of %zu MiB; fastest of %d rounds\n",
                settings.corpus_size / kMiB, settings.rounds);
    std::printf("%-12s %10s %10s %10s %12s %12s %12s\n", "corpus", "export m1", "export m0", "memcpy", "64 B m1 ns",
                "64 B m0 ns", "1 KiB m1 ns");
    for (const CorpusMaker& maker : kCorpora) MeasureCorpus(convert, maker, settings);
    return 0;
}
