// Every build of the conversion pass gives the reference's converted text, whole and when the text
// is cut into runs that follow each other: the library's builds that this processor runs and the
// builds made for the tests (test_pass_builds.h), each called directly, one table of builds for
// every test. And the library uses the build it chose, or the one a test names.
#include "engine/pass_builds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/glyph_conv.h"
#include "engine/pass.h"
#include "random_text.h"
#include "reference.h"
#include "test_pass_builds.h"

namespace {

using qhzarn::detail::Lookbehind;
using qhzarn::detail::OutputCursor;
using qhzarn::detail::PassBuild;

constexpr std::size_t kTexts = 20000;
constexpr std::size_t kMaxLength = 600;

std::vector<const PassBuild*> AllBuilds() {
    const auto library = qhzarn::detail::PassBuilds();
    std::vector<const PassBuild*> builds(library.begin(), library.end());
    builds.insert(builds.end(), std::begin(qhzarn_test::kTestPassBuilds), std::end(qhzarn_test::kTestPassBuilds));
    return builds;
}

std::string BuildName(const testing::TestParamInfo<const PassBuild*>& info) {
    std::string name = std::string(info.param->backend) + "_" + std::to_string(info.param->block_bytes);
    const auto library = qhzarn::detail::PassBuilds();
    if (std::find(library.begin(), library.end(), info.param) == library.end()) name += "_test";
    return name;
}

class PassBuildTest : public testing::TestWithParam<const PassBuild*> {
protected:
    void SetUp() override {
        if (!GetParam()->runs_here())
            GTEST_SKIP() << "this processor does not run the " << GetParam()->backend << " build";
    }

    // Converts text in runs cut at the given points, each behind the output a back-step can rewrite,
    // into a buffer of 4 x L + 1 bytes and some slack filled with kFill: the converted text, and the
    // pass's own zeros after it.
    std::vector<std::uint8_t> ConvertInRuns(const std::string& text, const std::vector<std::size_t>& cuts = {}) const {
        std::vector<std::uint8_t> out(qhzarn::detail::RunRoom(0, text.size()));
        const auto* src = reinterpret_cast<const std::uint8_t*>(text.data());
        Lookbehind before{};
        OutputCursor cursor{0, 0};
        std::size_t done = 0;
        for (std::size_t k = 0; k <= cuts.size(); ++k) {
            const std::size_t end = k < cuts.size() ? std::max(cuts[k], done) : text.size();
            const std::size_t used =
                GetParam()->run(src + done, end - done, end == text.size(), before, out.data(), cursor);
            before = qhzarn::detail::AdvanceLookbehind(before, src + done, used);
            done += used;
        }
        EXPECT_EQ(done, text.size());
        std::vector<std::uint8_t> result(TargetSize(text), kFill);
        std::copy_n(out.begin(), cursor.position, result.begin());
        if (cursor.zeros_end > cursor.position) {
            std::fill(result.begin() + static_cast<std::ptrdiff_t>(cursor.position),
                      result.begin() + static_cast<std::ptrdiff_t>(cursor.zeros_end), 0);
        }
        return result;
    }

    // What the reference's export leaves in the same buffer.
    static std::vector<std::uint8_t> Reference(const std::string& text) {
        std::vector<std::uint8_t> result(TargetSize(text), kFill);
        std::string source = text;
        qhzarn_reference::CovQh315ZarnFunc(source.data(), reinterpret_cast<char*>(result.data()),
                                           static_cast<int>(result.size()), 1);
        return result;
    }

    static std::size_t TargetSize(const std::string& text) { return 4 * text.size() + 1 + kSlack; }

    // Random texts, each with the points where it is cut into runs and the reference's result, made
    // once for every build.
    struct RandomCase {
        std::string text;
        std::vector<std::size_t> cuts;
        std::vector<std::uint8_t> expected;
    };

    static const std::vector<RandomCase>& RandomCases() {
        static const std::vector<RandomCase> cases = [] {
            std::mt19937_64 rng(20261222);
            std::vector<RandomCase> made(kTexts);
            for (RandomCase& c : made) {
                c.text = RandomQh315Text(rng, kMaxLength);
                c.expected = Reference(c.text);
                c.cuts.resize(rng() % 4);
                for (std::size_t& cut : c.cuts) cut = c.text.empty() ? 0 : rng() % (c.text.size() + 1);
                std::sort(c.cuts.begin(), c.cuts.end());
            }
            return made;
        }();
        return cases;
    }

