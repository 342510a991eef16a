// The reference's text helpers: Convert gives the bytes before the output cursor and
// StripBracketed the stripped text, both consistent with the reference's export.
#include "reference.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "random_text.h"

namespace {

// Both suites below share this type. The strings are built from plain literals, which end at the
// first zero byte, so a case that needs one must pass its length explicitly.
struct TextCase {
    const char* name;
    std::string text;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name on failure, so it
// must stay in the same namespace as TextCase.
std::ostream& operator<<(std::ostream& out, const TextCase& c) { return out << c.name; }

class ConvertTest : public testing::TestWithParam<TextCase> {};

TEST_P(ConvertTest, GivesTheBytesBeforeTheCursor) {
    EXPECT_EQ(qhzarn_reference::Convert(GetParam().text), GetParam().expected);
}

// Literals are split where a letter follows an escape because hex escapes are greedy: "\xA4"
// followed directly by B would be read as the single escape \xA4B.
INSTANTIATE_TEST_SUITE_P(Texts, ConvertTest,
                         testing::Values(TextCase{"empty", "", ""},
                                         TextCase{"pair rule", "\xBE\x2D\xBE\x34", "\xF9\xC5\xF8\xD7"},
                                         TextCase{"line break: its zero lies at the cursor", "\xAA\xA4", "\x0A"},
                                         TextCase{"line break between letters",
                                                  "A\xAA\xA4"
                                                  "B",
                                                  "A\x0A"
                                                  "B"},
                                         TextCase{"triple rule: its zeros lie at the cursor",
                                                  "\xBE\x75\xBE\x69\xBE\x7C", "\xF9\xCB\xF9\xFA\xF8\xE9"},
                                         TextCase{"brackets are not stripped",
                                                  "\xA1\xBC"
                                                  "A\xA1\xBD",
                                                  "\xA1\xBC"
                                                  "A\xA1\xBD"}));

class StripBracketedTest : public testing::TestWithParam<TextCase> {};

TEST_P(StripBracketedTest, GivesTheStrippedText) {
    EXPECT_EQ(qhzarn_reference::StripBracketed(GetParam().text), GetParam().expected);
}

// Brackets are matched byte by byte, not by character: in B0 A1 BC D0 the A1 that ends one pair
// and the BC that starts the next count as an opening bracket. A lone closing bracket drops
// everything before it, and of two opening brackets the later one starts the cut, so the first
// stays in the result with its x.
INSTANTIATE_TEST_SUITE_P(
    Texts, StripBracketedTest,
    testing::Values(TextCase{"empty", "", ""},
                    TextCase{"one passage",
                             "ab\xA1\xBCxy\xA1\xBD"
                             "cd",
                             "abcd"},
                    TextCase{"closing bracket alone",
                             "ab\xA1\xBD"
                             "cd",
                             "cd"},
                    TextCase{"across a character boundary", "\xB0\xA1\xBC\xD0zz\xA1\xBDq", "\xB0q"},
                    TextCase{"A1 at the end", "a\xA1", "a\xA1"},
                    TextCase{"opening bracket never closed",
                             "a\xA1\xBC"
                             "b",
                             "a\xA1\xBC"
                             "b"},
                    TextCase{"two opening brackets", "a\xA1\xBCx\xA1\xBCy\xA1\xBDz", "a\xA1\xBCxz"}));

// Returns the whole zero-filled buffer, not just the text: 200 source bytes give 801 target bytes,
// and empty text still gives one. The copy supplies the writable, zero-terminated source that the
// export's signature takes.
std::vector<unsigned char> ExportResult(const std::string& text, int mode) {
    std::string source = text;
    std::vector<unsigned char> target(4 * text.size() + 1, 0);
    qhzarn_reference::CovQh315ZarnFunc(source.data(), reinterpret_cast<char*>(target.data()),
                                       static_cast<int>(target.size()), mode);
    return target;
}

// The size check must come first, since std::equal would read past a shorter buffer. The cast
// matters where char is signed: F9 would otherwise compare as -7 against 249.
bool StartsWith(const std::vector<unsigned char>& bytes, const std::string& prefix) {
    return prefix.size() <= bytes.size() &&
           std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                      [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; });
}

TEST(ReferenceHelpers, AgreeWithTheExport) {
    constexpr int kTexts = 5000;
    constexpr std::size_t kMaxLength = 200;
    // The fixed seed makes the printed n identify the same text on every run.
    std::mt19937_64 rng(7);
    for (int n = 0; n < kTexts; ++n) {
        const std::string text = RandomQh315Text(rng, kMaxLength);
        ASSERT_TRUE(StartsWith(ExportResult(text, 1), qhzarn_reference::Convert(text))) << n;
        // Mode 0 must equal stripping first and converting afterwards.
        ASSERT_TRUE(
            StartsWith(ExportResult(text, 0), qhzarn_reference::Convert(qhzarn_reference::StripBracketed(text))))
            << n;
    }
}

}  // namespace
