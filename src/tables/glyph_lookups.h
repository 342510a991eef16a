// The lookups over the constant tables, as members of CGlyphConv.
//
// Each lookup builds a compare string from a table row, compares it with the key as
// zero-terminated strings and, on a match, copies the row's output up to its first zero byte
// into the result buffer. The glyph table is indexed by the trail byte; the rule tables are
// scanned from the first row and the first match wins.
#pragma once

#include "engine/glyph_conv.h"
#include "tables/glyph_tables.h"

namespace glyph_lookup {

constexpr unsigned char LowByte(std::int32_t field) { return static_cast<unsigned char>(field & 0xFF); }

// True when a and b are equal as zero-terminated strings.
constexpr bool SameString(const unsigned char* a, const unsigned char* b) {
    for (; *a == *b; ++a, ++b) {
        if (*a == 0) return true;
    }
    return false;
}

// Copies the bytes of source before its first zero to target, without the zero.
constexpr void CopyString(const unsigned char* source, unsigned char* target) {
    while (*source != 0) *target++ = *source++;
}

constexpr unsigned char kFirstGlyphTrail = 0x20;
constexpr unsigned char kEndRowTrail = 0x7F;

}  // namespace glyph_lookup

constexpr void CGlyphConv::MatchGlyph(const unsigned char* key, unsigned char* result) const {
    using namespace glyph_lookup;
    const unsigned char trail = key[1];
    if (trail < kFirstGlyphTrail || trail > kEndRowTrail) return;
    const GlyphEntry& row = g_GlyphTable[trail - kFirstGlyphTrail];
    const unsigned char compare[3] = {LowByte(row.lead), LowByte(row.trail), 0};
    if (!SameString(compare, key)) return;
    CopyString(row.out, result);
}

constexpr void CGlyphConv::MatchPairRule(const unsigned char* key, unsigned char* result) {
    using namespace glyph_lookup;
    for (std::int32_t row = 0; g_PairRules[row].lead1 != 0; ++row) {
        const PairRule& rule = g_PairRules[row];
        const unsigned char compare[5] = {LowByte(rule.lead1), LowByte(rule.trail1), LowByte(rule.lead2),
                                          LowByte(rule.trail2), 0};
        if (!SameString(compare, key)) continue;
        m_nLastPairRule = row;
        const unsigned char output[5] = {rule.out[0], rule.out[1], rule.out[3], rule.out[4], 0};
        CopyString(output, result);
        return;
    }
}

constexpr void CGlyphConv::MatchTripleRule(const unsigned char* key, unsigned char* result) const {
    using namespace glyph_lookup;
    for (int row = 0; g_TripleRules[row].lead1 != 0; ++row) {
        const TripleRule& rule = g_TripleRules[row];
        const unsigned char compare[7] = {LowByte(rule.lead1),
                                          LowByte(rule.trail1),
                                          LowByte(rule.lead2),
                                          LowByte(rule.trail2),
                                          LowByte(rule.lead3),
                                          LowByte(rule.trail3),
                                          0};
        if (!SameString(compare, key)) continue;
        const unsigned char output[7] = {
            rule.out[0], rule.out[1], rule.out[3], rule.out[4], rule.out[6], rule.out[7], 0};
        CopyString(output, result);
        return;
    }
}
