// The lookups MatchGlyph, MatchPairRule and MatchTripleRule at their own level, where the export
// cannot show what they do (m_nLastPairRule, the result bytes behind the output, keys that the
// pass never builds), and the invariants of the tables that the merging relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <ostream>

#include "tables/glyph_lookups.h"

namespace {

// One byte more than the longest output, so a six-byte output put into a zeroed result still has a
// zero behind it.
constexpr std::size_t kResultBytes = 7;
constexpr std::size_t kKeyBytes = 8;  // one more than the longest key, so every key ends in a zero
// Neither zero nor part of any output expected in the tests that use it, so a byte that still
// holds it was not written.
constexpr unsigned char kFill = 0xEE;
// Negative, so it can't be mistaken for a row index, rule 0 included.
constexpr std::int32_t kUnsetRule = -7;

constexpr unsigned char kGlyphLead = 0xBE;
constexpr unsigned kFirstGlyphTrail = 0x20;
constexpr unsigned kLastGlyphTrail = 0x7E;
// One row for each trail from 0x20 to 0x7E: 0x7E - 0x20 + 1 = 95. The all-zero end row is not
// counted.
constexpr std::size_t kGlyphRows = 95;
constexpr std::size_t kPairRules = 23;
constexpr std::size_t kTripleRules = 1;
constexpr std::size_t kMaxOutput = 6;
// The trails of the glyphs whose rows hold the markers "XN", "XG" and "XW", in that order. In the
// pair rules they may stand only as the second unit.
constexpr unsigned char kMarkedTrails[] = {0x34, 0x45, 0x7C};
constexpr unsigned char kBarTrail = 0x7C;

using Key = std::array<unsigned char, kKeyBytes>;
using Result = std::array<unsigned char, kResultBytes>;

// The bytes not given stay zero and end the key. Pass at most seven: with eight no zero would be
// left, and the copy itself checks no bounds.
Key MakeKey(std::initializer_list<unsigned char> bytes) {
    Key key{};
    std::copy(bytes.begin(), bytes.end(), key.begin());
    return key;
}

// Pads with zeros, so comparing with it also demands zeros behind the output. It holds at most
// seven bytes.
Result MakeResult(std::initializer_list<unsigned char> bytes) {
    Result result{};
    std::copy(bytes.begin(), bytes.end(), result.begin());
    return result;
}

Result FilledResult() {
    Result result;
    result.fill(kFill);
    return result;
}

// The length of an `out` field: the bytes before its first zero.
std::size_t OutputLength(const unsigned char (&out)[8]) {
    // Gives 8 when the field holds no zero. Don't use it to measure a pair rule of two codes: such
    // a row has a zero at out[2], between the codes, and the count would stop at 2.
    return static_cast<std::size_t>(std::find(std::begin(out), std::end(out), 0) - std::begin(out));
}

// The lead must be F8 to FB and the trail A1 to FE. ASCII output such as a space or a marker
// therefore fails this check.
bool IsTargetCode(unsigned char lead, unsigned char trail) {
    return lead >= 0xF8 && lead <= 0xFB && trail >= 0xA1 && trail <= 0xFE;
}

bool IsMarkedTrail(std::int32_t trail) {
    return std::find(std::begin(kMarkedTrails), std::end(kMarkedTrails), trail) != std::end(kMarkedTrails);
}

// The trail picks the row directly, without a search: 0x69 - 0x20 = row 73. There is no range
// check, so pass only trails from 0x20 to 0x7E. The result is right only as long as the rows stand
// in trail order, which a table test below checks.
const GlyphEntry& GlyphRow(std::int32_t trail) {
    return g_GlyphTable[trail - static_cast<std::int32_t>(kFirstGlyphTrail)];
}

struct LookupCase {
    const char* name;
    Key key;
    Result expected;
};

// GoogleTest uses this to print the parameter of a failed case; without it the case would appear
// as raw bytes.
std::ostream& operator<<(std::ostream& out, const LookupCase& c) { return out << c.name; }

// ---- MatchGlyph ---------------------------------------------------------------------------

class MatchGlyphTest : public testing::TestWithParam<LookupCase> {};

// All seven bytes are compared, so a stray non-zero byte behind the output fails too. A stray zero
// would go unseen here, which is why WritesOnlyTheOutputBytes starts from a filled result.
TEST_P(MatchGlyphTest, GivesTheRowOutputIntoAZeroedResult) {
    const LookupCase& c = GetParam();
    CGlyphConv conv;
    Result result{};
    conv.MatchGlyph(c.key.data(), result.data());
    EXPECT_EQ(result, c.expected);
}

// The misses cover both ways to fail. BE 1F and BE 80 have trails outside the table, while BE 7F
// gives index 0x7F - 0x20 = 95, the zero row, which must not count as a match. The three-byte key
// begins like the valid BE 41, so it shows that the key has to end right after the trail.
INSTANTIATE_TEST_SUITE_P(
    Keys, MatchGlyphTest,
    testing::Values(
        LookupCase{"two codes, bytes 4 to 6 stay zero", MakeKey({0xBE, 0x41}), MakeResult({0xF9, 0xE9, 0xF8, 0xEC})},
        LookupCase{"six bytes, the longest", MakeKey({0xBE, 0x69}), MakeResult({0xF9, 0xFE, 0xF9, 0xE9, 0xF8, 0xEC})},
        LookupCase{"BE 20 gives a space", MakeKey({0xBE, 0x20}), MakeResult({0x20})},
        LookupCase{"BE 7E gives a space", MakeKey({0xBE, 0x7E}), MakeResult({0x20})},
        LookupCase{"BE 2B", MakeKey({0xBE, 0x2B}), MakeResult({0x20, 0x2D})},
        LookupCase{"BE 21", MakeKey({0xBE, 0x21}), MakeResult({0x20, 0xF8, 0xA3})},
        LookupCase{"marker XN", MakeKey({0xBE, 0x34}), MakeResult({'X', 'N'})},
        LookupCase{"marker XG", MakeKey({0xBE, 0x45}), MakeResult({'X', 'G'})},
        LookupCase{"marker XW", MakeKey({0xBE, 0x7C}), MakeResult({'X', 'W'})},
        LookupCase{"BE 7F selects the end row", MakeKey({0xBE, 0x7F}), Result{}},
        LookupCase{"BE 1F", MakeKey({0xBE, 0x1F}), Result{}}, LookupCase{"BE 80", MakeKey({0xBE, 0x80}), Result{}},
        LookupCase{"BE FF", MakeKey({0xBE, 0xFF}), Result{}}, LookupCase{"lone BE", MakeKey({0xBE}), Result{}},
        LookupCase{"41 42 selects a row and fails on the first byte", MakeKey({0x41, 0x42}), Result{}},
        LookupCase{"GB2312 character", MakeKey({0xB0, 0xA1}), Result{}},
        LookupCase{"AA code", MakeKey({0xAA, 0xA2}), Result{}},
        LookupCase{"three-byte key", MakeKey({0xBE, 0x41, 0x41}), Result{}}));

// BE 31 has a two-byte output, so bytes 2 to 6 must keep the fill. A lookup that added a closing
// zero or copied the whole field would pass the zeroed-result test but fail here.
TEST(MatchGlyph, WritesOnlyTheOutputBytes) {
    CGlyphConv conv;
    Result result = FilledResult();
    const Key key = MakeKey({0xBE, 0x31});
    conv.MatchGlyph(key.data(), result.data());
    EXPECT_EQ(result, (Result{0xF8, 0xF6, kFill, kFill, kFill, kFill, kFill}));
}

TEST(MatchGlyph, MissLeavesTheResultAsItWas) {
    CGlyphConv conv;
    Result result = FilledResult();
    const Key key = MakeKey({0xBE, 0x7F});
    conv.MatchGlyph(key.data(), result.data());
    EXPECT_EQ(result, FilledResult());
}

// Tries 255 leads with 256 trails each; trail 0 makes a key of one byte. Looking at result[0] is
// enough to tell a hit, because every glyph row has at least one non-zero output byte at its
// front.
TEST(MatchGlyph, MatchesExactlyTheGlyphUnits) {
    CGlyphConv conv;
    for (unsigned lead = 1; lead <= 0xFF; ++lead) {
        for (unsigned trail = 0; trail <= 0xFF; ++trail) {
            const Key key = MakeKey({static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)});
            Result result{};
            conv.MatchGlyph(key.data(), result.data());
            const bool glyph = lead == kGlyphLead && trail >= kFirstGlyphTrail && trail <= kLastGlyphTrail;
            ASSERT_EQ(result[0] != 0, glyph) << std::hex << lead << ' ' << trail;
        }
    }
}

