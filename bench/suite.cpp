// The corpora and the registration of the benchmarks over them.
#include "suite.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <utility>

#include "corpus.h"
#include "measure.h"

namespace qhzarn_bench {
namespace {

// The short texts hosts pass paragraph by paragraph, and a piece of the streaming size.
constexpr std::size_t kShortCall = 64;
constexpr std::size_t kLongCall = kKiB;
constexpr std::size_t kBlockCall = 64 * kKiB;

// Targets: 1 GB/s on glyph-dense and mixed text, half of memcpy on ASCII, 5 x iconv on mixed text.
constexpr double kMinEngineMegabytesPerSecond = 1000.0;
constexpr double kMinAsciiShareOfCopy = 0.5;
constexpr double kMinTimesIconv = 5.0;

// The order matters to the summary, which takes entries 0 and 1 as the small and large size of its
// cost line, so the sizes must stay ascending.
constexpr std::size_t kCallSizes[] = {kShortCall, kLongCall, kBlockCall};

using TextMaker = std::string (*)(std::size_t);

// The braces fill Corpus by position, so they must follow its field order: name, text, empty
// slice, no short texts, both flags off, no targets. MakeSuite then sets what a corpus needs
// beyond that.
Corpus MakeCorpus(std::string name, TextMaker make, std::size_t corpus_size, std::size_t reference_size) {
    Corpus corpus{std::move(name), make(corpus_size), {}, {}, false, false, {}};
    // substr clamps the length, so a reference_size beyond the end gives the whole text.
    corpus.reference_slice = corpus.text.substr(0, reference_size);
    for (const std::size_t size : kCallSizes) corpus.short_texts.push_back(CutShortTexts(corpus.text, size));
    return corpus;
}

// The library keeps copies of the arguments until the run, so callers wrap in std::ref what a body
// takes by mutable reference. UseRealTime bases the iteration count on wall-clock time, the clock
// the summary reads.
template <class Body, class... Arguments>
void Register(const std::string& name, Body body, Arguments&&... arguments) {
    benchmark::RegisterBenchmark(name.c_str(), body, std::forward<Arguments>(arguments)...)->UseRealTime();
}

// The registered references and views point into corpus, so it must stay in place with its text
// unchanged until the benchmarks have run.
void RegisterWholeText(Corpus& corpus, std::span<char> target) {
    const std::size_t size = corpus.text.size();
    Register(BenchmarkName(corpus.name, kExportConvert, size), MeasureExport, std::ref(corpus.text), target,
             kConvertMode);
    Register(BenchmarkName(corpus.name, kExportStrip, size), MeasureExport, std::ref(corpus.text), target, kStripMode);
    Register(BenchmarkName(corpus.name, kStreamConvert, size), MeasureStream, std::string_view(corpus.text),
             qhzarn::mode::convert);
    if (corpus.with_brackets) {
        Register(BenchmarkName(corpus.name, kStreamStrip, size), MeasureStream, std::string_view(corpus.text),
                 qhzarn::mode::strip_brackets);
        Register(BenchmarkName(corpus.name, kStreamStripExact, size), MeasureStream, std::string_view(corpus.text),
                 qhzarn::mode::strip_exact);
    }
    Register(BenchmarkName(corpus.name, kCopy, size), MeasureCopy, std::string_view(corpus.text), target);
    // The name carries the slice's size, not the text's; CorpusFigures::Throughput must use the
    // same size to find the result.
    Register(BenchmarkName(corpus.name, kReference, corpus.reference_slice.size()), MeasureReference,
             std::ref(corpus.reference_slice), target);
    if (corpus.with_iconv) {
        Register(BenchmarkName(corpus.name, kIconv, size), MeasureIconv, std::string_view(corpus.text), target);
    }
}

// Whole-text runs use the same two method names, so the size alone tells them apart: a corpus
// exactly as long as one of the call sizes would share its entry in Measurements.
void RegisterShortCalls(Corpus& corpus, std::span<char> target) {
    for (ShortTexts& texts : corpus.short_texts) {
        Register(BenchmarkName(corpus.name, kExportConvert, texts.size), MeasureShortCalls, std::ref(texts), target,
                 kConvertMode);
        Register(BenchmarkName(corpus.name, kExportStrip, texts.size), MeasureShortCalls, std::ref(texts), target,
                 kStripMode);
    }
}

}  // namespace

Suite MakeSuite(std::size_t corpus_size, std::size_t reference_size) {
    Suite suite;
    suite.call_sizes.assign(std::begin(kCallSizes), std::end(kCallSizes));

    Corpus glyphs = MakeCorpus("glyph-dense", GlyphDenseText, corpus_size, reference_size);
    glyphs.targets.min_megabytes_per_second = kMinEngineMegabytesPerSecond;
    suite.corpora.push_back(std::move(glyphs));

    Corpus mixed = MakeCorpus("mixed", MixedText, corpus_size, reference_size);
    mixed.with_iconv = true;
    mixed.targets.min_megabytes_per_second = kMinEngineMegabytesPerSecond;
    // This target depends on with_iconv: without an iconv run the ratio has no value and is
    // printed as not measured.
    mixed.targets.min_times_iconv = kMinTimesIconv;
    suite.corpora.push_back(std::move(mixed));

    Corpus ascii = MakeCorpus("ascii", AsciiText, corpus_size, reference_size);
    ascii.with_iconv = true;
    ascii.targets.min_share_of_copy = kMinAsciiShareOfCopy;
    suite.corpora.push_back(std::move(ascii));

    // No targets are set here, but the summary still checks the reference ratio and the 64-byte
    // calls for this corpus.
    Corpus bracketed = MakeCorpus("bracketed", BracketedText, corpus_size, reference_size);
    bracketed.with_brackets = true;
    suite.corpora.push_back(std::move(bracketed));
    return suite;
}

std::size_t LargestText(const Suite& suite) {
    std::size_t largest = 0;
    for (const Corpus& corpus : suite.corpora) largest = std::max(largest, corpus.text.size());
    return largest;
}

// A larger unit is used only for exact multiples, so different sizes get different labels: 65536
// gives "64 KiB", but 1536 stays "1536 B". The >= tests keep 0 at "0 B".
std::string SizeLabel(std::size_t bytes) {
    if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
    return std::to_string(bytes) + " B";
}

// Registration and the summary's lookups both build their key here, so a change of format reaches
// both. The label loses its space: 65536 bytes of "mixed" end in "/64KiB".
std::string BenchmarkName(std::string_view corpus, std::string_view method, std::size_t bytes) {
    std::string label = SizeLabel(bytes);
    label.erase(std::remove(label.begin(), label.end(), ' '), label.end());
    return std::string(corpus) + "/" + std::string(method) + "/" + label;
}

// This only registers; the bodies run later, so suite and target must outlive the run.
void RegisterBenchmarks(Suite& suite, std::span<char> target) {
    for (Corpus& corpus : suite.corpora) {
        RegisterWholeText(corpus, target);
        RegisterShortCalls(corpus, target);
    }
}

}  // namespace qhzarn_bench
