// The engine's fast tables, computed at compile time from the codes of rule_codes.h and from the
// pass's fixed codes. Nothing here is typed a second time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/pass_codes.h"
#include "engine/rule_codes.h"

namespace qhzarn::detail {

// Bytes that start a unit the pass must look at; every other unit is copied unchanged.
inline constexpr std::uint8_t kSpecialBytes[] = {kCarriageReturn,     kLineFeed,           kEndOfFileMark,
                                                 kParenCodes[0].byte, kParenCodes[1].byte, kCodedLeads[0],
                                                 kCodedLeads[1],      kCodedLeads[2]};
static_assert(std::size(kDroppedBytes) + std::size(kParenCodes) + kCodedLeadCount == std::size(kSpecialBytes),
              "kSpecialBytes lists the dropped bytes, the parentheses and the coded leads");

// Every unit's code has a one-byte index into kUnits.codes, so that a block's units can be
// classified with vector compares and converted through one table of 256 codes:
//   - kCopyByteIndex and kCopyPairIndex: a unit of one or two bytes copied unchanged;
//   - kDroppedIndex: a byte without output;
//   - kFirstParenIndex + k: the parenthesis kParenCodes[k];
//   - kSpaceIndex: a space, copied like any byte, as a code of its own: the units of a block of
//     glyph words and spaces then need none of their own bytes merged in;
//   - kFirstFixedIndex + k: the fixed code kFixedCodes[k] of the 0xAA or 0xA1 row;
//   - kFirstTripleIndex + k: the output of the triple rule kTripleCodes[k];
//   - the trail byte itself: a glyph unit;
//   - the trail byte plus kBarMergeOffset: a glyph unit and the "XW" glyph after it as one code:
//     their pair rule's output, or where they have none the glyph unit's output followed by the
//     "XW" glyph's own bytes (for every glyph unit but the marked ones and the triple rules'
//     middle ones, after which the "XW" glyph may take a triple rule);
//   - the trail byte plus kLinkedRuleOffset: the output of the pair rule of that glyph unit and
//     an "XN" or "XG" glyph after it (no glyph unit is the first unit of two such rules).
inline constexpr std::uint8_t kCopyByteIndex = 0;
inline constexpr std::uint8_t kCopyPairIndex = 1;
inline constexpr std::uint8_t kDroppedIndex = 2;
inline constexpr std::uint8_t kFirstParenIndex = 3;
inline constexpr std::uint8_t kSpaceIndex = kFirstParenIndex + std::size(kParenCodes);
inline constexpr std::uint8_t kFirstFixedIndex = kSpaceIndex + 1;
inline constexpr std::uint8_t kFirstTripleIndex = kFirstFixedIndex + std::size(kFixedCodes);
inline constexpr std::uint8_t kSpace = 0x20;

namespace table_build {

constexpr bool IsIn(std::uint8_t b, const std::uint8_t* bytes, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
        if (bytes[k] == b) return true;
    }
    return false;
}

constexpr bool IsCodedLead(std::uint8_t b) { return IsIn(b, kCodedLeads, kCodedLeadCount); }
constexpr bool IsSpecial(std::uint8_t b) { return IsIn(b, kSpecialBytes, std::size(kSpecialBytes)); }
constexpr bool IsDropped(std::uint8_t b) { return IsIn(b, kDroppedBytes, std::size(kDroppedBytes)); }

constexpr bool IsFixedCode(std::uint8_t lead, std::uint8_t trail) {
    for (const FixedCode& fixed : kFixedCodes) {
        if (fixed.lead == lead && fixed.trail == trail) return true;
    }
    return false;
}

constexpr bool IsGlyphTrail(std::uint8_t trail) { return LookUpGlyph(trail).bytes[0] != 0; }

// A two-byte unit with a code of its own: a glyph unit or a fixed code.
constexpr bool HasOwnCode(std::uint8_t lead, std::uint8_t trail) {
    return lead == kGlyphLead ? IsGlyphTrail(trail) : IsFixedCode(lead, trail);
}

constexpr std::uint8_t FixedIndex(std::uint8_t lead, std::uint8_t trail) {
    std::uint8_t index = kFirstFixedIndex;
    for (const FixedCode& fixed : kFixedCodes) {
        if (fixed.lead == lead && fixed.trail == trail) break;
        ++index;
    }
    return index;
}

constexpr std::uint8_t UnitIndex(std::uint8_t lead, std::uint8_t trail) {
    if (lead >= kFirstLeadByte) {
        if (!HasOwnCode(lead, trail)) return kCopyPairIndex;
        return lead == kGlyphLead ? trail : FixedIndex(lead, trail);
    }
    if (IsDropped(lead)) return kDroppedIndex;
    for (std::size_t k = 0; k < std::size(kParenCodes); ++k) {
        if (kParenCodes[k].byte == lead) return static_cast<std::uint8_t>(kFirstParenIndex + k);
    }
    return kCopyByteIndex;
}

constexpr UnitCode CopyUnit(std::uint8_t units) {
    UnitCode code{};
    code.own_mask = units == 1 ? 0x00FF : 0xFFFF;
    code.length = units;
    code.kind = UnitKind::kWrite;
    return code;
}

// A parenthesis's code is its spaced full-width form; the pass copies it instead where the
// byte before it says so.
constexpr UnitCode ByteUnit(std::uint8_t b) {
    UnitCode code{};
    code.kind = UnitKind::kWrite;
    for (const ParenCode& paren : kParenCodes) {
        if (paren.byte != b) continue;
        for (std::size_t k = 0; k < kParenOutputLength; ++k) code.bytes[k] = paren.out[k];
        code.length = kParenOutputLength;
        code.kind = UnitKind::kParen;
    }
    return code;
}

constexpr UnitCode CodeOfUnit(std::uint8_t lead, std::uint8_t trail) {
    UnitCode code{};
    if (lead < kFirstLeadByte) {
        code = IsSpecial(lead) ? ByteUnit(lead) : CopyUnit(1);
    } else if (!HasOwnCode(lead, trail)) {
        code = CopyUnit(2);
    } else {
        code = lead == kGlyphLead ? GlyphUnit(trail) : FixedUnit(lead, trail);
    }
    return code;
}

constexpr bool SameCode(const UnitCode& a, const UnitCode& b) {
    for (std::size_t k = 0; k < std::size(a.bytes); ++k) {
        if (a.bytes[k] != b.bytes[k]) return false;
    }
    return a.own_mask == b.own_mask && a.length == b.length && a.kind == b.kind && a.marker == b.marker;
}

constexpr bool IsTripleMiddle(std::uint8_t trail) {
    for (const TripleCode& triple : kTripleCodes) {
        if (triple.prefix[3] == trail) return true;
    }
    return false;
}

// The glyph units that take the "XW" glyph after them into one code (kBarMergeOffset).
constexpr bool TakesBarMarker(std::uint8_t trail) {
    return IsGlyphTrail(trail) && CodeOfUnit(kGlyphLead, trail).kind == UnitKind::kWrite && !IsTripleMiddle(trail);
}

// The glyph units that have a pair rule with an "XN" or "XG" glyph after them.
constexpr bool HasLinkedRule(std::uint8_t trail) {
    for (std::size_t column = 0; column < kMarkers.count; ++column) {
        if (column != kBarColumn && kPairCodes[column][trail].length != 0) return true;
    }
    return false;
}

// Which of the 256 indexes, or trails, something holds for.
using ByteSet = std::array<bool, 256>;

template <class Holds>
constexpr ByteSet TrailsWhere(Holds holds) {
    ByteSet trails{};
    for (unsigned t = 0; t < 256; ++t) trails[t] = holds(static_cast<std::uint8_t>(t));
    return trails;
}

// The smallest offset that moves the trails of `trails` onto indexes that `used` leaves free,
// which it then marks; 0 when there is none.
constexpr std::uint8_t PlaceTrails(ByteSet& used, const ByteSet& trails) {
    for (unsigned offset = 1; offset < 256; ++offset) {
        bool fits = true;
        for (unsigned t = 0; t < 256 && fits; ++t) fits = !trails[t] || (t + offset <= 0xFF && !used[t + offset]);
        if (!fits) continue;
        for (unsigned t = 0; t < 256; ++t) {
            if (trails[t]) used[t + offset] = true;
        }
        return static_cast<std::uint8_t>(offset);
    }
    return 0;
}

struct RuleOffsets {
    std::uint8_t bar_merge;
    std::uint8_t linked_rule;
};

// Computed over sets of trails, each worked out once: within clang's constexpr step limit.
constexpr RuleOffsets FindRuleOffsets() {
    ByteSet used = TrailsWhere(IsGlyphTrail);
    for (unsigned index = 0; index < kFirstTripleIndex + kTripleCount; ++index) used[index] = true;
    const std::uint8_t bar_merge = PlaceTrails(used, TrailsWhere(TakesBarMarker));
    return {bar_merge, PlaceTrails(used, TrailsWhere(HasLinkedRule))};
}

inline constexpr RuleOffsets kRuleOffsets = FindRuleOffsets();

}  // namespace table_build