    static constexpr std::uint8_t kFill = 0xEE;
    static constexpr std::size_t kSlack = 8;

    // The filler bytes that move what follows them over every position of a block: the pass
    // classifies whole blocks at once, and a unit may start at a register's end or a block's.
    static std::string Filler(std::size_t k) {
        const std::string filler = k % 3 == 0 ? "\xBE\x41" : "x";
        std::string text;
        for (std::size_t n = k % 11; n > 0; --n) text += filler;
        return text;
    }
};

TEST_P(PassBuildTest, MatchesTheReference) {
    for (std::size_t k = 0; k < RandomCases().size(); ++k) {
        const RandomCase& c = RandomCases()[k];
        ASSERT_EQ(ConvertInRuns(c.text), c.expected) << "text " << k;
        ASSERT_EQ(ConvertInRuns(c.text, c.cuts), c.expected) << "text " << k << " cut in runs";
    }
}

// Every two-byte sequence, each lead with every trail in one text, at every position of a block.
TEST_P(PassBuildTest, ConvertsEveryPairAsTheReference) {
    std::size_t filled = 0;
    for (unsigned lead = 1; lead < 256; ++lead) {
        std::string text;
        for (unsigned trail = 1; trail < 256; ++trail) {
            text += Filler(++filled);
            text += static_cast<char>(lead);
            text += static_cast<char>(trail);
        }
        ASSERT_EQ(ConvertInRuns(text), Reference(text)) << "lead " << lead;
    }
}

// Every glyph unit before each marked glyph, directly and across the line breaks that a linked
// marked glyph skips or does not, at every position of a block: the pass merges a glyph unit and
// the marked glyph after it into one code, with their pair rule or without one.
TEST_P(PassBuildTest, ConvertsEveryGlyphBeforeEachMarkedGlyphAsTheReference) {
    const std::string kMarkedGlyphs[] = {"\xBE\x34", "\xBE\x45", "\xBE\x7C"};
    const std::string kBetween[] = {"", "\x0A", "\x0D\x0A", "\x0D", "\x0A\x0A"};
    std::size_t filled = 0;
    for (const std::string& marked : kMarkedGlyphs) {
        for (const std::string& between : kBetween) {
            std::string text;
            for (unsigned trail = 0x20; trail <= 0x7E; ++trail) {
                text += Filler(++filled);
                text += '\xBE';
                text += static_cast<char>(trail);
                text += between + marked;
            }
            ASSERT_EQ(ConvertInRuns(text), Reference(text))
                << "marked glyph " << static_cast<int>(static_cast<unsigned char>(marked[1])) << ", " << between.size()
                << " bytes between";
        }
    }
}

// The triple rule followed by a few units and the end of the text, at every position of a block:
// its stale bytes are cleared with zeros, which are the pass's own where too little output follows
// to write over them, and the dense blocks merge the rule in their indexes only where enough does.
TEST_P(PassBuildTest, ClearsWhatTheTripleRuleLeavesBehind) {
    const std::string kTriple = "\xBE\x75\xBE\x69\xBE\x7C";
    const std::string kFollowers[] = {"a", "\xBE\x41", "\xBE\x7C", "\x0D\x0A", "\xAA\xA4"};
    constexpr std::size_t kMostFollowers = 10;
    for (std::size_t offset = 0; offset < 2 * qhzarn::detail::kWidestBlockBytes; ++offset) {
        for (const std::string& follower : kFollowers) {
            for (std::size_t count = 0; count <= kMostFollowers; ++count) {
                std::string text(offset % 2 == 0 ? offset : offset - 1, 'x');
                if (offset % 2 != 0) text += "\xBE\x41";
                text += kTriple;
                for (std::size_t k = 0; k < count; ++k) text += follower;
                ASSERT_EQ(ConvertInRuns(text), Reference(text))
                    << count << " followers of " << follower.size() << " bytes after " << offset << " bytes";
            }
        }
    }
}

// ASCII texts of every length up to a few blocks, with runs of one to four dropped bytes (CR, LF,
// 0x1A) at random places, a few or many to a block: blocks without high bytes copy the bytes
// around the runs, and the last block of a text is cut at every length.
TEST_P(PassBuildTest, DropsAsciiLineBreaksAsTheReference) {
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
            ASSERT_EQ(ConvertInRuns(text), Reference(text)) << "length " << length;
        }
    }
}

