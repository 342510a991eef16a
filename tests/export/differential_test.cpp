// The export against the reference on random texts (random_text.h, fixed seed): each text in
// mode 0 and mode 1 and in one other mode, into a target of 4 x L + 1 bytes and some slack that
// is pre-filled with random non-zero bytes, with a random targetSize. The whole buffer must
// come out the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "QhToZarnDLL.h"
#include "random_text.h"
#include "reference.h"

namespace {

constexpr std::uint64_t kSeed = 0x5EED0F2A7E5ull;
constexpr int kTexts = 400000;
constexpr int kReportedMismatches = 5;

// Most texts are short; one in ten is up to a few hundred bytes, one in a hundred up to a few
// KiB, so that texts of more than 1024 bytes are converted in several parts.
constexpr std::size_t kShortLength = 48;
constexpr std::size_t kMediumLength = 600;
constexpr std::size_t kLongLength = 4096;
constexpr unsigned kMediumOdds = 10;
constexpr unsigned kLongOdds = 100;

constexpr std::size_t kMaxSlack = 8;
constexpr int kLowestTargetSize = -3;
constexpr int kOtherModes[] = {7, -1, 2, INT_MIN};

using Bytes = std::vector<unsigned char>;

std::size_t PickLength(std::mt19937_64& rng) {
    const auto roll = std::uniform_int_distribution<unsigned>(0, kLongOdds - 1)(rng);
    if (roll == 0) return kLongLength;
    if (roll < kLongOdds / kMediumOdds) return kMediumLength;
    return kShortLength;
}

Bytes RandomFill(std::mt19937_64& rng, std::size_t size) {
    std::uniform_int_distribution<unsigned> byte(1, 0xFF);
    Bytes fill(size);
    for (unsigned char& b : fill) b = static_cast<unsigned char>(byte(rng));
    return fill;
}

Bytes CallExport(void (*convert)(char*, char*, int, int), const std::string& text, Bytes target, int target_size,
                 int mode) {
    std::string source = text;
    convert(source.data(), reinterpret_cast<char*>(target.data()), target_size, mode);
    return target;
}

std::string Hex(const std::string& text) {
    std::ostringstream out;
    for (const unsigned char b : text) out << "0123456789ABCDEF"[b >> 4] << "0123456789ABCDEF"[b & 15] << ' ';
    return out.str();
}

std::string Describe(const std::string& text, int mode, int target_size, const Bytes& actual, const Bytes& expected) {
    const auto at =
        static_cast<std::size_t>(std::mismatch(actual.begin(), actual.end(), expected.begin()).first - actual.begin());
    std::ostringstream out;
    out << "mode " << mode << ", targetSize " << target_size << ", buffer " << actual.size() << ", source ("
        << text.size() << " bytes) " << Hex(text.substr(0, 200)) << "\nfirst difference at byte " << at << ": expected "
        << int{expected[at]} << ", actual " << int{actual[at]};
    return out.str();
}

TEST(Differential, ExportMatchesTheReferenceOverTheWholeBuffer) {
    std::mt19937_64 rng(kSeed);
    int mismatches = 0;
    long long compared = 0;
    for (int n = 0; n < kTexts; ++n) {
        const std::string text = RandomQh315Text(rng, PickLength(rng));
        const std::size_t size = 4 * text.size() + 1 + std::uniform_int_distribution<std::size_t>(0, kMaxSlack)(rng);
        const Bytes fill = RandomFill(rng, size);
        const int target_size = std::uniform_int_distribution<int>(kLowestTargetSize, static_cast<int>(size))(rng);
        const int other_mode =
            kOtherModes[std::uniform_int_distribution<std::size_t>(0, std::size(kOtherModes) - 1)(rng)];
        for (const int mode : {0, 1, other_mode}) {
            const Bytes actual = CallExport(&CovQh315ZarnFunc, text, fill, target_size, mode);
            const Bytes expected = CallExport(&qhzarn_reference::CovQh315ZarnFunc, text, fill, target_size, mode);
            ++compared;
            if (actual == expected) continue;
            if (++mismatches <= kReportedMismatches) {
                ADD_FAILURE() << "text " << n << ": " << Describe(text, mode, target_size, actual, expected);
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << "of " << compared << " calls";
}

// Brackets are searched for in spans of 64 bytes and windows of 16: an opening or a closing
// bracket or a lone A1 (which may end the text) at every offset of texts up to two spans and
// some windows long, in filler with and without A1 bytes that begin no bracket.
TEST(Differential, BracketsAtEveryOffsetOfTheSearchWindows) {
    constexpr std::size_t kLongestText = 140;
    const std::string fillers[] = {"ab", "\xA1\xA1", "\xA1\xBE", "x\xA1"};
    const std::string marks[] = {"\xA1\xBC", "\xA1\xBD", "\xA1"};
    int mismatches = 0;
    for (const std::string& filler : fillers) {
        for (std::size_t length = 1; length <= kLongestText; ++length) {
            std::string base;
            while (base.size() < length) base += filler;
            base.resize(length);
            for (std::size_t first = 0; first < length; ++first) {
                for (const std::string& mark : marks) {
                    std::string marked = base;
                    marked.replace(first, std::min(mark.size(), length - first), mark);
                    for (const std::string& text : {marked, marked + "\xA1\xBD" + base}) {
                        const Bytes fill(4 * text.size() + 1, 0x55);
                        const Bytes actual = CallExport(&CovQh315ZarnFunc, text, fill, 0, 0);
                        const Bytes expected = CallExport(&qhzarn_reference::CovQh315ZarnFunc, text, fill, 0, 0);
                        if (actual != expected && ++mismatches <= kReportedMismatches) {
                            ADD_FAILURE() << Describe(text, 0, 0, actual, expected);
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// A host may strip and convert in place in mode 0, passing one buffer as source and target: the
// kept stretches then move towards the front of the text they are read from. The reference,
// given the same bytes in two buffers, says what the buffer must hold afterwards.
TEST(Differential, Mode0WithTheSourceAsTargetMatchesTheReference) {
    constexpr int kInPlaceTexts = 20000;
    std::mt19937_64 rng(kSeed + 1);
    int mismatches = 0;
    for (int n = 0; n < kInPlaceTexts; ++n) {
        const std::string text = RandomQh315Text(rng, PickLength(rng));
        Bytes buffer = RandomFill(rng, 4 * text.size() + 1);
        std::copy(text.begin(), text.end(), buffer.begin());
        buffer[text.size()] = 0;
        const int target_size = std::uniform_int_distribution<int>(0, static_cast<int>(buffer.size()))(rng);
        const Bytes expected = CallExport(&qhzarn_reference::CovQh315ZarnFunc, text, buffer, target_size, 0);
        char* const in_place = reinterpret_cast<char*>(buffer.data());
        CovQh315ZarnFunc(in_place, in_place, target_size, 0);
        if (buffer != expected && ++mismatches <= kReportedMismatches) {
            ADD_FAILURE() << "text " << n << ": " << Describe(text, 0, target_size, buffer, expected);
        }
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