inline constexpr std::uint8_t kBarMergeOffset = table_build::kRuleOffsets.bar_merge;
inline constexpr std::uint8_t kLinkedRuleOffset = table_build::kRuleOffsets.linked_rule;
static_assert(kBarMergeOffset != 0 && kLinkedRuleOffset != 0, "the rules' outputs find no free indexes");

// The code index of the output of the pair rule of the glyph unit BE trail and the marked glyph
// of `column`, for the "XW" glyph also where they have none (kBarMergeOffset).
constexpr std::uint8_t RuleIndex(std::uint8_t column, std::uint8_t trail) {
    return static_cast<std::uint8_t>(trail + (column == table_build::kBarColumn ? kBarMergeOffset : kLinkedRuleOffset));
}

constexpr std::uint8_t TripleIndex(std::size_t row) { return static_cast<std::uint8_t>(kFirstTripleIndex + row); }

namespace table_build {

struct UnitTables {
    std::array<UnitCode, 256> codes{};
    // The code index of every unit, at UnitKey(lead, trail): one load for the pass, where a row
    // for each kind of lead would take two and the arithmetic between them.
    std::array<std::uint8_t, 256 * 256> index{};
    bool indexes_agree = true;     // units that share an index share a code
    bool backs_are_glyphs = true;  // a rule's back-step is the output length of its glyphs before the marked one
    bool glyphs_are_plain = true;  // no rule has a marked glyph before its marked one
};

// Where the unit lead, trail is found in kUnits.index.
constexpr std::size_t UnitKey(std::uint8_t lead, std::uint8_t trail) { return std::size_t{lead} << 8 | trail; }

// A rule's output as the code of the unit whose index holds it.
constexpr UnitCode RuleUnit(const RuleCode& rule) {
    UnitCode code{};
    for (std::size_t k = 0; k < std::size(code.bytes); ++k) code.bytes[k] = rule.bytes[k];
    code.length = rule.length;
    code.kind = UnitKind::kWrite;
    return code;
}

// A glyph unit and the "XW" glyph after it (TakesBarMarker): their pair rule's output, or the
// glyph unit's output followed by the "XW" glyph's own bytes.
constexpr UnitCode BarMergeUnit(std::uint8_t trail) {
    const RuleCode& rule = kPairCodes[kBarColumn][trail];
    if (rule.length != 0) return RuleUnit(rule);
    UnitCode code = CodeOfUnit(kGlyphLead, trail);
    const UnitCode bar = CodeOfUnit(kGlyphLead, kMarkers.trail[kBarColumn]);
    for (std::size_t k = 0; k < bar.length; ++k) code.bytes[code.length + k] = bar.bytes[k];
    code.length = static_cast<std::uint8_t>(code.length + bar.length);
    return code;
}

constexpr UnitTables BuildUnitTables() {
    UnitTables tables;
    bool taken[256] = {};
    const auto place = [&](std::uint8_t index, const UnitCode& code) {
        if (taken[index] && !SameCode(tables.codes[index], code)) tables.indexes_agree = false;
        tables.codes[index] = code;
        taken[index] = true;
    };
    for (unsigned b = 0; b < 256; ++b) {
        const auto lead = static_cast<std::uint8_t>(b);
        if (!IsCodedLead(lead)) {
            // The unit's code does not depend on its trail.
            const std::uint8_t index = UnitIndex(lead, 0);
            place(index, CodeOfUnit(lead, 0));
            for (unsigned t = 0; t < 256; ++t) tables.index[UnitKey(lead, static_cast<std::uint8_t>(t))] = index;
            continue;
        }
        for (unsigned t = 0; t < 256; ++t) {
            const auto trail = static_cast<std::uint8_t>(t);
            tables.index[UnitKey(lead, trail)] = UnitIndex(lead, trail);
            place(UnitIndex(lead, trail), CodeOfUnit(lead, trail));
        }
    }
    UnitCode space{};
    space.bytes[0] = kSpace;
    space.length = 1;
    space.kind = UnitKind::kWrite;
    place(kSpaceIndex, space);
    for (unsigned t = 0; t < 256; ++t) {
        const auto trail = static_cast<std::uint8_t>(t);
        if (TakesBarMarker(trail)) place(RuleIndex(kBarColumn, trail), BarMergeUnit(trail));
    }
    for (std::uint8_t column = 0; column < kMarkers.count; ++column) {
        for (unsigned t = 0; t < 256; ++t) {
            const RuleCode& rule = kPairCodes[column][t];
            if (rule.length == 0) continue;
            const auto trail = static_cast<std::uint8_t>(t);
            if (!IsGlyphTrail(trail)) tables.indexes_agree = false;
            if (CodeOfUnit(kGlyphLead, trail).kind != UnitKind::kWrite) tables.glyphs_are_plain = false;
            place(RuleIndex(column, trail), RuleUnit(rule));
            if (rule.back != CodeOfUnit(kGlyphLead, trail).length) tables.backs_are_glyphs = false;
        }
    }
    for (std::size_t row = 0; row < kTripleCount; ++row) {
        const TripleCode& triple = kTripleCodes[row];
        place(TripleIndex(row), RuleUnit(triple.rule));
        const std::size_t glyphs =
            CodeOfUnit(kGlyphLead, triple.prefix[1]).length + CodeOfUnit(kGlyphLead, triple.prefix[3]).length;
        if (triple.rule.back != glyphs || triple.prefix[0] != kGlyphLead || triple.prefix[2] != kGlyphLead) {
            tables.backs_are_glyphs = false;
        }
        if (CodeOfUnit(kGlyphLead, triple.prefix[1]).kind != UnitKind::kWrite ||
            CodeOfUnit(kGlyphLead, triple.prefix[3]).kind != UnitKind::kWrite) {
            tables.glyphs_are_plain = false;
        }
    }
    return tables;
}

// The glyph units' trail bytes form one range.
struct TrailRange {
    std::uint8_t first;
    std::uint8_t last;
};

constexpr TrailRange FindGlyphTrails() {
    unsigned first = 0;
    while (!IsGlyphTrail(static_cast<std::uint8_t>(first))) ++first;
    unsigned last = first;
    while (last < 255 && IsGlyphTrail(static_cast<std::uint8_t>(last + 1))) ++last;
    return {static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(last)};
}

constexpr bool GlyphTrailsAreOneRange(TrailRange range) {
    for (unsigned t = 0; t < 256; ++t) {
        if (IsGlyphTrail(static_cast<std::uint8_t>(t)) != (t >= range.first && t <= range.last)) return false;
    }
    return true;
}

}  // namespace table_build

