// What the benchmark measures: the corpora, the texts cut from them, and the benchmarks
// registered over them under names "<corpus>/<method>/<size>".
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corpus.h"

namespace qhzarn_bench {

inline constexpr std::size_t kKiB = 1024;
inline constexpr std::size_t kMiB = kKiB * kKiB;

// The methods, as they appear in benchmark names.
inline constexpr std::string_view kExportConvert = "export_mode1";
inline constexpr std::string_view kExportStrip = "export_mode0";
inline constexpr std::string_view kStreamConvert = "stream";
inline constexpr std::string_view kStreamStrip = "stream_strip";
inline constexpr std::string_view kStreamStripExact = "stream_strip_exact";
inline constexpr std::string_view kCopy = "memcpy";
inline constexpr std::string_view kReference = "reference";
inline constexpr std::string_view kIconv = "iconv";

// The targets of one corpus, for the engine (the export in mode 1); unset where none applies.
struct CorpusTargets {
    std::optional<double> min_megabytes_per_second;
    std::optional<double> min_share_of_copy;
    std::optional<double> min_times_iconv;
};

struct Corpus {
    std::string name;
    std::string text;
    std::string reference_slice;          // the start of the text, for the slow reference
    std::vector<ShortTexts> short_texts;  // one set per call size
    bool with_iconv;                      // GB18030-like text, also converted by iconv
    bool with_brackets;                   // also streamed in stripping mode
    CorpusTargets targets;
};

struct Suite {
    std::vector<Corpus> corpora;
    std::vector<std::size_t> call_sizes;  // the short texts: 64 B, 1 KiB, 64 KiB
};

// Corpora of corpus_size bytes; the reference converts only their first reference_size bytes.
[[nodiscard]] Suite MakeSuite(std::size_t corpus_size, std::size_t reference_size);

// The largest text of the suite, for sizing a shared target.
[[nodiscard]] std::size_t LargestText(const Suite& suite);

[[nodiscard]] std::string SizeLabel(std::size_t bytes);
[[nodiscard]] std::string BenchmarkName(std::string_view corpus, std::string_view method, std::size_t bytes);

// Registers every benchmark over the suite; all of them write into target, which holds
// 4 x n + 1 bytes for the largest text.
void RegisterBenchmarks(Suite& suite, std::span<char> target);

}  // namespace qhzarn_bench
