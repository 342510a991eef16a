// One-shot conversion and stripping against the plain form, zero bytes as ordinary bytes, and
// the size bound.
#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "qhzarn/qhzarn.h"
#include "random_text.h"
#include "reference.h"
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
        texts.push_back(tricky.bytes.substr(0, tricky.bytes.find('\0')));
    }
    std::mt19937_64 rng(31337);
    for (int k = 0; k < 4000; ++k) texts.push_back(RandomQh315Text(rng, k % 10 == 0 ? 1500 : 120));
    return texts;
}

TEST(OneShot, ConvertEqualsThePlainForm) {
    int faults = 0;
    for (const std::string& text : ZeroFreeTexts()) {
        if (faults == 5) break;
        const std::string difference = Difference(qhzarn_reference::Convert(text), qhzarn::convert(text));
        EXPECT_EQ(difference, "") << "text " << ToHex(text);
        faults += !difference.empty();
    }
}

TEST(OneShot, StripModeConvertsTheStrippedText) {
    int faults = 0;
    for (const std::string& text : ZeroFreeTexts()) {
        if (faults == 5) break;
        const std::string stripped = qhzarn_reference::StripBracketed(text);
        EXPECT_EQ(Difference(stripped, qhzarn::strip_brackets(text)), "") << "text " << ToHex(text);
        const std::string difference =
            Difference(qhzarn_reference::Convert(stripped), qhzarn::convert(text, mode::strip_brackets));
        EXPECT_EQ(difference, "") << "text " << ToHex(text);
        faults += !difference.empty();
    }
}

// A zero byte is an ordinary byte: copied through, 0x00 in the lookbehind, part of a unit.
struct ZeroCase {
    const char* text;
    const char* converted;
    const char* stripped;
};

constexpr ZeroCase kZeroCases[] = {
    {"00", "00", "00"},
    {"41 00 28 42", "41 00 28 42", "41 00 28 42"},  // 00 before ( leaves it alone
    {"41 28 00", "41 20 F8 C0 20 00", "41 28 00"},
    {"B0 00 41", "B0 00 41", "B0 00 41"},  // 00 as the trail of a unit
    {"BE 00 41", "BE 00 41", "BE 00 41"},
    {"BE 2D 00 BE 34", "F8 D5 00 BE 34", "BE 2D 00 BE 34"},  // 00 in the pair key
    {"00 BE 37 BE 7C", "00 F9 D4 F8 E9", "00 BE 37 BE 7C"},
    {"00 B0 BE 37 BE 7C", "F9 D4 F8 E9", "00 B0 BE 37 BE 7C"},  // back-step over the 00
    {"AA A4 00 41", "0A 00 41", "AA A4 00 41"},
    {"A1 00 BD 41", "A1 00 BD 41", "A1 00 BD 41"},              // no bracket
    {"41 A1 BC 00 A1 BD 42", "41 A1 BC 00 A1 BD 42", "41 42"},  // 00 inside a passage
    {"41 00 A1 BD 42", "41 00 A1 BD 42", "42"},
};

TEST(OneShot, ZeroBytesAreOrdinaryBytes) {
    for (const auto& [text, converted, stripped] : kZeroCases) {
        EXPECT_EQ(ToHex(qhzarn::convert(FromHex(text))), converted) << text;
        EXPECT_EQ(ToHex(qhzarn::strip_brackets(FromHex(text))), stripped) << text;
        EXPECT_EQ(ToHex(qhzarn::convert(FromHex(text), mode::strip_brackets)),
                  ToHex(qhzarn::convert(FromHex(stripped))))
            << text;
    }
}

TEST(OneShot, EmptyText) {
    EXPECT_EQ(qhzarn::convert(""), "");
    EXPECT_EQ(qhzarn::convert("", mode::strip_brackets), "");
    EXPECT_EQ(qhzarn::strip_brackets(""), "");
}

TEST(MaxConvertedSize, FourTimesOrNothingOnOverflow) {
    constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
    EXPECT_EQ(qhzarn::max_converted_size(0), 0u);
    EXPECT_EQ(qhzarn::max_converted_size(5), 20u);
    EXPECT_EQ(qhzarn::max_converted_size(kMax / 4), kMax / 4 * 4);
    EXPECT_EQ(qhzarn::max_converted_size(kMax / 4 + 1), std::nullopt);
    EXPECT_EQ(qhzarn::max_converted_size(kMax), std::nullopt);
}

TEST(MaxConvertedSize, BoundsTheWorstGrowth) {
    const std::string parens = "A" + qhzarn_test::Repeat("(", 99);
    EXPECT_EQ(qhzarn::convert(parens).size(), *qhzarn::max_converted_size(parens.size()) - 3);
    for (const auto& tricky : qhzarn_test::TrickyTexts()) {
        EXPECT_LE(qhzarn::convert(tricky.bytes).size(), *qhzarn::max_converted_size(tricky.bytes.size()))
            << tricky.name;
    }
}

}  // namespace
