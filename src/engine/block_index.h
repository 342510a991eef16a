// The code index (see unit_codes.h) of the unit that would start at each byte of a block, as far
// as vector compares tell it cheaply: copied units, dropped bytes and glyph units, and the glyph
// units that take the marked glyph after them into one code. The other units are flagged for a
// look by the pass. Written over the vector layer, a register at a time; everything here has
// internal linkage, so that each build of the pass gets its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "engine/byte_classes.h"
#include "engine/simd/block.h"
#include "engine/unit_codes.h"

namespace qhzarn::detail {
namespace {

using simd::BlockMask;
using simd::EqualsAny;
using simd::kBlockBytes;
using simd::kRegisterBytes;
using simd::Splats;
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

template <std::size_t column>
[[gnu::always_inline]] inline void AddMarkerColumn(const Splats& c, Vector next_trail, Vector trail,
                                                   NextMarkers& next) {
    const Vector marker = Equal(next_trail, c(table_build::kMarkers.trail[column]));
    next.marked |= marker;
    if constexpr (column == table_build::kBarColumn) {
        next.bar = marker;
    } else {
        next.linked |= marker & EqualsAny<kRuleTrailCompares<column>>(c, trail);
    }
}

template <std::size_t... column>
[[gnu::always_inline]] inline NextMarkers FindNextMarkers(const Splats& c, Vector next_trail, Vector trail,
                                                          std::index_sequence<column...>) {
    NextMarkers next{};
    (AddMarkerColumn<column>(c, next_trail, trail, next), ...);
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
    NextMarkers next =
        FindNextMarkers(c, Vector::Load(p + 3), trail, std::make_index_sequence<table_build::kMarkers.count>{});
    next.marked &= Equal(Vector::Load(p + 2), c(kGlyphLead));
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
    const Vector lead = Vector::Load(p);
    const Vector trail = Vector::Load(p + 1);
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
        marked |= Equal(trail, c(table_build::kMarkers.trail[column]));
    }
    marked &= glyph;
    const simd::RegisterMask looks = ToBitMask(EqualsAny<kLookLeadCompares>(c, lead) | marked);
    const Merges merges = MergedGlyphs(c, p, glyph, trail, marked);
    index = Select(merges.glyphs, trail + Select(merges.bar, c(kBarMergeOffset), c(kLinkedRuleOffset)), index);
    index.Store(out);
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

}  // namespace
}  // namespace qhzarn::detail
