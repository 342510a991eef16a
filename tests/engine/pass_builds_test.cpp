// Every build of the conversion pass gives the reference's converted text, whole and when the
// text is cut into runs that follow each other; the build the processor runs is only one of
// them, so each is called here by name. The builds with 32-byte blocks are those of 32-bit
// targets, built here too.
#include "engine/pass_builds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/pass.h"
#include "narrow_pass.h"
#include "random_text.h"
#include "reference.h"

namespace {

using qhzarn::detail::ConvertRunBaseline;
using qhzarn::detail::Lookbehind;
using qhzarn::detail::OutputCursor;

using PassBuild = std::size_t (*)(const std::uint8_t*, std::size_t, bool, const Lookbehind&, std::uint8_t*,
                                  OutputCursor&);

constexpr std::size_t kTexts = 20000;
constexpr std::size_t kMaxLength = 600;

// Converts text in runs cut at the given points, each behind the output a back-step can rewrite.
std::string ConvertInRuns(PassBuild build, const std::string& text, const std::vector<std::size_t>& cuts) {
    std::vector<std::uint8_t> out(qhzarn::detail::RunRoom(0, text.size()));
    const auto* src = reinterpret_cast<const std::uint8_t*>(text.data());
    Lookbehind before{};
    OutputCursor cursor{0, 0};
    std::size_t done = 0;
    for (std::size_t k = 0; k <= cuts.size(); ++k) {
        const std::size_t end = k < cuts.size() ? std::max(cuts[k], done) : text.size();
        const std::size_t used = build(src + done, end - done, end == text.size(), before, out.data(), cursor);
        before = qhzarn::detail::AdvanceLookbehind(before, src + done, used);
        done += used;
    }
    EXPECT_EQ(done, text.size());
    return std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(cursor.position));
}

void ExpectBuildMatchesReference(PassBuild build) {
    std::mt19937_64 rng(20261222);
    for (std::size_t k = 0; k < kTexts; ++k) {
        const std::string text = RandomQh315Text(rng, kMaxLength);
        const std::string expected = qhzarn_reference::Convert(text);
        ASSERT_EQ(ConvertInRuns(build, text, {}), expected) << "text " << k;
        std::vector<std::size_t> cuts(rng() % 4);
        for (std::size_t& cut : cuts) cut = text.empty() ? 0 : rng() % (text.size() + 1);
        std::sort(cuts.begin(), cuts.end());
        ASSERT_EQ(ConvertInRuns(build, text, cuts), expected) << "text " << k << " cut in runs";
    }
}

// Every two-byte sequence, each lead with every trail in one text, behind fillers of ASCII bytes
// or glyph units whose lengths move the pair over every position of a block: the pass classifies
// whole blocks at once, and the two bytes may start a unit at a lane's end or a block's.
void ExpectEveryPairMatchesReference(PassBuild build) {
    const std::string ascii_filler = "x";
    const std::string glyph_filler = "\xBE\x41";
    std::size_t filled = 0;
    for (unsigned lead = 1; lead < 256; ++lead) {
        std::string text;
        for (unsigned trail = 1; trail < 256; ++trail) {
            const std::string& filler = ++filled % 3 == 0 ? glyph_filler : ascii_filler;
            for (std::size_t k = filled % 11; k > 0; --k) text += filler;
            text += static_cast<char>(lead);
            text += static_cast<char>(trail);
        }
        ASSERT_EQ(ConvertInRuns(build, text, {}), qhzarn_reference::Convert(text)) << "lead " << lead;
    }
}