// ---- MatchPairRule and MatchTripleRule ----------------------------------------------------

struct RuleCase {
    const char* name;
    // For a pair rule this is the first unit's two bytes followed by the second unit's two bytes.
    Key key;
    Result expected;
    std::int32_t expected_rule;  // kUnsetRule: the member keeps its value
};

std::ostream& operator<<(std::ostream& out, const RuleCase& c) { return out << c.name; }

class MatchPairRuleTest : public testing::TestWithParam<RuleCase> {};

// The member is set to a value no rule has before the call. A hit on rule 0 can then be told from
// a lookup that recorded nothing.
TEST_P(MatchPairRuleTest, GivesTheOutputAndRecordsTheRule) {
    const RuleCase& c = GetParam();
    CGlyphConv conv;
    conv.m_nLastPairRule = kUnsetRule;
    Result result{};
    conv.MatchPairRule(c.key.data(), result.data());
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(conv.m_nLastPairRule, c.expected_rule);
}

// Expected results hold the two codes back to back, F9 C5 F8 D7 for the first rule, although the
// table row keeps a zero between them. The rule numbers are row positions counted from 0, so the
// last of the 23 rules is 22. Moving or inserting a row changes the numbers here.
INSTANTIATE_TEST_SUITE_P(
    Keys, MatchPairRuleTest,
    testing::Values(
        RuleCase{"first rule", MakeKey({0xBE, 0x2D, 0xBE, 0x34}), MakeResult({0xF9, 0xC5, 0xF8, 0xD7}), 0},
        RuleCase{"one code, bytes 2 to 6 stay zero", MakeKey({0xBE, 0x31, 0xBE, 0x7C}), MakeResult({0xF9, 0xB3}), 1},
        RuleCase{"rule 13", MakeKey({0xBE, 0x57, 0xBE, 0x7C}), MakeResult({0xFA, 0xDB}), 13},
        RuleCase{"last rule", MakeKey({0xBE, 0x72, 0xBE, 0x7C}), MakeResult({0xFA, 0xE4, 0xF9, 0xBE}), 22},
        RuleCase{"glyph without a rule", MakeKey({0xBE, 0x41, 0xBE, 0x34}), Result{}, kUnsetRule},
        RuleCase{"rule 0 reversed", MakeKey({0xBE, 0x34, 0xBE, 0x2D}), Result{}, kUnsetRule},
        RuleCase{"BE 69 BE 7C is left to the triple rule", MakeKey({0xBE, 0x69, 0xBE, 0x7C}), Result{}, kUnsetRule},
        RuleCase{"five-byte key", MakeKey({0xBE, 0x2D, 0xBE, 0x34, 0x41}), Result{}, kUnsetRule},
        RuleCase{"three-byte key", MakeKey({0xBE, 0x2D, 0xBE}), Result{}, kUnsetRule},
        RuleCase{"key reaching before the text", MakeKey({0x00, 0x2D, 0xBE, 0x34}), Result{}, kUnsetRule}));

