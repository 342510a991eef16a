// The summary tables.
#include "summary.h"

#include <algorithm>
#include <cstdio>

namespace qhzarn_bench {
namespace {

// Collects the time per iteration of each finished benchmark while the console output goes on as
// usual, then turns those times into four plain-text tables. CollectingReporter feeds
// Measurements, which is keyed by benchmark name; CorpusFigures rebuilds the same names to look
// times up and converts them to rates or nanoseconds. A result that is absent travels as an empty
// optional through the arithmetic and ends as "-" or "not measured". PrintSummary therefore has to
// come after the run, with the suite whose benchmarks were registered.
constexpr double kNanosecondsPerSecond = 1e9;
constexpr double kMillion = 1e6;
// Megabytes are decimal here, while size labels are binary: a 16 MiB text counts as about 16.8 MB.
constexpr double kBytesPerMegabyte = kMillion;

// Targets for one call with the 64-byte text.
constexpr std::size_t kTargetCallSize = 64;
constexpr double kMaxConvertCallNanoseconds = 50.0;
constexpr double kMaxStripCallNanoseconds = 150.0;
// Unlike the targets stored in a corpus, this one and the two call limits apply to every corpus.
constexpr double kMinTimesReference = 20.0;

// The short texts whose calls per second are shown: 64 B and 1 KiB.
constexpr std::size_t kShortCallsShown = 2;

// Widths are minimums in characters. Longer text is not cut but pushes the rest of its row to the
// right; "glyph-dense" has 11 characters, so 12 leaves one space.
constexpr int kNameWidth = 12;
constexpr int kSizeWidth = 7;
constexpr int kColumnWidth = 10;
constexpr int kCallColumnWidth = 12;
constexpr int kTimeColumnWidth = 14;
constexpr int kRatioWidth = 8;
constexpr int kMarkWidth = 14;
constexpr int kGoalWidth = 36;

using Value = std::optional<double>;

// The format must hold exactly one conversion for a double. Results longer than 63 characters are
// cut off, still with a terminating null.
std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Spaces that widen text to width, or one space when it is as wide already.
std::string Fill(const std::string& text, int width) {
    const auto room = static_cast<std::size_t>(width);
    // The comparison comes first because the subtraction is unsigned and would wrap for text wider
    // than the column. "mixed" in a width of 12 gets 7 spaces.
    return std::string(text.size() < room ? room - text.size() : 1, ' ');
}

std::string Right(const std::string& text, int width = kColumnWidth) { return Fill(text, width) + text; }

std::string Left(const std::string& text, int width) { return text + Fill(text, width); }

// An empty value prints as "-", so a method that was not run for a corpus keeps its column.
std::string Cell(Value value, const char* format, int width = kColumnWidth) {
    return Right(value ? Format(format, *value) : "-", width);
}

// A missing operand or a zero divisor gives an empty result, so callers can chain lookups and
// ratios without checking each one.
Value Divide(Value a, Value b) {
    if (!a || !b || *b == 0.0) return std::nullopt;
    return *a / *b;
}

// Reads the measurements of one corpus.
class CorpusFigures {
public:
    // Both arguments are kept by reference and must outlive this object.
    CorpusFigures(const Corpus& corpus, const Measurements& measurements)
        : corpus_(corpus), measurements_(measurements) {}

