// The code index (see unit_codes.h) of the unit that would start at each byte of a block, as far
// as vector compares tell it cheaply: copied units, dropped bytes and glyph units, and the glyph
// units that take the marked glyph after them into one code. The other units are flagged for a
// look by the pass. Written with GCC's and Clang's vector extensions, which
// become AVX2 or SSE2 instructions where the build has them. Everything here has internal
// linkage: each build of the pass gets its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/block.h"
#include "engine/unit_codes.h"

namespace qhzarn::detail {
namespace {

using Lane = std::uint8_t __attribute__((vector_size(kLaneLength)));
using SignedLane = std::int8_t __attribute__((vector_size(kLaneLength)));

[[gnu::always_inline]] inline Lane LoadLane(const std::uint8_t* p) {
    Lane v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline Lane Splat(const Splats& c, std::uint8_t b) { return LoadLane(c(b)); }

// 0xFF in each byte where the condition holds, else 0x00.
[[gnu::always_inline]] inline Lane Equals(Lane v, Lane w) { return reinterpret_cast<Lane>(v == w); }

// 0xFF in each byte that is one of the bytes of `compares` (FoldedCompares).
template <const auto& compares>
[[gnu::always_inline]] inline Lane EqualsAny(const Splats& c, Lane v) {
    Lane hits{};
    for (const FoldedByte& compare : compares) {
        const Lane folded = compare.fold == 0 ? v : v | Splat(c, compare.fold);
        hits |= Equals(folded, Splat(c, compare.byte | compare.fold));
    }
    return hits;
}

// first <= v <= last, with one signed compare: the range is moved to start at -128.
[[gnu::always_inline]] inline Lane Within(const Splats& c, Lane v, std::uint8_t first, std::uint8_t last) {
    const auto moved = reinterpret_cast<SignedLane>(v + Splat(c, static_cast<std::uint8_t>(0x80 - first)));
    return reinterpret_cast<Lane>(
        moved <= reinterpret_cast<SignedLane>(Splat(c, static_cast<std::uint8_t>(last - first - 0x80))));
}

// `yes` where `where` is 0xFF, else `no`.
[[gnu::always_inline]] inline Lane Select(Lane where, Lane yes, Lane no) {
#if defined(__AVX2__)
    return reinterpret_cast<Lane>(_mm256_blendv_epi8(reinterpret_cast<__m256i>(no), reinterpret_cast<__m256i>(yes),
                                                     reinterpret_cast<__m256i>(where)));
#else
    return no ^ ((yes ^ no) & where);
#endif
}

// Bit k is set when byte k of `where` is 0xFF.
[[gnu::always_inline]] inline std::uint32_t LaneMask(Lane where) {
#if defined(__AVX2__)
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(reinterpret_cast<__m256i>(where)));
#elif defined(__SSE2__)
    return static_cast<std::uint32_t>(_mm_movemask_epi8(reinterpret_cast<__m128i>(where)));
#else
    std::uint32_t mask = 0;
    for (std::size_t k = 0; k < kLaneLength; ++k) mask |= std::uint32_t{where[k] != 0} << k;
    return mask;
#endif
}

// The leads that the lanes leave to a look: the parentheses and the coded leads other than the
// glyph lead.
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

// What the unit after each byte's unit says, as far as a marked glyph goes.
struct NextMarkers {
    Lane marked;  // 0xFF where the next unit's trail is a marked glyph's
    Lane bar;     // 0xFF where it is the "XW" glyph's
    Lane linked;  // 0xFF where it is a linked marked glyph's, with a pair rule through the trail here
};

template <std::size_t column>
[[gnu::always_inline]] inline void AddMarkerColumn(const Splats& c, Lane next_trail, Lane trail, NextMarkers& next) {
    const Lane marker = Equals(next_trail, Splat(c, table_build::kMarkers.trail[column]));
    next.marked |= marker;
    if constexpr (column == table_build::kBarColumn) {
        next.bar = marker;
    } else {
        next.linked |= marker & EqualsAny<kRuleTrailCompares<column>>(c, trail);
    }
}

template <std::size_t... column>
[[gnu::always_inline]] inline NextMarkers FindNextMarkers(const Splats& c, Lane next_trail, Lane trail,
                                                          std::index_sequence<column...>) {
    NextMarkers next{};
    (AddMarkerColumn<column>(c, next_trail, trail, next), ...);
    return next;
}

struct Merges {
    Lane glyphs;  // 0xFF at glyph units that take the marked glyph after them into one code
    Lane bar;     // 0xFF where that marked glyph is the "XW" glyph
    Lane plain;   // 0xFF before a marked glyph that surely keeps its own bytes
};

// The glyph units followed by a marked glyph that they take into one code (kLinkedRuleOffset,
// kBarMergeOffset), also where the marked glyph starts in the next block. And the units followed
// by a marked glyph that keeps its own bytes whatever the bytes before it: no pair rule, no line
// feed to skip, and not the trail of a triple rule's middle unit. `marked` are the lane's own
// marked glyphs. Reads p[2, kLaneLength + 3).
[[gnu::always_inline]] inline Merges MergedGlyphs(const Splats& c, const std::uint8_t* p, Lane glyph, Lane trail,
                                                  Lane marked) {
    NextMarkers next =
        FindNextMarkers(c, LoadLane(p + 3), trail, std::make_index_sequence<table_build::kMarkers.count>{});
    next.marked &= Equals(LoadLane(p + 2), Splat(c, kGlyphLead));
    const Lane triple_middles = EqualsAny<kTripleMiddleCompares>(c, trail);
    const Lane merged = glyph & next.marked & (next.linked | (next.bar & ~(marked | triple_middles)));
    const Lane other_rules = Equals(trail, Splat(c, kLineFeed)) | triple_middles;
    return {merged, next.bar, next.marked & ~(merged | other_rules)};
}

struct LaneMasks {
    std::uint32_t looks;
    std::uint32_t merges;
    std::uint32_t plain;
    std::uint32_t dropped;
    std::uint32_t copied;
};

// The code indexes of the units at p[0, kLaneLength), each read with the byte after it: copied
// units, dropped bytes and glyph units get theirs (table_build::UnitIndex); a glyph unit followed
// by a marked glyph that it takes into one code gets that code's. Reads up to p[kLaneLength + 2]. Returns the masks of the units that need a look
// (parentheses, units of the other coded leads and marked glyphs), of the merges, of the units
// before a marked glyph that keeps its own bytes and of the dropped bytes.
[[gnu::always_inline]] inline LaneMasks IndexLane(const Splats& c, const std::uint8_t* p, std::uint8_t* out) {
    static_assert(kCopyByteIndex == 0, "a copied byte's index is where no compare hits");
    static_assert(kFirstLeadByte == 0x80, "a lead byte is one with its top bit set");
    const Lane lead = LoadLane(p);
    const Lane trail = LoadLane(p + 1);
    Lane index = reinterpret_cast<Lane>(reinterpret_cast<SignedLane>(lead) < 0) & Splat(c, kCopyPairIndex);
    const Lane dropped = EqualsAny<kDroppedCompares>(c, lead);
    index = Select(dropped, Splat(c, kDroppedIndex), index);
    const Lane glyph = Equals(lead, Splat(c, kGlyphLead)) & Within(c, trail, kGlyphTrails.first, kGlyphTrails.last);
    index = Select(Equals(lead, Splat(c, kSpace)), Splat(c, kSpaceIndex), index);
    index = Select(glyph, trail, index);
    static_assert((kCopyByteIndex | 1) == kCopyPairIndex, "the two copy indexes differ in their lowest bit alone");
    const Lane copied = Equals(index | Splat(c, 1), Splat(c, kCopyPairIndex));
    Lane marked{};
    for (std::size_t column = 0; column < table_build::kMarkers.count; ++column) {
        marked |= Equals(trail, Splat(c, table_build::kMarkers.trail[column]));
    }
    marked &= glyph;
    const std::uint32_t looks = LaneMask(EqualsAny<kLookLeadCompares>(c, lead) | marked);
    const Merges merges = MergedGlyphs(c, p, glyph, trail, marked);
    const Lane offset = Select(merges.bar, Splat(c, kBarMergeOffset), Splat(c, kLinkedRuleOffset));
    index = Select(merges.glyphs, trail + offset, index);
    std::memcpy(out, &index, sizeof index);
    return {looks, LaneMask(merges.glyphs), LaneMask(merges.plain), LaneMask(dropped), LaneMask(copied)};
}

struct BlockMasks {
    BlockMask looks;    // units whose index needs a look
    BlockMask merges;   // glyph units that took the marked glyph after them into one code
    BlockMask plain;    // units before a marked glyph that keeps its own bytes
    BlockMask dropped;  // bytes without output
    BlockMask copied;   // units whose code merges their own bytes in
};

inline void AddLane(BlockMasks& masks, const LaneMasks& lane, std::size_t k) {
    masks.looks |= BlockMask{lane.looks} << k;
    masks.merges |= BlockMask{lane.merges} << k;
    masks.plain |= BlockMask{lane.plain} << k;
    masks.dropped |= BlockMask{lane.dropped} << k;
    masks.copied |= BlockMask{lane.copied} << k;
}

// A block's code indexes, one for each byte, and one past the block that the writes take for
// "no unit" (kDroppedIndex), so that they can take two units a turn.
inline constexpr std::size_t kIndexSlots = kBlockBytes + 1;

// The code index of the unit at each byte of the block at p, as IndexLane gives them. A merge's
// glyph unit gets the rule's index, also where its marked glyph starts in the next block, which
// then skips it. Reads up to p[kBlockBytes + 2].
[[gnu::always_inline]] inline BlockMasks IndexBlock(const std::uint8_t* p, std::uint8_t (&index)[kIndexSlots]) {
    BlockMasks masks{0, 0, 0, 0, 0};
    for (std::size_t k = 0; k < kBlockBytes; k += kLaneLength) {
        AddLane(masks, IndexLane(Splats(k), p + k, index + k), k);
    }
    masks.looks &= ~(masks.plain << 2);  // a marked glyph that keeps its own bytes needs no look
    return masks;
}

}  // namespace
}  // namespace qhzarn::detail