inline constexpr table_build::UnitTables kUnits = table_build::BuildUnitTables();
static_assert(kUnits.indexes_agree, "two units with different codes share an index");
static_assert(kUnits.backs_are_glyphs, "a rule must step back over the output of its glyphs before the marked one");
static_assert(kUnits.glyphs_are_plain, "a rule's glyphs before its marked one must not be marked glyphs");

// kUnits.codes split into its fields, for the loop that writes a block's units: each field is
// then read with the index as a plain operand. `bytes` is the output as a little-endian word.
struct CodeColumns {
    std::array<std::uint64_t, 256> bytes{};
    std::array<std::uint32_t, 256> own_mask{};
    std::array<std::uint8_t, 256> length{};
};

inline constexpr CodeColumns kCodeColumns = [] {
    CodeColumns columns;
    for (std::size_t index = 0; index < 256; ++index) {
        const UnitCode& code = kUnits.codes[index];
        for (std::size_t k = 0; k < std::size(code.bytes); ++k) {
            columns.bytes[index] |= std::uint64_t{code.bytes[k]} << (8 * k);
        }
        columns.own_mask[index] = code.own_mask;
        columns.length[index] = code.length;
    }
    return columns;
}();

inline constexpr table_build::TrailRange kGlyphTrails = table_build::FindGlyphTrails();
static_assert(table_build::GlyphTrailsAreOneRange(kGlyphTrails), "the glyph units' trails must form one range");
static_assert(kFirstTripleIndex + table_build::kTripleCount <= kGlyphTrails.first, "the code indexes overlap");

// Whether the pair rule of the glyph unit BE trail and the marked glyph of `column` exists; its
// output's index is then RuleIndex(column, trail).
constexpr bool HasPairRule(std::uint8_t column, std::uint8_t trail) { return kPairCodes[column][trail].length != 0; }

}  // namespace qhzarn::detail
