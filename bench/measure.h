// The measured operations: one Google Benchmark body each. Texts and target buffers belong to
// the caller and outlive the run; every buffer a body needs besides them is allocated before
// its timing loop.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "qhzarn/qhzarn.h"
#include "suite.h"

namespace qhzarn_bench {

// The export's modes as hosts pass them.
inline constexpr int kStripMode = 0;
inline constexpr int kConvertMode = 1;

// One call of the export per iteration, with targetSize = 4 x n + 1.
void MeasureExport(benchmark::State& state, std::string& text, std::span<char> target, int mode);

// As MeasureExport, each call with the next of the short texts.
void MeasureShortCalls(benchmark::State& state, ShortTexts& texts, std::span<char> target, int mode);

// The whole text through one qhzarn::converter, in 64 KiB pieces, into a reused output buffer.
void MeasureStream(benchmark::State& state, std::string_view text, qhzarn::mode mode);

// memcpy of the text's bytes into the target: the limit.
void MeasureCopy(benchmark::State& state, std::string_view text, std::span<char> target);

// The plain reference form of the export, in mode 1. Before timing it checks that the export
// gives the reference's result for this text in both modes, and fails the run when it does not.
void MeasureReference(benchmark::State& state, std::string& text, std::span<char> target);

// glibc iconv from GB18030 to UTF-8 over the whole text, skipping what is not GB18030.
void MeasureIconv(benchmark::State& state, std::string_view text, std::span<char> target);

}  // namespace qhzarn_bench
