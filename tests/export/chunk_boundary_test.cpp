// In mode 1 the export measures and converts a long text in chunks (64 KiB); in mode 0 it
// converts the stripped copy, whose length it knows, in one go. The sequences whose conversion
// looks back or steps back are placed at every offset around the chunk boundaries, in glyph text
// and in ASCII text, and the whole target buffer must come out as the reference's in both modes.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "QhToZarnDLL.h"
#include "engine/exact_output.h"
#include "reference.h"

namespace {

using namespace std::string_view_literals;

constexpr std::size_t kChunk = qhzarn::detail::kChunkBytes;
constexpr std::size_t kTextLength = 2 * kChunk + 200;
constexpr int kReach = 6;  // offsets tried on each side of a boundary
constexpr char kFill = '\xEE';

constexpr std::string_view kSequences[] = {
    "\xBE\x2D\xBE\x34"sv,          // pair rule, back-step 2
    "\xBE\x37\xBE\x7C"sv,          // pair rule, back-step 4
    "\xBE\x75\xBE\x69\xBE\x7C"sv,  // triple rule, back-step 8 and two zeros
    "\xBE\x2D\x0D\x0A\xBE\x34"sv,  // line break skipped by the key
    "\xAA\xA4"sv,                  // line break code: 0A 00
    "\xB0\xA1\x41\x28"sv,          // a trail A1, then a parenthesis after a letter
    "\xD6\xD0"sv,                  // a double-byte character
    "\xBE"sv,                      // a lone lead byte
};

constexpr std::string_view kFillers[] = {"\xBE\x41\xBE\x62 "sv, "abc def "sv};

std::string TextWith(std::string_view filler, std::string_view sequence, std::size_t at) {
    std::string text;
    while (text.size() < kTextLength) text += filler;
    text.resize(kTextLength);
    text.replace(at, sequence.size(), sequence);
    return text;
}

std::vector<char> Convert(void (*convert)(char*, char*, int, int), std::string text, int mode) {
    std::vector<char> target(4 * text.size() + 1, kFill);
    convert(text.data(), target.data(), static_cast<int>(target.size()), mode);
    return target;
}

TEST(ChunkBoundaries, LongTextsMatchTheReference) {
    for (const std::size_t boundary : {kChunk, 2 * kChunk}) {
        for (const std::string_view filler : kFillers) {
            for (const std::string_view sequence : kSequences) {
                for (int delta = -kReach; delta <= kReach; ++delta) {
                    const std::size_t at = boundary + delta;
                    const std::string text = TextWith(filler, sequence, at);
                    for (const int mode : {1, 0}) {
                        ASSERT_EQ(Convert(CovQh315ZarnFunc, text, mode),
                                  Convert(qhzarn_reference::CovQh315ZarnFunc, text, mode))
                            << "sequence of " << sequence.size() << " bytes at " << at << ", mode " << mode;
                    }
                }
            }
        }
    }
}

// Line breaks write nothing: a text that ends in many of them must still leave no bytes of the
// in-place conversion behind its end, whether the line breaks start in the last chunk or before.
TEST(ChunkBoundaries, TextsEndingInLineBreaks) {
    constexpr std::size_t kLineBreakBytes = 300;
    for (const std::size_t length : {std::size_t{5000}, kChunk - 100, kChunk + 100, kChunk + 400, 2 * kChunk + 50}) {
        for (const std::string_view filler : kFillers) {
            std::string text = TextWith(filler, "", 0);
            text.resize(length - kLineBreakBytes);
            for (std::size_t k = 0; k < kLineBreakBytes / 2; ++k) text += "\r\n";
            for (const int mode : {1, 0}) {
                ASSERT_EQ(Convert(CovQh315ZarnFunc, text, mode),
                          Convert(qhzarn_reference::CovQh315ZarnFunc, text, mode))
                    << "length " << length << ", mode " << mode;
            }
        }
    }
}

// A text of up to one piece is converted in one piece through the local buffer, a longer one
// mostly in place: the sequences end texts of lengths around that bound.
TEST(ChunkBoundaries, TextsOfAboutOnePiece) {
    constexpr std::size_t kOnePiece = qhzarn::detail::kPieceBytes;
    for (std::size_t length = kOnePiece - kReach; length <= kOnePiece + kReach; ++length) {
        for (const std::string_view filler : kFillers) {
            for (const std::string_view sequence : kSequences) {
                std::string text = TextWith(filler, "", 0);
                text.resize(length - sequence.size());
                text += sequence;
                for (const int mode : {1, 0}) {
                    ASSERT_EQ(Convert(CovQh315ZarnFunc, text, mode),
                              Convert(qhzarn_reference::CovQh315ZarnFunc, text, mode))
                        << "length " << length << ", sequence of " << sequence.size() << " bytes, mode " << mode;
                }
            }
        }
    }
}

TEST(ChunkBoundaries, TextOfWholeChunks) {
    for (const std::size_t length : {kChunk, 2 * kChunk, kChunk - 1, kChunk + 1}) {
        std::string text = TextWith(kFillers[0], "", 0);
        text.resize(length);
        EXPECT_EQ(Convert(CovQh315ZarnFunc, text, 1), Convert(qhzarn_reference::CovQh315ZarnFunc, text, 1))
            << "length " << length;
    }
}

}  // namespace