// One object does both lookups, since the point is what a miss leaves from an earlier hit. The
// result is refilled in between so that the bytes of the first hit can't hide a write by the
// second call.
TEST(MatchPairRule, MissKeepsTheLastMatch) {
    CGlyphConv conv;
    Result result{};
    const Key match = MakeKey({0xBE, 0x57, 0xBE, 0x7C});
    conv.MatchPairRule(match.data(), result.data());
    ASSERT_EQ(conv.m_nLastPairRule, 13);

    result = FilledResult();
    const Key miss = MakeKey({0xBE, 0x41, 0xBE, 0x34});
    conv.MatchPairRule(miss.data(), result.data());
    EXPECT_EQ(conv.m_nLastPairRule, 13);
    EXPECT_EQ(result, FilledResult());
}

// Uses a rule with a single code: a lookup that copied room for two codes regardless would
// overwrite bytes 2 and 3.
TEST(MatchPairRule, WritesOnlyTheOutputBytes) {
    CGlyphConv conv;
    Result result = FilledResult();
    const Key key = MakeKey({0xBE, 0x31, 0xBE, 0x7C});
    conv.MatchPairRule(key.data(), result.data());
    EXPECT_EQ(result, (Result{0xF9, 0xB3, kFill, kFill, kFill, kFill, kFill}));
}

