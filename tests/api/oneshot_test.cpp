// One-shot conversion and both strips against the plain form and the strip cases, zero bytes as
// ordinary bytes, and the size bound.
#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "qhzarn/qhzarn.h"
#include "random_text.h"
#include "reference.h"
#include "strip_cases.h"
#include "tricky_texts.h"

namespace {

using qhzarn::mode;
using qhzarn_test::Difference;
using qhzarn_test::FromHex;
using qhzarn_test::ToHex;

// Zero-free texts: the tricky ones (cut at their first zero) and random ones.
std::vector<std::string> ZeroFreeTexts() {
    std::vector<std::string> texts;
    for (const auto& tricky : qhzarn_test::TrickyTexts()) {
        // Without a zero, find returns npos and substr keeps the whole text; a text that starts
        // with a zero becomes empty.
        texts.push_back(tricky.bytes.substr(0, tricky.bytes.find('\0')));
    }
    std::mt19937_64 rng(31337);
    // One text in ten, 400 of the 4000, is asked for with 1500 instead of 120.
    for (int k = 0; k < 4000; ++k) texts.push_back(RandomQh315Text(rng, k % 10 == 0 ? 1500 : 120));
    return texts;
}

TEST(OneShot, ConvertEqualsThePlainForm) {
    int faults = 0;
    for (const std::string& text : ZeroFreeTexts()) {
        // Stops after five differing texts, so one broken rule does not fill the log with
        // thousands of reports.
        if (faults == 5) break;
        const std::string difference = Difference(qhzarn_reference::Convert(text), qhzarn::convert(text));
        EXPECT_EQ(difference, "") << "text " << ToHex(text);
        faults += !difference.empty();
    }
}

// Texts with zero bytes: the tricky ones whole and random ones with zeros put in.
std::vector<std::string> TextsWithZeros() {
    std::vector<std::string> texts;
    for (const auto& tricky : qhzarn_test::TrickyTexts()) texts.push_back(tricky.bytes);
    std::mt19937_64 rng(4242);
    for (int k = 0; k < 1000; ++k) {
        std::string text = RandomQh315Text(rng, 200);
        // Puts in one to four zeros. Positions may coincide, so fewer bytes can change. An empty
        // text gets none, since rng() % text.size() would then divide by zero.
        for (std::size_t zeros = text.empty() ? 0 : rng() % 4 + 1; zeros > 0; --zeros) text[rng() % text.size()] = 0;
        texts.push_back(text);
    }
    return texts;
}

TEST(OneShot, ConvertEqualsThePlainFormWithZeroBytes) {
    int faults = 0;
    for (const std::string& text : TextsWithZeros()) {
        if (faults == 5) break;
        const std::string difference = Difference(qhzarn_reference::Convert(text), qhzarn::convert(text));
        EXPECT_EQ(difference, "") << "text " << ToHex(text);
        faults += !difference.empty();
    }
}

// Each strip mode with its plain form and the function that gives its stripped text.
struct StripMode {
    const char* name;
    mode m;
    std::string (*plain)(std::string_view);
    std::string (*strip)(std::string_view);
};

// The mode and both functions of a row must belong to the same strip, because the two strips
// differ: 41 00 A1 BD 42 stays whole by units, while exact leaves only 42.
const StripMode kStripModes[] = {
    {"by units", mode::strip_brackets, qhzarn_reference::StripByUnits, qhzarn::strip_brackets},
    {"exact", mode::strip_exact, qhzarn_reference::StripBracketed, qhzarn::strip_exact},
};

TEST(OneShot, StripModeConvertsTheStrippedText) {
    std::vector<std::string> texts = ZeroFreeTexts();
    // Tricky texts that hold a zero come in twice, cut and whole. The temporary vector lives until
    // the loop ends, so its strings can be moved out.
    for (std::string& text : TextsWithZeros()) texts.push_back(std::move(text));
    for (const StripMode& strip : kStripModes) {
        // Counted afresh for each strip, so five faults in one do not hide the other.
        int faults = 0;
        for (const std::string& text : texts) {
            if (faults == 5) break;
            // The plain strip's result serves twice: as the expected output of the library's
            // strip, and as input to the plain conversion, whose result the library must reach in
            // one call.
            const std::string stripped = strip.plain(text);
            EXPECT_EQ(Difference(stripped, strip.strip(text)), "") << strip.name << ", text " << ToHex(text);
            const std::string difference =
                Difference(qhzarn_reference::Convert(stripped), qhzarn::convert(text, strip.m));
            EXPECT_EQ(difference, "") << strip.name << ", text " << ToHex(text);
            faults += !difference.empty();
        }
    }
}

// The hand-written cases hold the plain forms and the library to the same bytes.
TEST(OneShot, StripCases) {
    for (const auto& c : qhzarn_test::ReadStripCases()) {
        EXPECT_EQ(ToHex(qhzarn_reference::StripByUnits(c.source)), ToHex(c.by_units)) << "plain, " << c.name;
        EXPECT_EQ(ToHex(qhzarn_reference::StripBracketed(c.source)), ToHex(c.exact)) << "plain, " << c.name;
        EXPECT_EQ(ToHex(qhzarn::strip_brackets(c.source)), ToHex(c.by_units)) << c.name;
        EXPECT_EQ(ToHex(qhzarn::strip_exact(c.source)), ToHex(c.exact)) << c.name;
        // Both sides run the library's conversion, so these two lines check only that stripping
        // inside convert equals converting the expected stripped text.
        EXPECT_EQ(ToHex(qhzarn::convert(c.source, mode::strip_brackets)), ToHex(qhzarn::convert(c.by_units))) << c.name;
        EXPECT_EQ(ToHex(qhzarn::convert(c.source, mode::strip_exact)), ToHex(qhzarn::convert(c.exact))) << c.name;
    }
}

// A zero byte is an ordinary byte: copied through, 0x00 in the lookbehind, part of a unit.
struct ZeroCase {
    // The fields are hex and are compared as strings with ToHex output, so a row must keep the
    // spelling: upper-case digits and one space between bytes.
    const char* text;
    const char* converted;
    const char* stripped_by_units;
    const char* stripped_exact;
};

// In 41 28 00 the 28 follows 41 and grows to 20 F8 C0 20; in 41 00 28 42 it follows 00 and stays
// one byte. In 41 00 A1 BD 42 the exact strip drops everything through A1 BD, while the strip by
// units changes nothing.
constexpr ZeroCase kZeroCases[] = {
    {"00", "00", "00", "00"},
    {"41 00 28 42", "41 00 28 42", "41 00 28 42", "41 00 28 42"},  // 00 before ( leaves it alone
    {"41 28 00", "41 20 F8 C0 20 00", "41 28 00", "41 28 00"},
    {"B0 00 41", "B0 00 41", "B0 00 41", "B0 00 41"},  // 00 as the trail of a unit
    {"BE 00 41", "BE 00 41", "BE 00 41", "BE 00 41"},
    {"BE 2D 00 BE 34", "F8 D5 00 BE 34", "BE 2D 00 BE 34", "BE 2D 00 BE 34"},  // 00 in the pair key
    {"00 BE 37 BE 7C", "00 F9 D4 F8 E9", "00 BE 37 BE 7C", "00 BE 37 BE 7C"},
    {"00 B0 BE 37 BE 7C", "F9 D4 F8 E9", "00 B0 BE 37 BE 7C", "00 B0 BE 37 BE 7C"},  // back-step over the 00
    {"AA A4 00 41", "0A 00 41", "AA A4 00 41", "AA A4 00 41"},
    {"A1 00 BD 41", "A1 00 BD 41", "A1 00 BD 41", "A1 00 BD 41"},                    // no bracket
    {"41 A1 BC 00 A1 BD 42", "41 A1 BC 00 A1 BD 42", "41 42", "41 42"},              // 00 inside a passage
    {"41 00 A1 BD 42", "41 00 A1 BD 42", "41 00 A1 BD 42", "42"},                    // no passage open
    {"B0 00 A1 BC 41 A1 BD 42", "B0 00 A1 BC 41 A1 BD 42", "B0 00 42", "B0 00 42"},  // 00 as a trail
};

TEST(OneShot, ZeroBytesAreOrdinaryBytes) {
    // The names bind in field order, and all fields have one type, so reordering ZeroCase would
    // swap expectations without a compile error.
    for (const auto& [text, converted, by_units, exact] : kZeroCases) {
        EXPECT_EQ(ToHex(qhzarn::convert(FromHex(text))), converted) << text;
        EXPECT_EQ(ToHex(qhzarn::strip_brackets(FromHex(text))), by_units) << text;
        EXPECT_EQ(ToHex(qhzarn::strip_exact(FromHex(text))), exact) << text;
        // The expected side converts the row's stripped text, so the table needs no columns for
        // converted output in the strip modes.
        EXPECT_EQ(ToHex(qhzarn::convert(FromHex(text), mode::strip_brackets)),
                  ToHex(qhzarn::convert(FromHex(by_units))))
            << text;
        EXPECT_EQ(ToHex(qhzarn::convert(FromHex(text), mode::strip_exact)), ToHex(qhzarn::convert(FromHex(exact))))
            << text;
    }
}

TEST(OneShot, EmptyText) {
    EXPECT_EQ(qhzarn::convert(""), "");
    EXPECT_EQ(qhzarn::convert("", mode::strip_brackets), "");
    EXPECT_EQ(qhzarn::convert("", mode::strip_exact), "");
    EXPECT_EQ(qhzarn::strip_brackets(""), "");
    EXPECT_EQ(qhzarn::strip_exact(""), "");
}

TEST(MaxConvertedSize, FourTimesOrNothingOnOverflow) {
    constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
    EXPECT_EQ(qhzarn::max_converted_size(0), 0u);
    EXPECT_EQ(qhzarn::max_converted_size(5), 20u);
    // The maximum leaves remainder 3 when divided by 4, so this bound is kMax - 3, the largest
    // multiple of four that fits. One byte more would wrap to 0.
    EXPECT_EQ(qhzarn::max_converted_size(kMax / 4), kMax / 4 * 4);
    EXPECT_EQ(qhzarn::max_converted_size(kMax / 4 + 1), std::nullopt);
    EXPECT_EQ(qhzarn::max_converted_size(kMax), std::nullopt);
}

TEST(MaxConvertedSize, BoundsTheWorstGrowth) {
    const std::string parens = "A" + qhzarn_test::Repeat("(", 99);
    // Of the 100 bytes, the A stays one byte and each of the 99 parentheses grows to four: 1 + 396
    // = 397, which is 3 below the bound of 400.
    EXPECT_EQ(qhzarn::convert(parens).size(), *qhzarn::max_converted_size(parens.size()) - 3);
    for (const auto& tricky : qhzarn_test::TrickyTexts()) {
        EXPECT_LE(qhzarn::convert(tricky.bytes).size(), *qhzarn::max_converted_size(tricky.bytes.size()))
            << tricky.name;
    }
}

}  // namespace
