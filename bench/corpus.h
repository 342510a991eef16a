// Benchmark texts, generated from a fixed seed: the same bytes on every run and every machine.
// No text holds a zero byte, so each one can be handed to the export as it stands.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qhzarn_bench {

// Glyph units in word-like runs between spaces, in CR LF lines; marked glyphs in and out of
// their pair contexts (some XN and XG with a line break before them), the triple BE 75 BE 69 BE 7C.
[[nodiscard]] std::string GlyphDenseText(std::size_t size);

// GB2312 characters and punctuation, glyph runs, ASCII words with parentheses after letters,
// and the fixed codes of the 0xAA and 0xA1 rows, in CR LF lines. A character with the trail A1
// is never followed by one with the lead BC or BD, so that the text holds no bracket code
// across a character boundary, which would make mode 0 remove text.
[[nodiscard]] std::string MixedText(std::size_t size);

// Sentences of random lower-case words and numbers in CR LF lines, without parentheses (those
// are converted).
[[nodiscard]] std::string AsciiText(std::size_t size);

// Glyph phrases and mixed text with passages from A1 BC through A1 BD between them.
[[nodiscard]] std::string BracketedText(std::size_t size);

// The target a host sizes for a text of n bytes: 4 x n + 1.
[[nodiscard]] std::size_t HostTargetSize(std::size_t n);

// Texts of one size cut one after another from the start of a corpus, each from a unit
// boundary and followed by a zero byte. Calls take them in turn, so that the branch predictor
// cannot learn a single short text by heart.
struct ShortTexts {
    std::size_t size;                 // bytes of each text
    std::string bytes;                // the texts, each with its zero
    std::vector<std::size_t> starts;  // where each text begins in bytes
};

// Texts of `size` bytes cut from the first 256 KiB of `text`, and at least 64 of them: more than
// a branch predictor learns. (Four texts of 64 KiB, called in turn, were learnt well enough to
// make mixed text look 40 % faster than it converts in one call.)
[[nodiscard]] ShortTexts CutShortTexts(std::string_view text, std::size_t size);

}  // namespace qhzarn_bench