// Builds each key from the row itself and expects that row's index back. The object is shared by
// all rounds, so from row 1 on a miss leaves the previous index and fails. A key present in two
// rows fails as well, since only one index can be recorded for it.
TEST(MatchPairRule, EveryRuleIsFoundAtItsOwnPosition) {
    CGlyphConv conv;
    for (std::int32_t row = 0; g_PairRules[row].lead1 != 0; ++row) {
        const PairRule& rule = g_PairRules[row];
        // The key is made of single bytes, so each field of the rule is cut to its low byte first.
        const Key key = MakeKey({glyph_lookup::LowByte(rule.lead1), glyph_lookup::LowByte(rule.trail1),
                                 glyph_lookup::LowByte(rule.lead2), glyph_lookup::LowByte(rule.trail2)});
        Result result{};
        conv.MatchPairRule(key.data(), result.data());
        EXPECT_EQ(conv.m_nLastPairRule, row);
    }
}

class MatchTripleRuleTest : public testing::TestWithParam<LookupCase> {};

// Besides the output, this checks that a triple match does not touch the member that the pair
// lookup records its rule in.
TEST_P(MatchTripleRuleTest, GivesTheOutputAndLeavesTheLastPairRule) {
    const LookupCase& c = GetParam();
    CGlyphConv conv;
    conv.m_nLastPairRule = kUnsetRule;
    Result result{};
    conv.MatchTripleRule(c.key.data(), result.data());
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(conv.m_nLastPairRule, kUnsetRule);
}

// The three codes come out without the zeros that separate them in the table row. The misses are
// the rule's key with a byte added, the same key cut short, and a key that belongs to a pair rule.
INSTANTIATE_TEST_SUITE_P(Keys, MatchTripleRuleTest,
                         testing::Values(LookupCase{"the rule", MakeKey({0xBE, 0x75, 0xBE, 0x69, 0xBE, 0x7C}),
                                                    MakeResult({0xF9, 0xCB, 0xF9, 0xFA, 0xF8, 0xE9})},
                                         LookupCase{"seven-byte key",
                                                    MakeKey({0xBE, 0x75, 0xBE, 0x69, 0xBE, 0x7C, 0x41}), Result{}},
                                         LookupCase{"four-byte key", MakeKey({0xBE, 0x75, 0xBE, 0x69}), Result{}},
                                         LookupCase{"pair key", MakeKey({0xBE, 0x37, 0xBE, 0x7C}), Result{}}));

// The key differs from the rule only in its first trail, 74 instead of 75. A lookup that compared
// just the last two units would match it and overwrite the fill.
TEST(MatchTripleRule, MissLeavesTheResultAsItWas) {
    CGlyphConv conv;
    Result result = FilledResult();
    const Key key = MakeKey({0xBE, 0x74, 0xBE, 0x69, 0xBE, 0x7C});
    conv.MatchTripleRule(key.data(), result.data());
    EXPECT_EQ(result, FilledResult());
}

// ---- Table invariants ---------------------------------------------------------------------