    Value Seconds(std::string_view method, std::size_t bytes) const {
        return measurements_.Seconds(BenchmarkName(corpus_.name, method, bytes));
    }
    // One iteration of the export benchmarks is one call, so for them the time per iteration is
    // the time per call.
    Value NanosecondsPerCall(std::string_view method, std::size_t bytes) const {
        const Value seconds = Seconds(method, bytes);
        if (!seconds) return std::nullopt;
        return *seconds * kNanosecondsPerSecond;
    }
    Value MegabytesPerSecond(std::string_view method, std::size_t bytes) const {
        const Value seconds = Seconds(method, bytes);
        if (!seconds) return std::nullopt;
        // For example, 16777216 bytes in 0.008 s give 2097.2 MB/s.
        return static_cast<double>(bytes) / *seconds / kBytesPerMegabyte;
    }
    // Over the whole text; the reference over its slice.
    Value Throughput(std::string_view method) const {
        // The size is part of the benchmark name, so the wrong one would find no result. Since
        // rates are compared rather than times, the shorter slice can still be set against the
        // whole text.
        const std::size_t bytes = method == kReference ? corpus_.reference_slice.size() : corpus_.text.size();
        return MegabytesPerSecond(method, bytes);
    }
    Value Engine() const { return Throughput(kExportConvert); }

private:
    const Corpus& corpus_;
    const Measurements& measurements_;
};

void PrintThroughput(const Suite& suite, const Measurements& measurements, std::ostream& out) {
    // The order must match the column headings printed below, as the cells carry no names of their
    // own.
    const std::string_view methods[] = {kExportConvert,    kExportStrip, kStreamConvert, kStreamStrip,
                                        kStreamStripExact, kCopy,        kReference,     kIconv};
    out << "Throughput, MB/s (engine = the export in mode 1)\n"
        << Left("corpus", kNameWidth) << Right("export m1") << Right("export m0") << Right("stream") << Right("strip")
        << Right("strip ex") << Right("memcpy") << Right("reference") << Right("iconv") << " |" << Right("e/memcpy")
        << Right("e/ref") << Right("e/iconv") << "\n";
    for (const Corpus& corpus : suite.corpora) {
        const CorpusFigures figures(corpus, measurements);
        out << Left(corpus.name, kNameWidth);
        for (const std::string_view method : methods) out << Cell(figures.Throughput(method), "%.1f");
        out << " |" << Cell(Divide(figures.Engine(), figures.Throughput(kCopy)), "%.2f")
            << Cell(Divide(figures.Engine(), figures.Throughput(kReference)), "%.1fx")
            << Cell(Divide(figures.Engine(), figures.Throughput(kIconv)), "%.1fx") << "\n";
    }
}

// The two differ at the limit itself: at_least accepts a value equal to it, below does not.
enum class Bound { at_least, below };

// CorpusTargetsOf fills this by position, so the field order matters. unit must outlive the
// target; the string literals used there do.
struct Target {
    std::string corpus;
    std::string goal;
    Value measured;
    double limit;
    Bound bound;
    const char* unit;  // printf format of the measured value with its unit
};

void PrintTarget(const Target& target, std::ostream& out) {
    // A missing measurement is kept apart from a missed target.
    const char* mark = "not measured";
    if (target.measured) {
        // The unrounded value is compared, so with a limit of 50 ns a time of 49.96 counts as met
        // although it prints as "50.0 ns".
        const bool met =
            target.bound == Bound::below ? *target.measured < target.limit : *target.measured >= target.limit;
        mark = met ? "met" : "MISSED";
    }
    out << "  " << Left(mark, kMarkWidth) << Left(target.corpus, kNameWidth) << Left(target.goal, kGoalWidth)
        << (target.measured ? Format(target.unit, *target.measured) : "-") << "\n";
}

// The order of the push_back calls is the order of the printed lines. A target set in the corpus
// is added only when it has a value; the three common ones are added unconditionally.
std::vector<Target> CorpusTargetsOf(const Corpus& corpus, const CorpusFigures& figures) {
    std::vector<Target> targets;
    const CorpusTargets& goals = corpus.targets;
    if (goals.min_megabytes_per_second) {
        targets.push_back({corpus.name, Format("mode 1 >= %.0f MB/s", *goals.min_megabytes_per_second),
                           figures.Engine(), *goals.min_megabytes_per_second, Bound::at_least, "%.1f MB/s"});
    }
    if (goals.min_share_of_copy) {
        targets.push_back({corpus.name, Format("mode 1 >= %.2f x memcpy", *goals.min_share_of_copy),
                           Divide(figures.Engine(), figures.Throughput(kCopy)), *goals.min_share_of_copy,
                           Bound::at_least, "%.2f x memcpy"});
    }
    targets.push_back({corpus.name, Format("mode 1 >= %.0f x reference", kMinTimesReference),
                       Divide(figures.Engine(), figures.Throughput(kReference)), kMinTimesReference, Bound::at_least,
                       "%.1f x reference"});
    if (goals.min_times_iconv) {
        targets.push_back({corpus.name, Format("mode 1 >= %.0f x iconv", *goals.min_times_iconv),
                           Divide(figures.Engine(), figures.Throughput(kIconv)), *goals.min_times_iconv,
                           Bound::at_least, "%.1f x iconv"});
    }
    // kTargetCallSize must be one of the suite's call sizes, or this target and the next find no
    // measurement.
    targets.push_back({corpus.name, Format("64 B call, mode 1 < %.0f ns", kMaxConvertCallNanoseconds),
                       figures.NanosecondsPerCall(kExportConvert, kTargetCallSize), kMaxConvertCallNanoseconds,
                       Bound::below, "%.1f ns"});
    targets.push_back({corpus.name, Format("64 B call, mode 0 < %.0f ns", kMaxStripCallNanoseconds),
                       figures.NanosecondsPerCall(kExportStrip, kTargetCallSize), kMaxStripCallNanoseconds,
                       Bound::below, "%.1f ns"});
    return targets;
}

void PrintTargets(const Suite& suite, const Measurements& measurements, std::ostream& out) {
    out << "\nTargets (engine = the export in mode 1)\n";
    for (const Corpus& corpus : suite.corpora) {
        // The temporary CorpusFigures is needed only while the list is built; the targets hold
        // their own copies of the figures, so the loop can go on without it.
        for (const Target& target : CorpusTargetsOf(corpus, CorpusFigures(corpus, measurements))) {
            PrintTarget(target, out);
        }
    }
}

// Inverts the time of one call: 50 ns give 20 million calls per second. Zero is excluded because
// it has no finite rate.
Value MillionCallsPerSecond(Value nanoseconds) {
    if (!nanoseconds || *nanoseconds == 0.0) return std::nullopt;
    return kNanosecondsPerSecond / *nanoseconds / kMillion;
}

void PrintShortCalls(const Suite& suite, const Measurements& measurements, std::ostream& out) {
    out << "\nShort calls of the export (each call takes the next of the texts cut one after another from the "
           "start of the corpus)\n"
        << Left("corpus", kNameWidth) << Right("size", kSizeWidth) << Right("m1 ns/call", kCallColumnWidth)
        << Right("m1 Mcalls/s", kCallColumnWidth) << Right("m0 ns/call", kCallColumnWidth)
        << Right("m0 Mcalls/s", kCallColumnWidth) << "\n";
    for (const Corpus& corpus : suite.corpora) {
        const CorpusFigures figures(corpus, measurements);
        // The minimum keeps the index in range for a suite with fewer call sizes.
        const std::size_t shown = std::min(kShortCallsShown, suite.call_sizes.size());
        for (std::size_t i = 0; i < shown; ++i) {
            const std::size_t size = suite.call_sizes[i];
            const Value convert = figures.NanosecondsPerCall(kExportConvert, size);
            const Value strip = figures.NanosecondsPerCall(kExportStrip, size);
            out << Left(corpus.name, kNameWidth) << Right(SizeLabel(size), kSizeWidth)
                << Cell(convert, "%.1f", kCallColumnWidth)
                << Cell(MillionCallsPerSecond(convert), "%.3f", kCallColumnWidth)
                << Cell(strip, "%.1f", kCallColumnWidth) << Cell(MillionCallsPerSecond(strip), "%.3f", kCallColumnWidth)
                << "\n";
        }
    }
}

// The straight line t(n) = fixed + per_byte * n through two measured sizes.
struct Line {
    // In nanoseconds. As an extrapolation to n = 0 it can come out negative when time grows faster
    // than size.
    double fixed;
    double per_byte;
};

// large must be greater than small: equal sizes would divide by zero, and the unsigned difference
// would wrap if they were swapped. With 40 ns at 64 bytes and 280 ns at 1024, per_byte is 240 /
// 960 = 0.25 and fixed is 40 - 16 = 24 ns.
std::optional<Line> LineThrough(const CorpusFigures& figures, std::string_view method, std::size_t small,
                                std::size_t large) {
    const Value at_small = figures.NanosecondsPerCall(method, small);
    const Value at_large = figures.NanosecondsPerCall(method, large);
    if (!at_small || !at_large) return std::nullopt;
    const double per_byte = (*at_large - *at_small) / static_cast<double>(large - small);
    return Line{*at_small - per_byte * static_cast<double>(small), per_byte};
}

std::string LineText(const char* mode, const std::optional<Line>& line) {
    if (!line) return std::string(mode) + " -";
    return std::string(mode) + Format(" %.1f ns per call", line->fixed) + Format(" + %.3f ns per byte", line->per_byte);
}

Value PerByte(Value nanoseconds, std::size_t n) {
    if (!nanoseconds) return std::nullopt;
    return *nanoseconds / static_cast<double>(n);
}

void PrintGrowthHeader(std::ostream& out) {
    out << "\nTime against size (export; 'x': time, and size, against the size before)\n"
        << Left("corpus", kNameWidth) << Right("size", kSizeWidth) << Right("size x", kRatioWidth)
        << Right("m1 ns/call", kTimeColumnWidth) << Right("ns/byte") << Right("time x", kRatioWidth)
        << Right("m0 ns/call", kTimeColumnWidth) << Right("ns/byte") << Right("time x", kRatioWidth) << "\n";
}

// The sizes should ascend, since each row is compared with the one before it. From 64 B to 1 KiB
// "size x" is 16; a "time x" below that means the cost per byte fell. In the first row nothing
// precedes, so the three ratios print as "-".
void PrintGrowthOf(const Corpus& corpus, const CorpusFigures& figures, const std::vector<std::size_t>& sizes,
                   std::ostream& out) {
    Value convert_before;
    Value strip_before;
    Value size_before;
    for (const std::size_t size : sizes) {
        const Value convert = figures.NanosecondsPerCall(kExportConvert, size);
        const Value strip = figures.NanosecondsPerCall(kExportStrip, size);
        const Value bytes = static_cast<double>(size);
        out << Left(corpus.name, kNameWidth) << Right(SizeLabel(size), kSizeWidth)
            << Cell(Divide(bytes, size_before), "%.0f", kRatioWidth) << Cell(convert, "%.1f", kTimeColumnWidth)
            << Cell(PerByte(convert, size), "%.3f") << Cell(Divide(convert, convert_before), "%.1f", kRatioWidth)
            << Cell(strip, "%.1f", kTimeColumnWidth) << Cell(PerByte(strip, size), "%.3f")
            << Cell(Divide(strip, strip_before), "%.1f", kRatioWidth) << "\n";
        // These are overwritten even with an empty value, so a gap also blanks the next row's
        // ratio instead of comparing it with a row further back.
        convert_before = convert;
        strip_before = strip;
        size_before = bytes;
    }
}

void PrintGrowth(const Suite& suite, const Measurements& measurements, std::ostream& out) {
    PrintGrowthHeader(out);
    // at() throws std::out_of_range when the suite has fewer than two call sizes.
    const std::size_t small = suite.call_sizes.at(0);
    const std::size_t large = suite.call_sizes.at(1);
    for (const Corpus& corpus : suite.corpora) {
        const CorpusFigures figures(corpus, measurements);
        std::vector<std::size_t> sizes = suite.call_sizes;
        // The whole text becomes the last row; its times come from the whole-text benchmarks,
        // which share the export's method names.
        sizes.push_back(corpus.text.size());
        PrintGrowthOf(corpus, figures, sizes, out);
        // The empty text padded to kNameWidth indents this line under the size column.
        out << Right("", kNameWidth) << "  cost per call, from " << SizeLabel(small) << " and " << SizeLabel(large)
            << ": " << LineText("mode 1", LineThrough(figures, kExportConvert, small, large)) << "; "
            << LineText("mode 0", LineThrough(figures, kExportStrip, small, large)) << "\n";
    }
}

}  // namespace

void Measurements::Record(const std::string& name, double seconds) {
    // emplace leaves an existing entry alone and returns it, so a repetition replaces the stored
    // time only if it is faster: 3, 2 and 4 s leave 2 s.
    const auto [entry, added] = seconds_.emplace(name, seconds);
    if (!added) entry->second = std::min(entry->second, seconds);
}

// An unknown name gives an empty result, which covers benchmarks that were filtered out, failed or
// not registered for this corpus.
std::optional<double> Measurements::Seconds(const std::string& name) const {
    const auto entry = seconds_.find(name);
    if (entry == seconds_.end()) return std::nullopt;
    return entry->second;
}

// OO_None turns off the base class's colours and tabular counters.
CollectingReporter::CollectingReporter(Measurements& measurements)
    : benchmark::ConsoleReporter(OO_None), measurements_(measurements) {}

void CollectingReporter::ReportRuns(const std::vector<Run>& runs) {
    // The base class does the console printing, which would vanish without this call.
    benchmark::ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        // Tested before the iteration count, because a failed run may have none and would
        // otherwise be skipped without being recorded. Its time is not stored.
        if (run.error_occurred) {
            measurements_.RecordFailure();
            continue;
        }
        // With repetitions the library also reports aggregates such as mean and median, which must
        // not compete for the fastest time. The zero check guards the division below.
        if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
        // function_name is the registered name alone; the full name would also carry the
        // "/real_time" suffix that UseRealTime adds, and no lookup would match. The accumulated
        // time covers all iterations, hence the division.
        measurements_.Record(run.run_name.function_name,
                             run.real_accumulated_time / static_cast<double>(run.iterations));
    }
}

// The suite needs at least one corpus, because the heading reads the first one's slice. That size
// and the largest text stand for all corpora in the heading, which fits a suite whose corpora
// share both sizes.
void PrintSummary(const Suite& suite, const Measurements& measurements, std::ostream& out) {
    out << "\n== Summary: corpora of " << SizeLabel(LargestText(suite)) << ", the reference on the first "
        << SizeLabel(suite.corpora.front().reference_slice.size())
        << " of each; MB/s = 10^6 input bytes per second\n\n";
    PrintThroughput(suite, measurements, out);
    PrintTargets(suite, measurements, out);
    PrintShortCalls(suite, measurements, out);
    PrintGrowth(suite, measurements, out);
}

}  // namespace qhzarn_bench
