// qhzarn_library_turns: two builds of the export's shared library loaded into one process and
// timed in turns, call by call: each corpus whole in both modes, and the short calls. Separate
// runs of one benchmark on this kind of shared machine move by 10 to 30 %; turns within one
// process move by a few per cent, so that they show what a change to the engine does.
//
//   qhzarn_library_turns BEFORE.so AFTER.so [--rounds N] [--quick]
//
// For each measurement: the best time of each library over the rounds, their ratio (above 1: the
// second is faster) and the spread of each, the median round over the best.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "corpus.h"
#include "suite.h"

namespace {

using qhzarn_bench::kKiB;
using qhzarn_bench::kMiB;
using Export = void (*)(char* source, char* target, int target_size, int mode);
using Clock = std::chrono::steady_clock;

// The export's decorated name in the Linux library.
constexpr char kExportName[] = "_Z16CovQh315ZarnFuncPcS_ii";
constexpr int kModes[] = {1, 0};
constexpr std::size_t kShortSizes[] = {64, kKiB, 64 * kKiB};
// Short texts are called over and over for at least this long a round.
constexpr auto kShortRound = std::chrono::milliseconds(20);

struct Options {
    const char* libraries[2];
    int rounds = 9;
    std::size_t corpus_size = 16 * kMiB;
};

struct Corpus {
    const char* name;
    std::string text;
};

Export LoadExport(const char* path) {
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "qhzarn_library_turns: %s\n", dlerror());
        std::exit(1);
    }
    auto* export_function = reinterpret_cast<Export>(dlsym(library, kExportName));
    if (export_function == nullptr) {
        std::fprintf(stderr, "qhzarn_library_turns: %s has no %s\n", path, kExportName);
        std::exit(1);
    }
    return export_function;
}

bool ParseOptions(int argc, char** argv, Options& options) {
    int library = 0;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--rounds") == 0 && k + 1 < argc) {
            options.rounds = std::max(1, std::atoi(argv[++k]));
        } else if (std::strcmp(argv[k], "--quick") == 0) {
            options.rounds = 1;
            options.corpus_size = kMiB;
        } else if (library < 2) {
            options.libraries[library++] = argv[k];
        } else {
            return false;
        }
    }
    return library == 2;
}

// Nanoseconds for one call over the whole text, into a target of 4 x L + 1 bytes.
double TimeWholeText(Export convert, const std::string& text, std::vector<char>& target, int mode) {
    std::string source = text;  // mode 0 may write into the source
    const auto start = Clock::now();
    convert(source.data(), target.data(), static_cast<int>(target.size()), mode);
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

// Nanoseconds a call, each call taking the next of the short texts.
double TimeShortCalls(Export convert, const qhzarn_bench::ShortTexts& texts, std::vector<char>& target, int mode) {
    std::string bytes = texts.bytes;
    const int target_size = static_cast<int>(qhzarn_bench::HostTargetSize(texts.size));
    std::size_t calls = 0;
    const auto start = Clock::now();
    do {
        for (const std::size_t at : texts.starts) convert(bytes.data() + at, target.data(), target_size, mode);
        calls += texts.starts.size();
    } while (Clock::now() - start < kShortRound);
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / static_cast<double>(calls);
}

// The best of each library's rounds, taken in turns (A B, B A, ...) after one round of each to warm
// the caches and the target's pages, and the median round.
template <class Time>
void InTurns(int rounds, Time time, double (&best)[2], double (&spread)[2]) {
    time(0);
    time(1);
    std::vector<double> times[2];
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const int library = round % 2 == 0 ? turn : 1 - turn;
            times[library].push_back(time(library));
        }
    }
    for (int library = 0; library < 2; ++library) {
        std::sort(times[library].begin(), times[library].end());
        best[library] = times[library].front();
        spread[library] = (times[library][times[library].size() / 2] - best[library]) / best[library] * 100;
    }
}

void PrintRow(const char* corpus, const std::string& what, const double (&best)[2], const double (&spread)[2],
              std::size_t bytes) {
    if (bytes != 0) {
        const auto megabytes = static_cast<double>(bytes) * 1e3;  // over ns: MB/s
        std::printf("%-12s %-12s %10.0f MB/s %10.0f MB/s", corpus, what.c_str(), megabytes / best[0],
                    megabytes / best[1]);
    } else {
        std::printf("%-12s %-12s %12.1f ns %12.1f ns", corpus, what.c_str(), best[0], best[1]);
    }
    std::printf(" %7.3f  (%.1f %%, %.1f %%)\n", best[0] / best[1], spread[0], spread[1]);
    std::fflush(stdout);
}

void MeasureCorpus(const Corpus& corpus, const Export (&convert)[2], int rounds, std::vector<char>& target) {
    double best[2];
    double spread[2];
    for (const int mode : kModes) {
        InTurns(rounds, [&](int k) { return TimeWholeText(convert[k], corpus.text, target, mode); }, best, spread);
        PrintRow(corpus.name, "whole m" + std::to_string(mode), best, spread, corpus.text.size());
    }
    for (const std::size_t size : kShortSizes) {
        const qhzarn_bench::ShortTexts texts = qhzarn_bench::CutShortTexts(corpus.text, size);
        for (const int mode : kModes) {
            InTurns(rounds, [&](int k) { return TimeShortCalls(convert[k], texts, target, mode); }, best, spread);
            PrintRow(corpus.name, std::to_string(size) + " B m" + std::to_string(mode), best, spread, 0);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options{};
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: qhzarn_library_turns BEFORE.so AFTER.so [--rounds N] [--quick]\n");
        return 2;
    }
    const Export convert[2] = {LoadExport(options.libraries[0]), LoadExport(options.libraries[1])};
    const std::size_t size = options.corpus_size;
    const Corpus corpora[] = {{"glyph-dense", qhzarn_bench::GlyphDenseText(size)},
                              {"mixed", qhzarn_bench::MixedText(size)},
                              {"ascii", qhzarn_bench::AsciiText(size)},
                              {"bracketed", qhzarn_bench::BracketedText(size)}};
    std::vector<char> target(qhzarn_bench::HostTargetSize(size));
    std::printf("%-12s %-12s %15s %15s %7s  (spread: A, B)\n", "corpus", "calls", "A", "B", "A/B");
    for (const Corpus& corpus : corpora) MeasureCorpus(corpus, convert, options.rounds, target);
    return 0;
}