TEST(GlyphTable, RowsFollowTheTrailByteAndEndInAZeroRow) {
    // Row k must have trail 0x20 + k, because GlyphRow indexes by trail. A row added, dropped or
    // swapped would make every index behind it, or both swapped ones, give another glyph's output.
    for (std::size_t k = 0; k < kGlyphRows; ++k) {
        EXPECT_EQ(g_GlyphTable[k].lead, kGlyphLead) << k;
        EXPECT_EQ(g_GlyphTable[k].trail, static_cast<std::int32_t>(kFirstGlyphTrail + k)) << k;
    }
    const GlyphEntry& end = g_GlyphTable[kGlyphRows];
    EXPECT_EQ(end.lead, 0);
    EXPECT_EQ(end.trail, 0);
    EXPECT_EQ(OutputLength(end.out), 0u);
}

TEST(GlyphTable, OutputsAreOneToSixBytesWithZerosBehind) {
    for (std::size_t k = 0; k < kGlyphRows; ++k) {
        const GlyphEntry& row = g_GlyphTable[k];
        const std::size_t length = OutputLength(row.out);
        EXPECT_GE(length, 1u) << k;
        EXPECT_LE(length, kMaxOutput) << k;
        // The length stops at the first zero, so this loop is what proves that no further output
        // follows behind a gap.
        for (std::size_t b = length; b < sizeof row.out; ++b) EXPECT_EQ(row.out[b], 0) << k;
    }
}

// Rows made only of target codes: 54 of one code, 24 of two, one of three (BE 69). The rest are
// the three markers and the rows that begin with a space.
TEST(GlyphTable, CountsOfTargetCodeRows) {
    std::map<std::size_t, int> rows_by_length;
    int markers = 0;
    for (std::size_t k = 0; k < kGlyphRows; ++k) {
        const GlyphEntry& row = g_GlyphTable[k];
        const std::size_t length = OutputLength(row.out);
        // Markers are taken out first: they are two ASCII letters and would fail the target code
        // check below.
        if (IsMarkedTrail(row.trail)) {
            EXPECT_EQ(length, 2u) << k;
            EXPECT_EQ(row.out[0], 'X') << k;
            ++markers;
            continue;
        }
        // These rows mix a one-byte space with codes, such as 20 F8 A3 for BE 21, so their bytes
        // can't be read in pairs from the front.
        if (row.out[0] == ' ') continue;
        ASSERT_EQ(length % 2, 0u) << k;
        for (std::size_t b = 0; b < length; b += 2) EXPECT_TRUE(IsTargetCode(row.out[b], row.out[b + 1])) << k;
        ++rows_by_length[length];
    }
    EXPECT_EQ(markers, 3);
    // 54 + 24 + 1 = 79 rows of codes and 3 markers leave 13 of the 95 rows for those that begin
    // with a space. Changing a row's output length means changing these counts.
    EXPECT_EQ(rows_by_length, (std::map<std::size_t, int>{{2, 54}, {4, 24}, {6, 1}}));
    EXPECT_EQ(OutputLength(GlyphRow(0x69).out), kMaxOutput);
}

