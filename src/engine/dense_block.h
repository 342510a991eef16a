// The dense path, for blocks of mostly glyph units: vector compares give the code index of the
// unit at every byte (unit_codes.h), and each unit is written with one load of its code, one
// 8-byte store and one add. It settles glyph units, copied units and dropped bytes, and a glyph
// unit and the marked glyph after it as one code where the compares find them ("XW" after any
// glyph unit but a marked one or a triple rule's middle one, "XN" or "XG" after the glyph unit of
// its pair rule); a marked glyph that surely keeps its own bytes is written as it stands. The
// few units left get a look of their own: a parenthesis by the byte before it, a marked glyph
// whose rule's glyph units are units of this block in the indexes (a pair rule after a line
// break, the triple rule). The full step takes the line breaks of the 0xAA row and the marked
// glyphs whose rule reaches into the block before or reads bytes that are no units of this block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "engine/block_units.h"
#include "engine/byte_classes.h"
#include "engine/full_step.h"
#include "engine/simd/block.h"
#include "engine/unit_codes.h"

namespace qhzarn::detail {
namespace {

using simd::Equal;
using simd::EqualsAny;
using simd::kRegisterBytes;
using simd::Load;
using simd::Select;
using simd::Splats;
using simd::Store;
using simd::ToBitMask;
using simd::Vector;

// The leads that the registers leave to a look: the parentheses and the coded leads other than
// the glyph lead.
inline constexpr auto kLookLeadCompares = FoldedCompares(Joined(kParenBytes, kOtherCodedLeads));

// The trails of the glyph units that have a pair rule with the linked marked glyph of `column`.
template <std::size_t column>
inline constexpr auto kRuleTrails = [] {
    constexpr std::size_t kCount = [] {
        std::size_t count = 0;
        for (unsigned t = 0; t < 256; ++t) count += HasPairRule(column, static_cast<std::uint8_t>(t));
        return count;
    }();
    std::array<std::uint8_t, kCount> trails{};
    std::size_t n = 0;
    for (unsigned t = 0; t < 256; ++t) {
        if (HasPairRule(column, static_cast<std::uint8_t>(t))) trails[n++] = static_cast<std::uint8_t>(t);
    }
    return trails;
}();

template <std::size_t column>
inline constexpr auto kRuleTrailCompares = FoldedCompares(kRuleTrails<column>);

inline constexpr auto kTripleMiddles = [] {
    std::array<std::uint8_t, kTripleCodes.size()> trails{};
    for (std::size_t k = 0; k < trails.size(); ++k) trails[k] = kTripleCodes[k].prefix[3];
    return trails;
}();
inline constexpr auto kTripleMiddleCompares = FoldedCompares(kTripleMiddles);

// What the unit after each byte's unit is, as far as a marked glyph goes.
struct NextMarkers {
    Vector marked;  // 0xFF where the next unit's trail is a marked glyph's
    Vector bar;     // 0xFF where it is the "XW" glyph's
    Vector linked;  // 0xFF where it is a linked marked glyph's, with a pair rule through the trail here
};

// The markers found so far with the column's added. Values in and out, no reference: a local
// whose address is taken stays in memory under AddressSanitizer.
template <std::size_t column>
[[gnu::always_inline]] inline NextMarkers AddMarkerColumn(const Splats& c, Vector next_trail, Vector trail,
                                                          NextMarkers next) {
    const Vector marker = Equal(next_trail, c(table_build::kMarkers.trail[column]));
    next.marked = next.marked | marker;
    if constexpr (column == table_build::kBarColumn) {
        next.bar = marker;
    } else {
        next.linked = next.linked | (marker & EqualsAny<kRuleTrailCompares<column>>(c, trail));
    }
    return next;
}

template <std::size_t... column>
[[gnu::always_inline]] inline NextMarkers FindNextMarkers(const Splats& c, Vector next_trail, Vector trail,
                                                          std::index_sequence<column...>) {
    NextMarkers next{};
    ((next = AddMarkerColumn<column>(c, next_trail, trail, next)), ...);
    return next;
}

struct Merges {
    Vector glyphs;  // 0xFF at glyph units that take the marked glyph after them into one code
    Vector bar;     // 0xFF where that marked glyph is the "XW" glyph
    Vector plain;   // 0xFF before a marked glyph that surely keeps its own bytes
};

// The glyph units followed by a marked glyph that they take into one code (kLinkedRuleOffset,
// kBarMergeOffset), also where the marked glyph starts in the next block. And the units followed
// by a marked glyph that keeps its own bytes whatever the bytes before it: no pair rule, no line
// feed to skip, and not the trail of a triple rule's middle unit. `marked` are the register's
// own marked glyphs. Reads p[2, kRegisterBytes + 3).
[[gnu::always_inline]] inline Merges MergedGlyphs(const Splats& c, const std::uint8_t* p, Vector glyph, Vector trail,
                                                  Vector marked) {
    NextMarkers next = FindNextMarkers(c, Load(p + 3), trail, std::make_index_sequence<table_build::kMarkers.count>{});
    next.marked = next.marked & Equal(Load(p + 2), c(kGlyphLead));
    const Vector triple_middles = EqualsAny<kTripleMiddleCompares>(c, trail);
    const Vector merged = glyph & next.marked & (next.linked | (next.bar & ~(marked | triple_middles)));
    const Vector other_rules = Equal(trail, c(kLineFeed)) | triple_middles;
    return {merged, next.bar, next.marked & ~(merged | other_rules)};
}

struct RegisterMasks {
    simd::RegisterMask looks;
    simd::RegisterMask merges;
    simd::RegisterMask plain;
    simd::RegisterMask dropped;
    simd::RegisterMask copied;
};

// The code indexes of the units at p[0, kRegisterBytes), each read with the byte after it: copied
// units, dropped bytes and glyph units get theirs (table_build::UnitIndex); a glyph unit followed
// by a marked glyph that it takes into one code gets that code's. Reads up to
// p[kRegisterBytes + 2]. Returns the masks of the units that need a look (parentheses, units of
// the other coded leads and marked glyphs), of the merges, of the units before a marked glyph
// that keeps its own bytes, of the dropped bytes and of the copied units.
[[gnu::always_inline]] inline RegisterMasks IndexRegister(const Splats& c, const std::uint8_t* p, std::uint8_t* out) {
    static_assert(kCopyByteIndex == 0, "a copied byte's index is where no compare hits");
    static_assert(kFirstLeadByte == 0x80, "a lead byte is one with its top bit set");
    const Vector lead = Load(p);
    const Vector trail = Load(p + 1);
    Vector index = simd::HighBytes(lead) & c(kCopyPairIndex);
    const Vector dropped = EqualsAny<kDroppedCompares>(c, lead);
    index = Select(dropped, c(kDroppedIndex), index);
    const Vector glyph = Equal(lead, c(kGlyphLead)) & simd::Within(c, trail, kGlyphTrails.first, kGlyphTrails.last);
    index = Select(Equal(lead, c(kSpace)), c(kSpaceIndex), index);
    index = Select(glyph, trail, index);
    static_assert((kCopyByteIndex | 1) == kCopyPairIndex, "the two copy indexes differ in their lowest bit alone");
    const Vector copied = Equal(index | c(1), c(kCopyPairIndex));
    Vector marked{};
    for (std::size_t column = 0; column < table_build::kMarkers.count; ++column) {
        marked = marked | Equal(trail, c(table_build::kMarkers.trail[column]));
    }
    marked = marked & glyph;
    const simd::RegisterMask looks = ToBitMask(EqualsAny<kLookLeadCompares>(c, lead) | marked);
    const Merges merges = MergedGlyphs(c, p, glyph, trail, marked);
    index = Select(merges.glyphs, trail + Select(merges.bar, c(kBarMergeOffset), c(kLinkedRuleOffset)), index);
    Store(index, out);
    return {looks, ToBitMask(merges.glyphs), ToBitMask(merges.plain), ToBitMask(dropped), ToBitMask(copied)};
}

struct BlockMasks {
    BlockMask looks;    // units whose index needs a look
    BlockMask merges;   // glyph units that took the marked glyph after them into one code
    BlockMask plain;    // units before a marked glyph that keeps its own bytes
    BlockMask dropped;  // bytes without output
    BlockMask copied;   // units whose code merges their own bytes in
};

inline void AddRegister(BlockMasks& masks, const RegisterMasks& masks_k, std::size_t k) {
    masks.looks |= BlockMask{masks_k.looks} << k;
    masks.merges |= BlockMask{masks_k.merges} << k;
    masks.plain |= BlockMask{masks_k.plain} << k;
    masks.dropped |= BlockMask{masks_k.dropped} << k;
    masks.copied |= BlockMask{masks_k.copied} << k;
}

// A block's code indexes, one for each byte, and one past the block that the writes take for
// "no unit" (kDroppedIndex), so that they can take two units a turn.
inline constexpr std::size_t kIndexSlots = kBlockBytes + 1;

// The code index of the unit at each byte of the block at p, as IndexRegister gives them. A
// merge's glyph unit gets the merged code's index, also where its marked glyph starts in the next
// block, which then skips it. Reads up to p[kBlockBytes + 2].
[[gnu::always_inline]] inline BlockMasks IndexBlock(const std::uint8_t* p, std::uint8_t (&index)[kIndexSlots]) {
    BlockMasks masks{0, 0, 0, 0, 0};
    for (std::size_t k = 0; k < kBlockBytes; k += kRegisterBytes) {
        AddRegister(masks, IndexRegister(Splats(k), p + k, index + k), k);
    }
    masks.looks &= ~(masks.plain << 2);  // a marked glyph that keeps its own bytes needs no look
    return masks;
}

// Writes the units at the bits of `units`, each through the code at its index.
[[gnu::always_inline]] inline std::uint8_t* WriteIndexed(const std::uint8_t* s, const std::uint8_t* index,
                                                         BlockMask units, std::uint8_t* d) {
    while (units != 0) {
        const std::size_t unit = LowestBit(units);
        units &= units - 1;
        const std::size_t code = index[unit];
        const std::uint64_t bytes = kCodeColumns.bytes[code] | (ReadUnit(s + unit) & kCodeColumns.own_mask[code]);
        std::memcpy(d, &bytes, kCodeBytes);
        d += kCodeColumns.length[code];
    }
    return d;
}

// Writes the code with index `code`, one that merges none of the unit's own bytes in.
[[gnu::always_inline]] inline std::uint8_t* WriteCode(std::size_t code, std::uint8_t* d) {
    std::memcpy(d, &kCodeColumns.bytes[code], kCodeBytes);
    return d + kCodeColumns.length[code];
}

// Writes the units at the bits of `units` through the codes at their indexes, none of which
// merges the unit's own bytes in. Two units a turn, which halves the loop's tests: once the
// units run out, the second write takes index[kBlockBytes], which moves the cursor by nothing.
static_assert(kCodeColumns.length[kDroppedIndex] == 0, "the index past a block's units must write nothing");
[[gnu::always_inline]] inline std::uint8_t* WriteCodes(const std::uint8_t* index, BlockMask units, std::uint8_t* d) {
    while (units != 0) {
        const std::size_t first = index[LowestBitOrEnd(units)];
        units &= units - 1;
        const std::size_t second = index[LowestBitOrEnd(units)];
        units &= units - 1;
        d = WriteCode(second, WriteCode(first, d));
    }
    return d;
}

// A triple rule at the marked glyph at block byte k, merged in the indexes when its two glyph
// units are units of this block and enough `settled` units (whose indexes no look changes)
// follow: the first glyph unit's index becomes the rule's output and the other two write
// nothing. That writes what stepping back over the two glyphs' outputs would. Returns the bit
// of k when the glyph needs the full step instead.
[[gnu::always_inline]] inline BlockMask MergeTripleIndexes(std::size_t k, const TripleCode& triple, BlockMask starts,
                                                           BlockMask settled, std::uint8_t (&index)[kIndexSlots]) {
    const std::size_t first = k - 4;  // wraps when the first glyph is in the block before
    const bool glyphs_in_block = first < kBlockBytes && (starts & Bit(first)) != 0 && (starts & Bit(k - 2)) != 0;
    if (!glyphs_in_block || CountBits(settled & ~LowBits(k + 1)) < kUnitsOverTripleZeros) return Bit(k);
    index[first] = TripleIndex(static_cast<std::size_t>(&triple - kTripleCodes.data()));
    index[k - 2] = kDroppedIndex;
    index[k] = kDroppedIndex;
    return 0;
}

// A marked glyph at block byte k whose pair rule rewrites the glyph unit just before it in the
// block: that glyph unit's index becomes the rule's output and the marked glyph's becomes
// "dropped". That writes what stepping back over the glyph's output would, since a rule's
// back-step is its first glyph's output length. A triple rule is merged likewise where it can
// be. Returns the bit of k when the glyph needs the full step instead: its rule's context
// reaches into the block before, or is no unit of this block (the key is raw bytes).
[[gnu::always_inline]] inline BlockMask MergeIndexes(const Run& run, std::size_t o, std::size_t k, const UnitCode& code,
                                                     BlockMask starts, BlockMask settled,
                                                     std::uint8_t (&index)[kIndexSlots]) {
    const std::uint32_t before = FourBefore(run, o + k);
    const bool linked = code.kind == UnitKind::kLinkedMarker;
    const unsigned skip = SkippedBytes(before, linked);
    const std::uint32_t key = PairKey(before, skip);
    const auto trail = static_cast<std::uint8_t>(key >> 8);
    if ((key & 0xFF) != kGlyphLead || !HasPairRule(code.marker, trail)) {
        if (linked) return 0;
        for (const TripleCode& triple : kTripleCodes) {
            if (MatchesTriple(triple, before, code)) return MergeTripleIndexes(k, triple, starts, settled, index);
        }
        return 0;
    }
    const std::size_t glyph = k - 2 - skip;  // wraps when the glyph is in the block before
    if (glyph >= kBlockBytes || (starts & Bit(glyph)) == 0) return Bit(k);
    index[glyph] = RuleIndex(code.marker, trail);
    index[k] = kDroppedIndex;
    return 0;
}

// Settles the index of a unit that the compares flagged for a look. Returns the bit of k when the
// unit needs the full step.
[[gnu::always_inline]] inline BlockMask SettleIndex(const Run& run, std::size_t o, std::size_t k, BlockMask starts,
                                                    BlockMask settled, std::uint8_t (&index)[kIndexSlots]) {
    const std::uint8_t code_index = IndexOf(ReadUnit(run.src + o + k));
    const UnitCode& code = kUnits.codes[code_index];
    index[k] = code_index;
    switch (code.kind) {
    case UnitKind::kParen: {
        const std::uint8_t before = run.ByteBefore(o + k, 1);
        if (before == kTextStartByte || before == kGlyphLead) index[k] = kCopyByteIndex;
        return 0;
    }
    case UnitKind::kLinkedMarker:
    case UnitKind::kBarMarker:
        return MergeIndexes(run, o, k, code, starts, settled, index);
    case UnitKind::kLineBreak:
        return Bit(k);
    case UnitKind::kWrite:
        break;
    }
    return 0;
}

// Converts the units that start at the bits of `starts`, for blocks of mostly glyph units. Every
// unit gets its code index at once; the marked glyphs are merged in the indexes where they can
// be, and the few units that need the pass's full step take it in their turn. A block whose
// units copy none of their own bytes is written without merging them. `merged_next` becomes
// nonzero when the last glyph unit took into its code a marked glyph that starts in the next block.
[[gnu::always_inline]] inline std::uint8_t* ConvertDenseBlock(Run& run, std::size_t o, BlockMask starts,
                                                              BlockMask& merged_next, std::uint8_t* d) {
    const std::uint8_t* const s = run.src + o;
    std::uint8_t index[kIndexSlots];
    const BlockMasks found = IndexBlock(s, index);
    index[kBlockBytes] = kDroppedIndex;
    // Dropped bytes write nothing, and the marked glyphs of merges are written with their glyph.
    const BlockMask merges = found.merges & starts;
    merged_next = merges >> (kBlockBytes - 2);
    starts &= ~(found.dropped | merges << 2);
    BlockMask looks = found.looks & starts;
    const BlockMask settled = starts & ~looks;
    BlockMask steps = 0;
    while (looks != 0) {
        const std::size_t unit = LowestBit(looks);
        looks &= looks - 1;
        steps |= SettleIndex(run, o, unit, starts, settled, index);
    }
    while (steps != 0) {
        const std::size_t unit = LowestBit(steps);
        steps &= steps - 1;
        d = WriteIndexed(s, index, starts & LowBits(unit), d);
        starts &= ~LowBits(unit + 1);
        d = MergedUnit(run, o + unit, CodeOf(ReadUnit(s + unit)), d);
    }
    return (found.copied & starts) == 0 ? WriteCodes(index, starts, d) : WriteIndexed(s, index, starts, d);
}

}  // namespace
}  // namespace qhzarn::detail
