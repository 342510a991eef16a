// Guard pages: every buffer handed to the converter ends right before an inaccessible page, so
// a read or write one byte past its allowed end faults at once.
//
// The export may write 4 x L + 1 bytes of the target for a source of L bytes (in mode 0 with a
// targetSize of at most that) and reads the source up to its terminating zero; the bounded API
// writes only inside the span it is given and reads only inside the input view.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "QhToZarnDLL.h"
#include "qhzarn/qhzarn.h"
#include "random_text.h"
#include "tricky_texts.h"

namespace {

using qhzarn_test::FromHex;
using qhzarn_test::Repeat;

constexpr char kFill = '\x77';

// Memory of at least `capacity` bytes followed by a page that can be neither read nor written.
class GuardedRegion {
public:
    explicit GuardedRegion(std::size_t capacity) {
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        usable_ = (capacity + page - 1) / page * page;
        size_ = usable_ + page;
        void* base = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) throw std::runtime_error("mmap failed");
        base_ = static_cast<char*>(base);
        if (mprotect(base_ + usable_, page, PROT_NONE) != 0) throw std::runtime_error("mprotect failed");
    }
    ~GuardedRegion() { munmap(base_, size_); }
    GuardedRegion(const GuardedRegion&) = delete;
    GuardedRegion& operator=(const GuardedRegion&) = delete;

    // The last `size` bytes before the guard page.
    std::span<char> Tail(std::size_t size) {
        if (size > usable_) throw std::length_error("GuardedRegion too small");
        return {base_ + usable_ - size, size};
    }

    // bytes copied so that their last byte stands right before the guard page.
    std::string_view Place(std::string_view bytes) {
        const std::span<char> tail = Tail(bytes.size());
        std::memcpy(tail.data(), bytes.data(), bytes.size());
        return {tail.data(), tail.size()};
    }

private:
    char* base_;
    std::size_t usable_;
    std::size_t size_;
};

constexpr std::size_t kMaxText = 3000;

// Long texts whose output grows by the most, some ending in bytes that give no output or move
// the output cursor back, next to tricky and random texts.
std::vector<std::string> Texts(bool with_zeros) {
    std::vector<std::string> texts = {
        "A" + Repeat("(", 2000),
        "A" + Repeat("(", 1500) + FromHex("BE 75 BE 69 BE 7C"),
        "A" + Repeat("(", 1500) + Repeat("\r", 40),
        "A" + Repeat("(", 1100) + Repeat(FromHex("BE 75 BE 69 BE 7C"), 10) + Repeat("\n", 30),
        Repeat(FromHex("AA B1"), 1100) + FromHex("AA A4"),
        Repeat(FromHex("BE 69"), 1200) + FromHex("B0"),
        "",
    };
    for (const auto& tricky : qhzarn_test::TrickyTexts()) texts.push_back(tricky.bytes);
    std::mt19937_64 rng(4242);
    for (int k = 0; k < 1500; ++k) texts.push_back(RandomQh315Text(rng, k % 5 == 0 ? kMaxText : 100));
    for (std::string& text : texts) {
        if (!with_zeros) text = text.substr(0, text.find('\0'));
    }
    return texts;
}

class Guard : public testing::Test {
protected:
    GuardedRegion input_{kMaxText + 1};
    GuardedRegion output_{4 * kMaxText + 1};
};

TEST_F(Guard, ExportStaysInsideItsBuffers) {
    constexpr int kModes[] = {1, 7, -1};
    std::mt19937_64 rng(99);
    for (const std::string& text : Texts(false)) {
        const std::size_t limit = 4 * text.size() + 1;
        char* source = input_.Tail(text.size() + 1).data();
        std::memcpy(source, text.c_str(), text.size() + 1);
        const std::span<char> target = output_.Tail(limit);
        for (const int mode : kModes) {
            std::memset(target.data(), kFill, limit);
            CovQh315ZarnFunc(source, target.data(), 0, mode);
        }
        const int sizes[] = {0, -1, static_cast<int>(limit), static_cast<int>(rng() % (limit + 1))};
        for (const int target_size : sizes) {
            std::memset(target.data(), kFill, limit);
            CovQh315ZarnFunc(source, target.data(), target_size, 0);
        }
    }
}

TEST_F(Guard, OneShotApiStaysInsideTheInput) {
    for (const std::string& text : Texts(true)) {
        const std::string_view placed = input_.Place(text);
        const std::string converted = qhzarn::convert(placed);
        EXPECT_EQ(qhzarn::convert(placed, qhzarn::mode::strip_brackets),
                  qhzarn::convert(qhzarn::strip_brackets(placed)));
        EXPECT_EQ(qhzarn::convert(placed, qhzarn::mode::strip_exact), qhzarn::convert(qhzarn::strip_exact(placed)));
        EXPECT_EQ(converted, qhzarn::convert(text));
    }
}

// Streams text with every input piece placed against the input guard and every output span
// against the output guard.
std::string StreamGuarded(GuardedRegion& input, GuardedRegion& output, std::string_view text, qhzarn::mode m,
                          std::mt19937_64& rng) {
    qhzarn::converter c(m);
    std::string out;
    std::size_t at = 0;
    const std::size_t most_calls = 64 * (text.size() + 16);
    for (std::size_t calls = 0; calls < most_calls; ++calls) {
        const std::size_t piece = std::min(text.size() - at, static_cast<std::size_t>(rng() % 600));
        const bool last = at + piece == text.size();
        const std::size_t span = rng() % 2 == 0 ? 1 + rng() % 16 : 1 + rng() % 5000;
        const qhzarn::result r = c.convert(input.Place(text.substr(at, piece)), output.Tail(span), last);
        out.append(output.Tail(span).data(), r.written);
        at += r.read;
        if (last && r.status == qhzarn::status::input_empty) return out;
    }
    ADD_FAILURE() << "no end after " << most_calls << " calls";
    return out;
}

TEST_F(Guard, StreamingApiStaysInsideItsSpans) {
    std::mt19937_64 rng(2024);
    for (const std::string& text : Texts(true)) {
        for (const qhzarn::mode m : {qhzarn::mode::convert, qhzarn::mode::strip_brackets, qhzarn::mode::strip_exact}) {
            ASSERT_EQ(StreamGuarded(input_, output_, text, m, rng), qhzarn::convert(text, m))
                << qhzarn_test::ToHex(text.substr(0, 200));
        }
    }
}

}  // namespace