TEST(PairRules, RulesAreWellFormedAndEndInAZeroRow) {
    std::size_t count = 0;
    // Starts below every trail and then holds the last one seen. As the trails must rise strictly
    // and lead1 is the same in all rules, each first glyph has at most one rule.
    std::int32_t previous_trail = 0;
    for (; g_PairRules[count].lead1 != 0; ++count) {
        const PairRule& rule = g_PairRules[count];
        EXPECT_EQ(rule.lead1, kGlyphLead) << count;
        EXPECT_EQ(rule.lead2, kGlyphLead) << count;
        EXPECT_GT(rule.trail1, previous_trail) << count << ": not ascending, or a key twice";
        previous_trail = rule.trail1;
        EXPECT_TRUE(IsMarkedTrail(rule.trail2)) << count;
        EXPECT_FALSE(IsMarkedTrail(rule.trail1)) << count << ": a marked glyph as the first unit";
        EXPECT_FALSE(rule.trail1 == 0x69 && rule.trail2 == kBarTrail) << "BE 69 BE 7C must reach the triple rule";
        EXPECT_TRUE(IsTargetCode(rule.out[0], rule.out[1])) << count;
        // A rule's codes lie at out[0..1] and out[3..4], with a zero between them. A rule of one
        // code has zeros at 3 and 4 as well, so out[3] tells the two kinds apart.
        EXPECT_EQ(rule.out[2], 0) << count;
        EXPECT_TRUE((rule.out[3] == 0 && rule.out[4] == 0) || IsTargetCode(rule.out[3], rule.out[4])) << count;
        EXPECT_EQ(rule.out[5] | rule.out[6] | rule.out[7], 0) << count;
    }
    EXPECT_EQ(count, kPairRules);
    const PairRule& end = g_PairRules[count];
    // The bitwise OR is zero only if all four fields are; lead1 is zero already, as that ended the
    // loop.
    EXPECT_EQ(end.trail1 | end.lead2 | end.trail2 | end.back, 0);
    EXPECT_EQ(OutputLength(end.out), 0u);
}

// The back-step covers exactly what the first unit wrote; for "XW" the output is as long as the
// back-step, and the "XN"/"XG" rules have the fixed back-step 2 that the merging uses.
TEST(PairRules, BackStepIsTheFirstUnitsOutputLength) {
    for (std::size_t k = 0; g_PairRules[k].lead1 != 0; ++k) {
        const PairRule& rule = g_PairRules[k];
        // Counts the code bytes without the zero between them: 2 for one code, 4 for two.
        const std::size_t output = rule.out[3] == 0 ? 2 : 4;
        // BE 31 writes F8 F6, two bytes, so the rule for BE 31 BE 7C must step back 2 to replace
        // them. A smaller step would leave part of the first glyph standing, and a larger one
        // would overwrite the text before it.
        EXPECT_EQ(static_cast<std::size_t>(rule.back), OutputLength(GlyphRow(rule.trail1).out)) << k;
        if (rule.trail2 == kBarTrail) {
            EXPECT_EQ(static_cast<std::size_t>(rule.back), output) << k;
        } else {
            // For BE 2D BE 34 the step back is 2 and the output F9 C5 F8 D7 is 4 bytes, so the
            // text ends up two bytes longer than after the first unit alone.
            EXPECT_EQ(rule.back, 2) << k;
            EXPECT_EQ(output, 4u) << k;
        }
    }
}

TEST(TripleRules, OneRuleOfSixBytesOverEightWrittenBytes) {
    std::size_t count = 0;
    for (; g_TripleRules[count].lead1 != 0; ++count) {
        const TripleRule& rule = g_TripleRules[count];
        EXPECT_EQ(rule.lead1, kGlyphLead);
        EXPECT_EQ(rule.lead2, kGlyphLead);
        EXPECT_EQ(rule.lead3, kGlyphLead);
        EXPECT_EQ(rule.trail3, kBarTrail);
        EXPECT_FALSE(IsMarkedTrail(rule.trail1) || IsMarkedTrail(rule.trail2));
        // Steps by three because each code is followed by a separating zero: the codes start at
        // out[0], out[3] and out[6].
        for (std::size_t b = 0; b < sizeof rule.out; b += 3)
            EXPECT_TRUE(IsTargetCode(rule.out[b], rule.out[b + 1])) << b;
        EXPECT_EQ(rule.out[2] | rule.out[5], 0);
        // BE 69 alone writes six bytes, the longest output, which leaves two for BE 75. The rule
        // puts six bytes in place of these eight, so the merged text is two bytes shorter.
        EXPECT_EQ(OutputLength(GlyphRow(rule.trail1).out) + OutputLength(GlyphRow(rule.trail2).out), 8u);
        EXPECT_EQ(rule.spare, 0);
    }
    EXPECT_EQ(count, kTripleRules);
    EXPECT_EQ(g_TripleRules[count].trail3, 0);
}

}  // namespace
