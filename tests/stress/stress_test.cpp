// Many threads convert at once, each on buffers and converters of its own: the export in both
// modes and the streaming API. Every result must equal the one computed on a single thread
// beforehand. Run under ThreadSanitizer, this also shows that calls share no mutable state.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <latch>
#include <mutex>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "QhToZarnDLL.h"
#include "qhzarn/qhzarn.h"
#include "random_text.h"
#include "tricky_texts.h"

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 8;
constexpr int kRandomTexts = 400;
constexpr std::size_t kMaxLength = 300;
constexpr char kFill = '\x3C';
constexpr int kExportModes[] = {0, 1};
constexpr qhzarn::mode kApiModes[] = {qhzarn::mode::convert, qhzarn::mode::strip_brackets, qhzarn::mode::strip_exact};

// The whole target buffer after the export, for a target of 4 x L + 1 bytes pre-filled with kFill.
std::string ExportResult(const std::string& text, int mode) {
    std::string source = text;
    std::string target(4 * text.size() + 1, kFill);
    CovQh315ZarnFunc(source.data(), target.data(), static_cast<int>(target.size()), mode);
    return target;
}

// Streams text through c in pieces and spans of the given sizes.
std::string Stream(qhzarn::converter& c, std::string_view text, std::size_t piece, std::size_t span) {
    std::vector<char> out(span);
    std::string converted;
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = std::min(text.size(), at + piece);
        const bool last = end == text.size();
        const qhzarn::result r = c.convert(text.substr(at, end - at), out, last);
        converted.append(out.data(), r.written);
        at += r.read;
        if (last && r.status == qhzarn::status::input_empty) return converted;
    }
}

struct Expected {
    std::string text;
    std::string exported[std::size(kExportModes)];
    std::string converted[std::size(kApiModes)];
};

std::vector<Expected> SingleThreadedResults() {
    std::vector<Expected> all;
    std::mt19937_64 rng(555);
    std::vector<std::string> texts;
    for (const auto& tricky : qhzarn_test::TrickyTexts()) {
        texts.push_back(tricky.bytes.substr(0, tricky.bytes.find('\0')));
    }
    for (int k = 0; k < kRandomTexts; ++k) texts.push_back(RandomQh315Text(rng, kMaxLength));
    for (const std::string& text : texts) {
        Expected e{text, {}, {}};
        for (std::size_t m = 0; m < std::size(kExportModes); ++m) e.exported[m] = ExportResult(text, kExportModes[m]);
        for (std::size_t m = 0; m < std::size(kApiModes); ++m) e.converted[m] = qhzarn::convert(text, kApiModes[m]);
        all.push_back(std::move(e));
    }
    return all;
}

TEST(Stress, ThreadsConvertingAtOnceGetTheSingleThreadedResults) {
    const std::vector<Expected> expected = SingleThreadedResults();
    std::atomic<int> mismatches{0};
    std::mutex first_mismatch_lock;
    std::string first_mismatch;
    const auto report = [&](const std::string& what, const std::string& text) {
        if (mismatches++ > 0) return;
        const std::lock_guard<std::mutex> lock(first_mismatch_lock);
        first_mismatch = what + " of " + qhzarn_test::ToHex(text);
    };

    std::latch start(kThreads);
    const auto work = [&](int id) {
        qhzarn::converter converters[] = {qhzarn::converter(kApiModes[0]), qhzarn::converter(kApiModes[1]),
                                          qhzarn::converter(kApiModes[2])};
        start.arrive_and_wait();
        for (int round = 0; round < kRounds; ++round) {
            // Each thread walks the texts from its own starting point, so different texts meet.
            for (std::size_t k = 0; k < expected.size(); ++k) {
                const Expected& e = expected[(k + static_cast<std::size_t>(id) * 37) % expected.size()];
                for (std::size_t m = 0; m < std::size(kExportModes); ++m) {
                    if (ExportResult(e.text, kExportModes[m]) != e.exported[m]) report("export", e.text);
                }
                const std::size_t piece = 1 + static_cast<std::size_t>(id + round) % 7;
                const std::size_t span = (id % 2 == 0) ? 3 : 4096;
                for (std::size_t m = 0; m < std::size(kApiModes); ++m) {
                    if (Stream(converters[m], e.text, piece, span) != e.converted[m]) report("stream", e.text);
                }
            }
        }
    };
    std::vector<std::thread> threads;
    for (int id = 0; id < kThreads; ++id) threads.emplace_back(work, id);
    for (std::thread& t : threads) t.join();

    EXPECT_EQ(mismatches.load(), 0) << first_mismatch;
}

}  // namespace