// Zero bytes, alone and as the trail of a double-byte character, among glyph units, at every
// position of a block: copied like any other byte, also by the blocks that write several units at
// once. The reference stops at a zero, so the expected output is put together from units whose
// output does not depend on the units around them.
TEST_P(PassBuildTest, CopiesZeroBytesAmongGlyphUnits) {
    struct Piece {
        std::string bytes;
        std::string converted;
    };
    const Piece kPieces[] = {{"\xBE\x41", qhzarn_reference::Convert("\xBE\x41")},
                             {"\xBE\x2E", qhzarn_reference::Convert("\xBE\x2E")},
                             {std::string(1, '\0'), std::string(1, '\0')},
                             {std::string("\xB0\0", 2), std::string("\xB0\0", 2)},
                             {"x", "x"}};
    constexpr std::size_t kPiecesInText = 100;
    std::mt19937_64 rng(20261225);
    for (std::size_t offset = 0; offset < 2 * qhzarn::detail::kWidestBlockBytes; ++offset) {
        std::string text(offset, 'x');
        std::string converted = text;
        for (std::size_t k = 0; k < kPiecesInText; ++k) {
            const Piece& piece = kPieces[rng() % std::size(kPieces)];
            text += piece.bytes;
            converted += piece.converted;
        }
        std::vector<std::uint8_t> expected(TargetSize(text), kFill);
        std::copy(converted.begin(), converted.end(), expected.begin());
        ASSERT_EQ(ConvertInRuns(text), expected) << "after " << offset << " bytes";
        ASSERT_EQ(ConvertInRuns(text, {text.size() / 3, text.size() / 2}), expected)
            << "after " << offset << " bytes, cut in runs";
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, PassBuildTest, testing::ValuesIn(AllBuilds()), BuildName);

std::string ConvertText(const std::string& text) {
    std::string target(4 * text.size() + 1, '\0');
    CGlyphConv conv;
    conv.ConvertText(text.c_str(), target.data());
    return target.substr(0, target.find('\0'));
}

// The library converts through the first of its builds that this processor runs, or through the
// one named; a name it has no build of changes nothing.
TEST(ActivePassBuild, IsThePreferredOneOrTheNamedOne) {
    const auto library = qhzarn::detail::PassBuilds();
    const auto preferred =
        std::find_if(library.begin(), library.end(), [](const PassBuild* b) { return b->runs_here(); });
    ASSERT_NE(preferred, library.end());
    EXPECT_EQ(&qhzarn::detail::ActivePassBuild(), *preferred);

    const std::string text = "\xBE\x2D\xBE\x34 \xBE\x37\xBE\x7C (x)\r\n\xBE\x75\xBE\x69\xBE\x7C";
    for (const PassBuild* build : library) {
        if (!build->runs_here()) {
            EXPECT_FALSE(qhzarn::detail::UsePassBuild(build->backend));
            continue;
        }
        ASSERT_TRUE(qhzarn::detail::UsePassBuild(build->backend));
        EXPECT_EQ(&qhzarn::detail::ActivePassBuild(), build);
        EXPECT_EQ(ConvertText(text), qhzarn_reference::Convert(text)) << build->backend;
    }
    EXPECT_FALSE(qhzarn::detail::UsePassBuild("no such backend"));
    ASSERT_TRUE(qhzarn::detail::UsePassBuild((*preferred)->backend));
    EXPECT_EQ(&qhzarn::detail::ActivePassBuild(), *preferred);
}

// The baseline build runs on the vector backend of the target's own instruction sets.
TEST(BaselinePassBuild, UsesTheBackendOfItsTarget) {
    EXPECT_EQ(qhzarn::detail::kBaselinePass.backend, QHZARN_BASELINE_BACKEND);
}

}  // namespace
