// The export's scratch copy in mode 0, with the heap of probe_heap.cpp. When the copy cannot be
// allocated the call leaves an empty result: every byte it wrote (the stripped text and its zero)
// and the first targetSize bytes are zero, and no unconverted text poses as a result. When it can,
// the call takes one block of the stripped length plus one and releases it; other modes take none.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "QhToZarnDLL.h"
#include "probe_heap.h"

namespace {

constexpr unsigned char kFill = 0xEE;
constexpr int kStripMode = 0;

// The typical request: 15 bytes that strip to 10.
const std::string kTypical = "\xBE\x2D\xBE\x34\xA1\xBC\x41\xA1\xBD\x0D\x0A\xBE\x37\xBE\x7C";
constexpr std::size_t kTypicalStripped = 10;

std::size_t BufferBytes(const std::string& source) { return std::max<std::size_t>(16, 4 * source.size() + 1); }

std::vector<unsigned char> Call(std::string source, int target_size, int mode) {
    std::vector<unsigned char> target(BufferBytes(source), kFill);
    CovQh315ZarnFunc(source.data(), reinterpret_cast<char*>(target.data()), target_size, mode);
    return target;
}

class ScratchHeapTest : public testing::Test {
protected:
    void UseHeap(bool fail) { probe_heap::g_record = {fail, 0, 0, 0}; }
};

struct FailureCase {
    const char* name;
    std::string source;
    int target_size;
    std::size_t zeros;  // leading zero bytes afterwards; every byte after them keeps the fill
};

std::ostream& operator<<(std::ostream& out, const FailureCase& c) { return out << c.name; }

class FailedScratchTest : public ScratchHeapTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(FailedScratchTest, LeavesAnEmptyResult) {
    const FailureCase& c = GetParam();
    UseHeap(true);
    std::vector<unsigned char> expected(BufferBytes(c.source), kFill);
    std::fill_n(expected.begin(), c.zeros, 0);
    EXPECT_EQ(Call(c.source, c.target_size, kStripMode), expected);
    EXPECT_EQ(probe_heap::g_record.allocations, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, FailedScratchTest,
    testing::Values(FailureCase{"whole buffer cleared", kTypical, 61, 61},
                    FailureCase{"targetSize below the stripped text", kTypical, 4, kTypicalStripped + 1},
                    FailureCase{"targetSize 0", kTypical, 0, kTypicalStripped + 1},
                    FailureCase{"negative targetSize", kTypical, -1, kTypicalStripped + 1},
                    FailureCase{"no brackets", "ABC", 2, 4},
                    FailureCase{"only a passage", "\xA1\xBC\x78\xA1\xBD", 0, 1}, FailureCase{"empty source", "", 0, 1},
                    FailureCase{"empty source, targetSize 5", "", 5, 5}));

TEST_F(ScratchHeapTest, StripModeTakesOneBlockOfTheStrippedLengthPlusOne) {
    UseHeap(false);
    const std::vector<unsigned char> target = Call(kTypical, 16, kStripMode);
    EXPECT_EQ(probe_heap::g_record.allocations, 1);
    EXPECT_EQ(probe_heap::g_record.last_size, kTypicalStripped + 1);
    EXPECT_EQ(probe_heap::g_record.releases, 1);
    const std::vector<unsigned char> converted = {0xF9, 0xC5, 0xF8, 0xD7, 0xF9, 0xD4, 0xF8, 0xE9};
    EXPECT_TRUE(std::equal(converted.begin(), converted.end(), target.begin()));
}

TEST_F(ScratchHeapTest, OtherModesAllocateNothing) {
    UseHeap(false);
    for (const int mode : {1, 7, -1}) Call(kTypical, 16, mode);
    EXPECT_EQ(probe_heap::g_record.allocations, 0);
}

}  // namespace