// ASCII texts of every length up to a few blocks, with runs of one to four dropped bytes (CR, LF,
// 0x1A) at random places, a few or many to a block: blocks without high bytes copy the bytes
// around the runs, and the last block of a text is cut at every length.
void ExpectAsciiLineBreaksMatchReference(PassBuild build) {
    constexpr char kDroppedBytes[] = {'\x0D', '\x0A', '\x1A'};
    constexpr std::size_t kMaxAsciiLength = 300;
    constexpr std::size_t kTextsOfEachLength = 12;
    constexpr std::size_t kMaxRun = 4;
    std::mt19937_64 rng(20261222);
    for (std::size_t length = 0; length <= kMaxAsciiLength; ++length) {
        for (std::size_t k = 0; k < kTextsOfEachLength; ++k) {
            const std::size_t run_odds = 2 + rng() % 40;  // one byte in this many starts a run
            std::string text;
            while (text.size() < length) {
                if (rng() % run_odds != 0) {
                    text += static_cast<char>('a' + rng() % 26);
                    continue;
                }
                for (std::size_t n = 1 + rng() % kMaxRun; n > 0; --n) text += kDroppedBytes[rng() % 3];
            }
            text.resize(length);
            ASSERT_EQ(ConvertInRuns(build, text, {}), qhzarn_reference::Convert(text)) << "length " << length;
        }
    }
}

TEST(PassBuilds, BaselineMatchesReference) { ExpectBuildMatchesReference(ConvertRunBaseline); }

TEST(PassBuilds, BaselineConvertsEveryPairAsTheReference) { ExpectEveryPairMatchesReference(ConvertRunBaseline); }

TEST(PassBuilds, BaselineDropsAsciiLineBreaksAsTheReference) {
    ExpectAsciiLineBreaksMatchReference(ConvertRunBaseline);
}

TEST(PassBuilds, NarrowBaselineMatchesReference) { ExpectBuildMatchesReference(qhzarn_test::ConvertRunNarrowBaseline); }

TEST(PassBuilds, NarrowBaselineConvertsEveryPairAsTheReference) {
    ExpectEveryPairMatchesReference(qhzarn_test::ConvertRunNarrowBaseline);
}

TEST(PassBuilds, NarrowBaselineDropsAsciiLineBreaksAsTheReference) {
    ExpectAsciiLineBreaksMatchReference(qhzarn_test::ConvertRunNarrowBaseline);
}

#if defined(QHZARN_PASS_AVX2)
TEST(PassBuilds, Avx2MatchesReference) {
    if (!qhzarn::detail::AvxPassRuns()) GTEST_SKIP() << "the processor has no AVX2";
    ExpectBuildMatchesReference(qhzarn::detail::ConvertRunAvx2);
}

TEST(PassBuilds, Avx2ConvertsEveryPairAsTheReference) {
    if (!qhzarn::detail::AvxPassRuns()) GTEST_SKIP() << "the processor has no AVX2";
    ExpectEveryPairMatchesReference(qhzarn::detail::ConvertRunAvx2);
}

TEST(PassBuilds, Avx2DropsAsciiLineBreaksAsTheReference) {
    if (!qhzarn::detail::AvxPassRuns()) GTEST_SKIP() << "the processor has no AVX2";
    ExpectAsciiLineBreaksMatchReference(qhzarn::detail::ConvertRunAvx2);
}

TEST(PassBuilds, NarrowAvx2MatchesReference) {
    if (!qhzarn::detail::AvxPassRuns()) GTEST_SKIP() << "the processor has no AVX2";
    ExpectBuildMatchesReference(qhzarn_test::ConvertRunNarrowAvx2);
}

TEST(PassBuilds, NarrowAvx2ConvertsEveryPairAsTheReference) {
    if (!qhzarn::detail::AvxPassRuns()) GTEST_SKIP() << "the processor has no AVX2";
    ExpectEveryPairMatchesReference(qhzarn_test::ConvertRunNarrowAvx2);
}

TEST(PassBuilds, NarrowAvx2DropsAsciiLineBreaksAsTheReference) {
    if (!qhzarn::detail::AvxPassRuns()) GTEST_SKIP() << "the processor has no AVX2";
    ExpectAsciiLineBreaksMatchReference(qhzarn_test::ConvertRunNarrowAvx2);
}
#endif

}  // namespace
