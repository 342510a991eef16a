// The margins of the pass's output, computed from the codes of the constant tables (rule_codes.h):
// how far a back-step moves the cursor, how far the cursor falls below its highest point and what
// a triple rule leaves behind it, how far a run writes past its cursor, and the least that a unit
// moves the cursor by, from which the exact writer sizes the part it converts through a local
// buffer. Change a table and these follow, or a static_assert says which reasoning no longer holds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/pass_codes.h"
#include "engine/rule_codes.h"

namespace qhzarn::detail {
namespace margin_build {

// A rule's move of the cursor: its output's length less its back-step.
constexpr int Advance(const RuleCode& rule) { return int{rule.length} - int{rule.back}; }

struct RuleMargins {
    std::size_t most_back = 0;          // the furthest back-step of any rule
    int least_pair_advance = 0;         // of any pair rule
    int least_triple_advance = 0;       // of any triple rule
    int least_bar_advance = 0;          // of the "XW" glyph: a pair rule, a triple rule or its own bytes
    int least_linked_advance = 0;       // of an "XN" or "XG" glyph, likewise
    bool triples_follow_a_rise = true;  // each triple rule's middle glyph unit writes at least its fall
};

constexpr RuleMargins FindRuleMargins() {
    RuleMargins margins;
    const int own = table_build::GlyphUnit(kBarMarkerTrail).length;
    margins.least_bar_advance = own;
    margins.least_linked_advance = own;
    margins.least_pair_advance = own;
    for (std::size_t column = 0; column < table_build::kMarkers.count; ++column) {
        for (const RuleCode& rule : kPairCodes[column]) {
            if (rule.length == 0) continue;
            margins.most_back = std::max<std::size_t>(margins.most_back, rule.back);
            margins.least_pair_advance = std::min(margins.least_pair_advance, Advance(rule));
            int& least = column == table_build::kBarColumn ? margins.least_bar_advance : margins.least_linked_advance;
            least = std::min(least, Advance(rule));
        }
    }
    margins.least_triple_advance = own;
    for (const TripleCode& triple : kTripleCodes) {
        margins.most_back = std::max<std::size_t>(margins.most_back, triple.rule.back);
        margins.least_triple_advance = std::min(margins.least_triple_advance, Advance(triple.rule));
        margins.least_bar_advance = std::min(margins.least_bar_advance, Advance(triple.rule));
        // The middle glyph unit starts a unit (the byte before it is below 0x80) and writes at
        // least as much as the rule then takes back beyond it.
        const int middle = table_build::GlyphUnit(triple.prefix[3]).length;
        if (triple.prefix[1] >= kFirstLeadByte || middle < -Advance(triple.rule)) margins.triples_follow_a_rise = false;
    }
    return margins;
}

inline constexpr RuleMargins kRules = FindRuleMargins();

// The least output of a glyph unit, and of a fixed code's move of the cursor.
constexpr int LeastGlyphOutput() {
    int least = 8;
    for (unsigned t = 0; t < 256; ++t) {
        const UnitCode glyph = table_build::GlyphUnit(t);
        if (table_build::LookUpGlyph(t).bytes[0] != 0 && glyph.kind == UnitKind::kWrite) {
            least = std::min<int>(least, glyph.length);
        }
    }
    return least;
}

constexpr int LeastFixedAdvance() {
    int least = 8;
    for (const FixedCode& fixed : kFixedCodes) least = std::min<int>(least, fixed.advance);
    return least;
}

}  // namespace margin_build

// The furthest a back-step moves the cursor back.
inline constexpr std::size_t kMaxBackStep = margin_build::kRules.most_back;

// What a triple rule leaves behind: its back-step less its output, bytes between the cursor and
// where the cursor stood before it. The pass clears them with zeros at the end of the rule's code.
inline constexpr std::size_t kTripleStaleBytes =
    static_cast<std::size_t>(std::max(0, -margin_build::kRules.least_triple_advance));

// How far the cursor can fall below its highest point. Only triple rules move it back, and each
// follows its middle glyph unit, which has just moved it forward by at least as much: falls
// never add up.
inline constexpr std::size_t kCursorFall = kTripleStaleBytes;
static_assert(margin_build::kRules.least_pair_advance >= 0, "a pair rule must not move the cursor back");
static_assert(margin_build::kRules.triples_follow_a_rise, "cursor falls of triple rules could add up");

// The bytes of a code, which the pass stores as one word however long the output; a triple
// rule's code ends in the zeros over its stale bytes.
inline constexpr std::size_t kCodeBytes = sizeof(UnitCode::bytes);
static_assert(sizeof(RuleCode::bytes) == kCodeBytes, "a rule's code is stored like a unit's");
static_assert(
    [] {
        for (const TripleCode& triple : kTripleCodes) {
            if (triple.rule.length + kTripleStaleBytes > kCodeBytes) return false;
        }
        return true;
    }(),
    "a triple rule's code must end in the zeros that clear the stale bytes");

// The widest block of any build of the pass (simd/block_mask.h): the copy paths store a block's
// length at the cursor.
inline constexpr std::size_t kWidestBlockBytes = 64;

// A run may scribble on up to this many bytes past the cursor's highest point; later output
// replaces them. Every store is a block's length or a code's.
inline constexpr std::size_t kScribbleBytes = std::max(kWidestBlockBytes, kCodeBytes);

// The least that a unit moves the cursor by: a dropped byte by nothing, the "XW" glyph back by a
// triple rule's fall, every other unit forward by at least a byte.
inline constexpr int kLeastDroppedAdvance = 0;
inline constexpr int kLeastBarAdvance = margin_build::kRules.least_bar_advance;
inline constexpr int kLeastUnitAdvance = 1;
static_assert(margin_build::LeastGlyphOutput() >= kLeastUnitAdvance &&
                  margin_build::LeastFixedAdvance() >= kLeastUnitAdvance &&
                  margin_build::kRules.least_linked_advance >= kLeastUnitAdvance &&
                  kParenOutputLength >= kLeastUnitAdvance,
              "every unit but a dropped byte and the \"XW\" glyph must move the cursor forward");

// Units after a triple rule merged in a dense block's indexes that make sure the rule's stale
// zeros are written over, as the merge records no zeros as the full step does: each moves the
// cursor forward by at least a byte (a later triple rule merged in the same indexes moves it by its
// output over its first two units), past the zeros; later falls never take it back below them, as
// each follows a rise at least as large, and zeros recorded before the rule stand before the
// cursor already, no further than a fall and a line break's zero beyond where the rule started.
inline constexpr int kUnitsOverTripleZeros =
    static_cast<int>((kTripleStaleBytes + kLeastUnitAdvance - 1) / kLeastUnitAdvance);

// The exact writer's tail: converted through a local buffer, it must move the cursor this far past
// the end of the part converted in place, to cover every byte that part scribbled on.
inline constexpr std::size_t kTailAdvance = kScribbleBytes + kCursorFall;

// Twice the least that a unit moves the cursor by, spread over its bytes, so that the weights of
// a stretch of text bound what it writes from below however its units fall: a byte that can be a
// lead weighs 1, a unit's second byte twice its unit's least advance less 1.
constexpr int TailWeight(std::uint8_t b) {
    for (const std::uint8_t dropped : kDroppedBytes) {
        if (b == dropped) return 2 * kLeastDroppedAdvance - 1;
    }
    if (b == kBarMarkerTrail) return 2 * kLeastBarAdvance - 1;
    return 1;
}
static_assert(kBarMarkerTrail < kFirstLeadByte && kCarriageReturn < kFirstLeadByte && kLineFeed < kFirstLeadByte &&
                  kEndOfFileMark < kFirstLeadByte,
              "the bytes that weigh less than 1 must be no leads");

// The weight of a tail that moves the cursor kTailAdvance at least, with the margin of a lead byte
// that the tail may take at its start or leave at its end.
inline constexpr int kTailWeight = 2 * static_cast<int>(kTailAdvance) + TailWeight(kFirstLeadByte);

}  // namespace qhzarn::detail
