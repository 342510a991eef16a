// Heap use of the C interface, seen through a replaced operator new: qhzarn_convert takes no heap
// memory, a converter with the unit strip holds only an open passage, and a converter whose
// memory runs out says so, with nothing moved in that call, and converts again after a reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "qhzarn/qhzarn.h"
#include "qhzarn/qhzarn_c.h"

namespace {

// Each block carries its size in front, so that the live bytes can be counted.
constexpr std::size_t kHeader = alignof(std::max_align_t);

struct HeapWatch {
    std::atomic<bool> watching{false};
    std::atomic<std::size_t> allocations{0};
    std::atomic<std::size_t> live{0};
    std::atomic<std::size_t> peak{0};
    std::atomic<std::size_t> largest_allowed{SIZE_MAX};
};
HeapWatch g_heap;

// Watches the heap while it lives; blocks larger than `largest` fail.
class Watch {
public:
    explicit Watch(std::size_t largest = SIZE_MAX) {
        g_heap.allocations = 0;
        g_heap.peak = g_heap.live.load();
        g_heap.largest_allowed = largest;
        g_heap.watching = true;
    }
    ~Watch() {
        g_heap.watching = false;
        g_heap.largest_allowed = SIZE_MAX;
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    std::size_t allocations() const { return g_heap.allocations; }
    std::size_t peak() const { return g_heap.peak; }
};

// Every form of operator new and delete is replaced (sanitizers replace each one of them too).
// Not inlined, so that the compiler does not pair these with the library's own allocation calls.
[[gnu::noinline]] void* Allocate(std::size_t size) {
    if (g_heap.watching && size > g_heap.largest_allowed) throw std::bad_alloc();
    auto* block = static_cast<unsigned char*>(std::malloc(kHeader + size));
    if (block == nullptr) throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(block) = size;
    const std::size_t live = g_heap.live += size;
    if (g_heap.watching) {
        ++g_heap.allocations;
        std::size_t peak = g_heap.peak;
        while (live > peak && !g_heap.peak.compare_exchange_weak(peak, live)) {
        }
    }
    return block + kHeader;
}

[[gnu::noinline]] void Release(void* p) noexcept {
    if (p == nullptr) return;
    auto* block = static_cast<unsigned char*>(p) - kHeader;
    g_heap.live -= *reinterpret_cast<std::size_t*>(block);
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept { return operator new(size, nothrow); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

namespace {

constexpr unsigned kAllFlags[] = {0, QHZARN_STRIP, QHZARN_STRIP_EXACT};
constexpr std::size_t kMiB = std::size_t{1} << 20;

std::string Repeat(const std::string& piece, std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += piece;
    return text;
}

// Glyphs, Chinese characters with A1 BD inside, passages and brackets with no passage.
const std::string kMixed = Repeat(
    "\xBE\x37\xBE\x7C"
    "A(\xD0\xA1\xBD\xDA\xA1\xBC"
    "x\xA1\xBD\xA1\xBD"
    "B",
    300000);

TEST(CapiHeap, OneShotConversionTakesNone) {
    std::vector<char> out(qhzarn_max_converted_size(kMixed.size()));
    constexpr qhzarn::mode kModes[] = {qhzarn::mode::convert, qhzarn::mode::strip_brackets, qhzarn::mode::strip_exact};
    for (std::size_t k = 0; k < std::size(kAllFlags); ++k) {
        const unsigned flags = kAllFlags[k];
        const std::size_t expected = qhzarn::convert(kMixed, kModes[k]).size();
        for (const std::size_t capacity : {out.size(), std::size_t{5000}, std::size_t{3}, std::size_t{0}}) {
            std::size_t length = 0;
            std::size_t allocations = 0;
            {
                const Watch watch;
                (void)qhzarn_convert(kMixed.data(), kMixed.size(), capacity > 0 ? out.data() : nullptr, capacity,
                                     &length, flags);
                allocations = watch.allocations();
            }
            EXPECT_EQ(allocations, 0u) << "flags " << flags << ", capacity " << capacity;
            EXPECT_EQ(length, expected);
        }
    }
}

// Streams text in pieces of 64 KiB into an output buffer of its own; returns the heap's peak
// above what was live before, and the output's length.
std::size_t StreamPeak(unsigned flags, const std::string& text, std::size_t& written_total) {
    std::vector<char> out(qhzarn_max_converted_size(64 * 1024) + 64);
    qhzarn_converter* c = qhzarn_converter_new(flags);
    const std::size_t before = g_heap.live;
    std::size_t peak = 0;
    written_total = 0;
    {
        const Watch watch;
        for (std::size_t at = 0; at <= text.size();) {
            const std::size_t piece = std::min(text.size() - at, std::size_t{64} * 1024);
            const bool last = at + piece == text.size();
            std::size_t read = 0;
            std::size_t written = 0;
            const int status =
                qhzarn_converter_convert(c, text.data() + at, piece, &read, out.data(), out.size(), &written, last);
            EXPECT_GE(status, 0);
            at += read;
            written_total += written;
            if (status == QHZARN_INPUT_EMPTY && last) break;
        }
        peak = watch.peak() - before;
    }
    qhzarn_converter_free(c);
    return peak;
}

TEST(CapiHeap, UnitStripHoldsOnlyAnOpenPassage) {
    const std::string no_brackets = Repeat(
        "\xBE\x37\xBE\x7C"
        "A(\xD0\xA1\xBD\xDA"
        "B",
        8 * kMiB);
    std::size_t written = 0;
    EXPECT_LT(StreamPeak(QHZARN_STRIP, no_brackets, written), kMiB);
    EXPECT_GT(written, no_brackets.size());
    EXPECT_LT(StreamPeak(QHZARN_STRIP, kMixed, written), kMiB);

    // An open passage is held until the text ends, and kept then.
    const std::string open = "\xA1\xBC" + no_brackets;
    EXPECT_GT(StreamPeak(QHZARN_STRIP, open, written), open.size());
    EXPECT_GT(written, no_brackets.size());
}

// Feeds text in one call after another until the converter stops with something other than
// QHZARN_OUTPUT_FULL; the calls' reports must be true to what moved.
int FeedUntilStopped(qhzarn_converter* c, const std::string& text, std::size_t& at, std::size_t& calls_full) {
    std::vector<char> out(4096);
    calls_full = 0;
    for (;;) {
        std::size_t read = 99;
        std::size_t written = 99;
        const int status =
            qhzarn_converter_convert(c, text.data() + at, text.size() - at, &read, out.data(), out.size(), &written, 1);
        if (status == QHZARN_NO_MEMORY) {
            EXPECT_EQ(read, 0u);
            EXPECT_EQ(written, 0u);
        }
        if (status != QHZARN_OUTPUT_FULL) return status;
        ++calls_full;
        at += read;
    }
}

TEST(CapiHeap, RunningOutOfMemorySaysSoAndMovesNothing) {
    constexpr std::size_t kLargestBlock = 200 * 1024;
    const std::string open_passage = "\xA1\xBC" + std::string(kMiB, 'x');
    const std::string no_brackets(kMiB, 'y');
    const struct {
        unsigned flags;
        const std::string& text;
    } cases[] = {{QHZARN_STRIP, open_passage}, {QHZARN_STRIP_EXACT, no_brackets}};
    for (const auto& [flags, text] : cases) {
        qhzarn_converter* c = qhzarn_converter_new(flags);
        ASSERT_NE(c, nullptr);
        std::size_t at = 0;
        std::size_t calls_full = 0;
        {
            const Watch watch(kLargestBlock);
            EXPECT_EQ(FeedUntilStopped(c, text, at, calls_full), QHZARN_NO_MEMORY) << "flags " << flags;
        }
        // The call that ran out after taking in slices ended there; the next one said so.
        EXPECT_EQ(calls_full, 1u) << "flags " << flags;
        EXPECT_GT(at, 0u);
        EXPECT_LT(at, kLargestBlock);

        qhzarn_converter_reset(c);
        char out[16];
        std::size_t read = 0;
        std::size_t written = 0;
        EXPECT_EQ(qhzarn_converter_convert(c,
                                           "\xA1\xBC"
                                           "A\xA1\xBD"
                                           "B",
                                           6, &read, out, sizeof out, &written, 1),
                  QHZARN_INPUT_EMPTY);
        EXPECT_EQ(std::string(out, written), "B") << "flags " << flags;
        qhzarn_converter_free(c);
    }
}

}  // namespace
