// What each glyph unit, each marked glyph and each rule writes, computed at compile time from the
// constant tables through the lookups themselves: the codes from which the engine's fast tables
// (unit_codes.h) and its margins (margins.h) are built. Nothing here is typed a second time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/pass_codes.h"
#include "tables/glyph_lookups.h"

namespace qhzarn::detail {

enum class UnitKind : std::uint8_t {
    kWrite,         // write `length` bytes and move the cursor by as many
    kLineBreak,     // write 0A 00 and move the cursor by one
    kLinkedMarker,  // "XN", "XG": pair rule with the glyph before, one line break skipped
    kBarMarker,     // "XW": pair rule with the glyph before, else triple rule
    kParen,         // 28, 29: spaced full-width parenthesis unless 00 or BE stands before it
};

// What a unit becomes: 8 output bytes (zeros after the output), its length and its kind; 16
// bytes a row. A copied unit's own bytes are merged into `bytes` through own_mask (the unit read
// as a little-endian word). A marker row holds the glyph's own two bytes, written when no rule
// applies, and its column in kPairCodes.
struct alignas(16) UnitCode {
    std::uint8_t bytes[8];
    std::uint16_t own_mask;
    std::uint8_t length;
    UnitKind kind;
    std::uint8_t marker;
};

// A rule's output: 8 bytes (zeros after the output), its length and its back-step.
// length 0 means that no rule applies.
struct RuleCode {
    std::uint8_t bytes[8];
    std::uint8_t length;
    std::uint8_t back;
};

// The first two units of a triple rule as four raw bytes, and the rule's output.
struct TripleCode {
    std::uint8_t prefix[4];
    std::uint8_t marker_trail;
    RuleCode rule;
};

inline constexpr char kLinkedMarkerTexts[][3] = {"XN", "XG"};
inline constexpr char kBarMarkerText[] = "XW";

// Leads whose two-byte units have codes of their own.
inline constexpr std::uint8_t kCodedLeads[] = {0xAA, 0xA1, kGlyphLead};
inline constexpr std::size_t kCodedLeadCount = std::size(kCodedLeads);

namespace table_build {

constexpr std::size_t Length(const unsigned char* s) {
    std::size_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

constexpr bool IsText(const unsigned char* s, const char* text) {
    for (; *s == static_cast<unsigned char>(*text); ++s, ++text) {
        if (*s == 0) return true;
    }
    return false;
}

constexpr bool IsLinkedMarker(const unsigned char* s) {
    for (const auto& text : kLinkedMarkerTexts) {
        if (IsText(s, text)) return true;
    }
    return false;
}

constexpr bool IsMarker(const unsigned char* s) { return IsLinkedMarker(s) || IsText(s, kBarMarkerText); }

// The glyph table's output for BE trail, as MatchGlyph gives it.
struct GlyphResult {
    unsigned char bytes[7] = {};
};

constexpr GlyphResult LookUpGlyph(unsigned trail) {
    CGlyphConv conv;
    const unsigned char key[7] = {kGlyphLead, static_cast<unsigned char>(trail)};
    GlyphResult result;
    conv.MatchGlyph(key, result.bytes);
    return result;
}

// Trail bytes of the marked glyphs, in table order; their position is their column.
struct MarkerColumns {
    std::uint8_t trail[4] = {};
    std::size_t count = 0;
};

constexpr MarkerColumns FindMarkers() {
    MarkerColumns markers;
    for (unsigned trail = 0; trail < 256; ++trail) {
        if (IsMarker(LookUpGlyph(trail).bytes)) markers.trail[markers.count++] = static_cast<std::uint8_t>(trail);
    }
    return markers;
}

inline constexpr MarkerColumns kMarkers = FindMarkers();

constexpr std::uint8_t ColumnOf(unsigned trail) {
    for (std::size_t column = 0; column < kMarkers.count; ++column) {
        if (kMarkers.trail[column] == trail) return static_cast<std::uint8_t>(column);
    }
    return 0xFF;
}

// The column of the "XW" glyph; the others are linked markers'.
inline constexpr std::uint8_t kBarColumn = [] {
    for (std::size_t column = 0; column < kMarkers.count; ++column) {
        if (IsText(LookUpGlyph(kMarkers.trail[column]).bytes, kBarMarkerText)) return static_cast<std::uint8_t>(column);
    }
    return std::uint8_t{0xFF};
}();
static_assert(kBarColumn < kMarkers.count, "the glyph table must hold the \"XW\" glyph");

constexpr UnitCode CopiedUnit(std::uint8_t lead, unsigned trail) {
    UnitCode code{};
    code.bytes[0] = lead;
    code.bytes[1] = static_cast<std::uint8_t>(trail);
    code.length = 2;
    code.kind = UnitKind::kWrite;
    return code;
}

constexpr UnitCode GlyphUnit(unsigned trail) {
    const GlyphResult result = LookUpGlyph(trail);
    UnitCode code = CopiedUnit(kGlyphLead, trail);
    if (result.bytes[0] == 0) return code;
    if (IsMarker(result.bytes)) {
        code.kind = IsLinkedMarker(result.bytes) ? UnitKind::kLinkedMarker : UnitKind::kBarMarker;
        code.marker = ColumnOf(trail);
        return code;
    }
    code = UnitCode{};
    code.length = static_cast<std::uint8_t>(Length(result.bytes));
    for (std::size_t k = 0; k < code.length; ++k) code.bytes[k] = result.bytes[k];
    code.kind = UnitKind::kWrite;
    return code;
}

// A line-break code writes 0A 00 and moves the cursor past the 0A only.
constexpr bool IsLineBreak(const FixedCode& fixed) { return fixed.advance < fixed.length; }

constexpr UnitCode FixedUnit(std::uint8_t lead, unsigned trail) {
    for (const FixedCode& fixed : kFixedCodes) {
        if (fixed.lead != lead || fixed.trail != trail) continue;
        UnitCode code{};
        for (std::size_t k = 0; k < fixed.length; ++k) code.bytes[k] = fixed.out[k];
        code.length = fixed.advance;
        code.kind = IsLineBreak(fixed) ? UnitKind::kLineBreak : UnitKind::kWrite;
        return code;
    }
    return CopiedUnit(lead, trail);
}

constexpr RuleCode ToRuleCode(const unsigned char* result, std::size_t back) {
    RuleCode code{};
    code.length = static_cast<std::uint8_t>(Length(result));
    for (std::size_t k = 0; k < code.length; ++k) code.bytes[k] = result[k];
    code.back = static_cast<std::uint8_t>(back);
    return code;
}

using RuleRow = std::array<RuleCode, 256>;

// For each marker column and each trail t of the glyph before it: the pair rule BE t + marker.
constexpr std::array<RuleRow, 4> BuildPairCodes() {
    std::array<RuleRow, 4> columns{};
    for (std::size_t column = 0; column < kMarkers.count; ++column) {
        const std::uint8_t marker = kMarkers.trail[column];
        const bool linked = IsLinkedMarker(LookUpGlyph(marker).bytes);
        for (unsigned trail = 0; trail < 256; ++trail) {
            CGlyphConv conv;
            const unsigned char key[7] = {kGlyphLead, static_cast<unsigned char>(trail), kGlyphLead, marker};
            unsigned char result[7] = {};
            conv.MatchPairRule(key, result);
            if (result[0] == 0) continue;
            const std::size_t back =
                linked ? kLinkedMarkerBackStep : static_cast<std::size_t>(g_PairRules[conv.m_nLastPairRule].back);
            columns[column][trail] = ToRuleCode(result, back);
        }
    }
    return columns;
}

constexpr std::size_t CountRows(const PairRule* rules) {
    std::size_t n = 0;
    while (rules[n].lead1 != 0) ++n;
    return n;
}

constexpr std::size_t CountRows(const TripleRule* rules) {
    std::size_t n = 0;
    while (rules[n].lead1 != 0) ++n;
    return n;
}

inline constexpr std::size_t kTripleCount = CountRows(g_TripleRules);

constexpr std::array<TripleCode, kTripleCount> BuildTripleCodes() {
    std::array<TripleCode, kTripleCount> codes{};
    for (std::size_t row = 0; row < kTripleCount; ++row) {
        const TripleRule& rule = g_TripleRules[row];
        const unsigned char key[7] = {glyph_lookup::LowByte(rule.lead1), glyph_lookup::LowByte(rule.trail1),
                                      glyph_lookup::LowByte(rule.lead2), glyph_lookup::LowByte(rule.trail2),
                                      glyph_lookup::LowByte(rule.lead3), glyph_lookup::LowByte(rule.trail3)};
        CGlyphConv conv;
        unsigned char result[7] = {};
        conv.MatchTripleRule(key, result);
        for (std::size_t k = 0; k < 4; ++k) codes[row].prefix[k] = key[k];
        codes[row].marker_trail = key[5];
        codes[row].rule = ToRuleCode(result, kTripleBackStep);
    }
    return codes;
}

// Every pair rule is reachable through the index: both units lead with 0xBE, the second is a
// marked glyph, and the index holds as many rules as the table.
constexpr bool PairIndexIsComplete(const std::array<RuleRow, 4>& columns) {
    std::size_t found = 0;
    for (const RuleRow& column : columns) {
        for (const RuleCode& code : column) found += code.length != 0;
    }
    for (std::size_t row = 0; row < CountRows(g_PairRules); ++row) {
        const PairRule& rule = g_PairRules[row];
        if (rule.lead1 != kGlyphLead || rule.lead2 != kGlyphLead || ColumnOf(rule.trail2) == 0xFF) return false;
    }
    return found == CountRows(g_PairRules);
}

// Every triple rule ends in "XW" and leads with glyph units.
constexpr bool TripleRulesEndInBarMarker() {
    for (std::size_t row = 0; row < kTripleCount; ++row) {
        const TripleRule& rule = g_TripleRules[row];
        if (rule.lead3 != kGlyphLead || !IsText(LookUpGlyph(rule.trail3 & 0xFF).bytes, kBarMarkerText)) return false;
    }
    return true;
}

}  // namespace table_build

inline constexpr std::array<table_build::RuleRow, 4> kPairCodes = table_build::BuildPairCodes();
inline constexpr std::array<TripleCode, table_build::kTripleCount> kTripleCodes = table_build::BuildTripleCodes();

static_assert(table_build::kMarkers.count <= 4, "the rule index has four marker columns");
static_assert(table_build::PairIndexIsComplete(kPairCodes), "a pair rule is missing from the index");
static_assert(table_build::TripleRulesEndInBarMarker(), "a triple rule must end in the \"XW\" glyph");

// The trail byte of the "XW" glyph, the one unit that can move the cursor back (margins.h).
inline constexpr std::uint8_t kBarMarkerTrail = table_build::kMarkers.trail[table_build::kBarColumn];

}  // namespace qhzarn::detail
