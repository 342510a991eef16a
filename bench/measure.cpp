// The measured operations.
#include "measure.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "QhToZarnDLL.h"
#include "reference.h"

namespace qhzarn_bench {
namespace {

// The most source bytes offered to the streaming converter in one call. MeasureStream sizes its
// output buffer from the same constant, so the two have to change together.
constexpr std::size_t kPieceSize = std::size_t{64} * 1024;

constexpr const char* kIconvFrom = "GB18030";
// Glyph units with a trail below 0x40 are no two-byte GB18030 characters; //IGNORE makes iconv
// skip what it cannot read, as a lenient host would.
constexpr const char* kIconvTo = "UTF-8//IGNORE";
// iconv_open reports failure as the pointer value -1, not as null. The cast is not allowed in a
// constant expression, so this is const where its neighbours are constexpr.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);
constexpr std::size_t kIconvFailed = static_cast<std::size_t>(-1);

using ExportFunction = void(char*, char*, int, int);

// The export takes its target size as an int, so 4 x n + 1 must fit in one: n may be at most
// 536,870,911. A 16 MiB text gives 67,108,865.
int TargetSizeArgument(std::size_t n) { return static_cast<int>(HostTargetSize(n)); }

// Counts source bytes, not output bytes, so that the rates of all operations on one text can be
// compared.
void CountBytes(benchmark::State& state, std::size_t n) {
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

// The zero-terminated result of one call into a zero-filled target of 4 x n + 1 bytes.
std::string ResultOf(ExportFunction* function, std::string& text, int mode) {
    std::vector<char> target(HostTargetSize(text.size()), 0);
    function(text.data(), target.data(), TargetSizeArgument(text.size()), mode);
    // Copies up to the first zero byte; whatever lies behind it in the target is not compared.
    return std::string(target.data());
}

// Empty when the export and the reference agree on the text in this mode, else what differs.
std::string DifferenceFromReference(std::string& text, int mode) {
    const std::string engine = ResultOf(&::CovQh315ZarnFunc, text, mode);
    const std::string reference = ResultOf(&qhzarn_reference::CovQh315ZarnFunc, text, mode);
    if (engine == reference) return {};
    // Stops at the first unequal byte, or at the shorter length when one result is a prefix of the
    // other: "abc" against "abcd" gives 3.
    std::size_t at = 0;
    while (at < engine.size() && at < reference.size() && engine[at] == reference[at]) ++at;
    return "mode " + std::to_string(mode) + ": the export's result differs from the reference's at byte " +
           std::to_string(at) + " (lengths " + std::to_string(engine.size()) + " and " +
           std::to_string(reference.size()) + ")";
}

// Feeds the whole text; returns when the converter has delivered all of it.
void StreamWhole(qhzarn::converter& converter, std::string_view text, std::span<char> output) {
    for (;;) {
        const std::string_view piece = text.substr(0, kPieceSize);
        // True once the rest fits into one piece. If each call reads its whole piece, 150 KiB go
        // in as 64, 64 and 22 KiB, and only the third is last; an empty text still gets one final
        // call.
        const bool last = piece.size() == text.size();
        const qhzarn::result result = converter.convert(piece, output, last);
        benchmark::DoNotOptimize(output.data());
        // Advances only by what was read, so unread bytes are offered again. A last piece that
        // ends with another status than input_empty therefore goes round once more.
        text.remove_prefix(result.read);
        if (last && result.status == qhzarn::status::input_empty) return;
    }
}

// False when iconv stops for another reason than sequences it skipped.
bool IconvWhole(iconv_t converter, std::string_view text, std::span<char> target) {
    // Puts the descriptor back into its initial state, since one descriptor serves all iterations.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    char* out = target.data();
    std::size_t out_left = target.size();
    while (in_left > 0) {
        // Kept to detect progress: an EILSEQ that consumed nothing would otherwise repeat forever.
        const std::size_t before = in_left;
        if (iconv(converter, &in, &in_left, &out, &out_left) != kIconvFailed) continue;
        // With //IGNORE glibc goes on past a skipped sequence and reports it at the end as EILSEQ.
        if (errno != EILSEQ || in_left == before) return false;
    }
    return true;
}

}  // namespace

// The target must hold 4 x n + 1 bytes, because that size is what the export is told, whatever the
// span's length.
void MeasureExport(benchmark::State& state, std::string& text, std::span<char> target, int mode) {
    const int target_size = TargetSizeArgument(text.size());
    for (auto _ : state) {
        CovQh315ZarnFunc(text.data(), target.data(), target_size, mode);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    CountBytes(state, text.size());
}

void MeasureShortCalls(benchmark::State& state, ShortTexts& texts, std::span<char> target, int mode) {
    const int target_size = TargetSizeArgument(texts.size);
    std::size_t next = 0;
    for (auto _ : state) {
        CovQh315ZarnFunc(texts.bytes.data() + texts.starts[next], target.data(), target_size, mode);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
        // Wraps to the first text after the last: with three texts the order is 0, 1, 2, 0.
        next = next + 1 == texts.starts.size() ? 0 : next + 1;
    }
    CountBytes(state, texts.size);
}

void MeasureStream(benchmark::State& state, std::string_view text, qhzarn::mode mode) {
    qhzarn::converter converter(mode);
    // Room for one piece, not the whole text: each convert call overwrites the output of the one
    // before. Allocated outside the timed loop, like the converter, which is reused for every
    // pass.
    std::vector<char> output(converter.max_output_size(kPieceSize).value());
    for (auto _ : state) {
        StreamWhole(converter, text, output);
        benchmark::ClobberMemory();
    }
    CountBytes(state, text.size());
}

void MeasureCopy(benchmark::State& state, std::string_view text, std::span<char> target) {
    for (auto _ : state) {
        std::memcpy(target.data(), text.data(), text.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    CountBytes(state, text.size());
}

void MeasureReference(benchmark::State& state, std::string& text, std::span<char> target) {
    // Both modes are compared before any timing, and a difference ends the benchmark with an error
    // instead of a figure. Only kConvertMode is timed afterwards.
    for (const int mode : {kConvertMode, kStripMode}) {
        const std::string difference = DifferenceFromReference(text, mode);
        if (!difference.empty()) return state.SkipWithError(difference.c_str());
    }
    const int target_size = TargetSizeArgument(text.size());
    for (auto _ : state) {
        qhzarn_reference::CovQh315ZarnFunc(text.data(), target.data(), target_size, kConvertMode);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    CountBytes(state, text.size());
}

void MeasureIconv(benchmark::State& state, std::string_view text, std::span<char> target) {
    const iconv_t converter = iconv_open(kIconvTo, kIconvFrom);
    if (converter == kNoConverter) return state.SkipWithError("iconv_open(UTF-8, GB18030) failed");
    for (auto _ : state) {
        if (!IconvWhole(converter, text, target)) {
            state.SkipWithError("iconv stopped before the end of the text");
            // Leaves the loop rather than the function, so that the descriptor is still closed
            // below.
            break;
        }
        benchmark::ClobberMemory();
    }
    iconv_close(converter);
    CountBytes(state, text.size());
}

}  // namespace qhzarn_bench
