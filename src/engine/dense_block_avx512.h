// The dense path of the AVX-512 build: the units of dense_block.h, settled the same way, but
// written eight at a time. The code indexes of a block's units are compressed into one register
// in their order; each eight of them gather their codes into one register, the bytes past each
// code's output are compressed away, and one store writes the eight outputs. Written over the
// AVX-512 backend's own vocabulary (simd/avx512.h).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "engine/dense_block.h"

namespace qhzarn::detail {
namespace {

using simd::Mask;

// The classes of the trail bytes of glyph units (0x20 to 0x7F), one byte each, looked up with a
// two-register permute: what the trail says about its own unit, and about the unit before it when
// it is the trail of the unit after.
inline constexpr std::uint8_t kMarkedTrailBit = 0x01;  // the trail of a marked glyph
inline constexpr std::uint8_t kTripleMiddleBit = 0x02;  // the trail of a triple rule's middle unit
// Of the glyph unit with this trail: a pair rule with the linked marked glyph of `column`. Of the
// unit after: it is the marked glyph of `column`.
constexpr std::uint8_t ColumnBit(std::size_t column) { return static_cast<std::uint8_t>(4 << column); }
static_assert(table_build::kMarkers.count <= 6, "the marker columns' bits fit in a byte");

inline constexpr std::uint8_t kAllColumnBits = [] {
    std::uint8_t bits = 0;
    for (std::size_t column = 0; column < table_build::kMarkers.count; ++column) bits |= ColumnBit(column);
    return bits;
}();
inline constexpr std::uint8_t kLinkedColumnBits =
    static_cast<std::uint8_t>(kAllColumnBits & ~ColumnBit(table_build::kBarColumn));

struct TrailClasses {
    alignas(simd::kRegisterBytes) std::uint8_t own[128];   // of the unit with this trail
    alignas(simd::kRegisterBytes) std::uint8_t next[128];  // of the unit before the one with this trail
};

inline constexpr TrailClasses kTrailClasses = [] {
    TrailClasses classes{};
    for (std::size_t column = 0; column < table_build::kMarkers.count; ++column) {
        const std::uint8_t trail = table_build::kMarkers.trail[column];
        classes.own[trail] |= kMarkedTrailBit;
        classes.next[trail] |= ColumnBit(column);
        if (column == table_build::kBarColumn) continue;
        for (std::size_t t = 0; t < 128; ++t) {
            if (HasPairRule(static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(t))) {
                classes.own[t] |= ColumnBit(column);
            }
        }
    }
    for (const TripleCode& triple : kTripleCodes) classes.own[triple.prefix[3]] |= kTripleMiddleBit;
    return classes;
}();
static_assert(kGlyphTrails.last < 128 && table_build::kMarkers.trail[table_build::kBarColumn] < 128,
              "glyph trails are looked up among 128 classes");

// The class of each byte of `trails` from `table` (128 bytes), 0 for bytes of 0x80 and above.
[[gnu::always_inline]] inline Vector ClassOf(Vector trails, const std::uint8_t (&table)[128]) {
    return Permute(~TopBits(trails), trails, Vector::LoadAligned(table), Vector::LoadAligned(table + 64));
}

// IndexBlock with its compares in mask registers and the trails' classes looked up: the same
// indexes (in a register) and the same masks. Reads up to p[kBlockBytes + 2].
[[gnu::always_inline]] inline BlockMasks IndexBlockInMasks(const std::uint8_t* p, Vector& index) {
    static_assert(kBlockBytes == simd::kRegisterBytes, "a block is one register");
    static_assert(kCopyByteIndex == 0, "a copied byte's index is where no compare hits");
    static_assert(kFirstLeadByte == 0x80, "a lead byte is one with its top bit set");
    const Splats c;
    const Vector lead = Vector::Load(p);
    const Vector trail = Vector::Load(p + 1);
    const Mask dropped = simd::AnyOf<kDroppedCompares>(c, lead);
    const Mask glyph = EqualMask(lead, c(kGlyphLead)) &
                       AtMost(trail + c(static_cast<std::uint8_t>(-kGlyphTrails.first)),
                              c(static_cast<std::uint8_t>(kGlyphTrails.last - kGlyphTrails.first)));
    index = ZeroUnless(TopBits(lead), c(kCopyPairIndex));
    index = Select(dropped, c(kDroppedIndex), index);
    index = Select(EqualMask(lead, c(kSpace)), c(kSpaceIndex), index);
    index = Select(glyph, trail, index);
    const Mask copied = AtMost(index, c(kCopyPairIndex));

    const Vector own = ClassOf(trail, kTrailClasses.own);
    const Vector next = ClassOf(Vector::Load(p + 3), kTrailClasses.next);
    const Mask marked = glyph & AnyCommonBit(own, c(kMarkedTrailBit));
    const Mask triple_middles = AnyCommonBit(own, c(kTripleMiddleBit));
    const Mask next_marked = AnyCommonBit(next, c(kAllColumnBits)) & EqualMask(Vector::Load(p + 2), c(kGlyphLead));
    const Mask next_bar = AnyCommonBit(next, c(ColumnBit(table_build::kBarColumn)));
    const Mask linked = AnyCommonBit(own & next, c(kLinkedColumnBits));
    const Mask merged = glyph & next_marked & (linked | (next_bar & ~(marked | triple_middles)));
    const Mask plain = next_marked & ~(merged | EqualMask(trail, c(kLineFeed)) | triple_middles);
    index = Select(merged, trail + Select(next_bar, c(kBarMergeOffset), c(kLinkedRuleOffset)), index);

    const BlockMask looks = Bits(simd::AnyOf<kLookLeadCompares>(c, lead) | marked);
    return {looks & ~(Bits(plain) << 2), Bits(merged), Bits(plain), Bits(dropped), Bits(copied)};
}

// A code's output has at most this many bytes: the code columns that a block's units read.
inline constexpr std::size_t kCodeColumnCount = [] {
    std::size_t longest = 0;
    for (const std::uint8_t length : kCodeColumns.length) longest = length > longest ? length : longest;
    return longest;
}();
static_assert(kCodeColumnCount <= kCodeBytes);

// A code without the unit's own bytes ends at its first zero byte, so that the bytes of its output
// are those that are not zero.
static_assert(
    [] {
        for (std::size_t index = 0; index < 256; ++index) {
            if (kCodeColumns.own_mask[index] != 0) continue;
            for (std::size_t k = 0; k < kCodeBytes; ++k) {
                const bool output = k < kCodeColumns.length[index];
                if (output != (((kCodeColumns.bytes[index] >> (8 * k)) & 0xFF) != 0)) return false;
            }
        }
        return true;
    }(),
    "a code's output must be the bytes before its first zero");

// The units whose own bytes are their output are the copied units: a copied byte writes its
// lead, a copied pair its lead and trail, and their codes hold no bytes of their own.
static_assert(kCopyByteIndex == 0 && kCopyPairIndex == 1);
static_assert(
    [] {
        for (std::size_t index = 0; index < 256; ++index) {
            const bool copied = index == kCopyByteIndex || index == kCopyPairIndex;
            const std::uint32_t own = index == kCopyByteIndex ? 0x00FF : index == kCopyPairIndex ? 0xFFFF : 0;
            if (kCodeColumns.own_mask[index] != own || (copied && kCodeColumns.bytes[index] != 0)) return false;
        }
        return true;
    }(),
    "only the copied units have own bytes, and no code bytes of their own");

// The codes by byte: column k holds byte k of the code of every index, in four registers' worth
// (indexes 0 to 63, 64 to 127, 128 to 191, 192 to 255), so that two-register permutes look up a
// byte of 64 units' codes at once.
struct CodeByteColumns {
    alignas(simd::kRegisterBytes) std::uint8_t column[kCodeColumnCount][256];
};

inline constexpr CodeByteColumns kCodeByteColumns = [] {
    CodeByteColumns columns{};
    for (std::size_t k = 0; k < kCodeColumnCount; ++k) {
        for (std::size_t index = 0; index < 256; ++index) {
            columns.column[k][index] = static_cast<std::uint8_t>(kCodeColumns.bytes[index] >> (8 * k));
        }
    }
    return columns;
}();

// Byte k of the codes at `indexes`.
[[gnu::always_inline]] inline Vector CodeByte(std::size_t k, Vector indexes, Mask upper) {
    const std::uint8_t* const column = kCodeByteColumns.column[k];
    const Vector lower_codes = Permute(indexes, Vector::LoadAligned(column), Vector::LoadAligned(column + 64));
    const Vector upper_codes = Permute(indexes, Vector::LoadAligned(column + 128), Vector::LoadAligned(column + 192));
    return Select(upper, upper_codes, lower_codes);
}

// Eight registers, each holding the codes of eight units, one 8-byte lane each, come out of the
// code bytes of 64 units (one register a byte) by interleaving bytes, then pairs, then fours,
// within 16-byte lanes. Unit u of the result is the unit at position kUnitsInTurn[u] of the
// registers interleaved, which the units are permuted into first, so that the result is in order.
inline constexpr std::size_t kCodeRegisters = kCodeBytes;
inline constexpr std::size_t kUnitsPerRegister = simd::kRegisterBytes / kCodeBytes;
static_assert(kCodeRegisters * kUnitsPerRegister == kBlockBytes);

struct alignas(simd::kRegisterBytes) UnitOrder {
    std::uint8_t unit[simd::kRegisterBytes];
};

// Position p of a byte register (16-byte lane l = p / 16, byte q = p % 16) ends up in result
// register q / 2, as its unit 2 l + q % 2.
inline constexpr UnitOrder kInterleavedOrder = [] {
    UnitOrder order{};
    for (std::size_t p = 0; p < simd::kRegisterBytes; ++p) {
        const std::size_t lane = p / 16;
        const std::size_t q = p % 16;
        order.unit[p] = static_cast<std::uint8_t>(kUnitsPerRegister * (q / 2) + 2 * lane + q % 2);
    }
    return order;
}();

// Interleaves the code bytes bytes[0, 8) of 64 units into the eight registers of their codes.
[[gnu::always_inline]] inline void InterleaveCodes(const Vector (&bytes)[kCodeBytes], Vector (&codes)[kCodeRegisters]) {
    Vector pairs[kCodeBytes];
    for (std::size_t k = 0; k < kCodeBytes; k += 2) {
        pairs[k] = InterleaveLow<1>(bytes[k], bytes[k + 1]);
        pairs[k + 1] = InterleaveHigh<1>(bytes[k], bytes[k + 1]);
    }
    Vector fours[kCodeBytes];
    for (std::size_t k = 0; k < kCodeBytes; k += 4) {
        for (std::size_t h = 0; h < 2; ++h) {
            fours[k + 2 * h] = InterleaveLow<2>(pairs[k + h], pairs[k + h + 2]);
            fours[k + 2 * h + 1] = InterleaveHigh<2>(pairs[k + h], pairs[k + h + 2]);
        }
    }
    for (std::size_t k = 0; k < kCodeRegisters / 2; ++k) {
        codes[2 * k] = InterleaveLow<4>(fours[k], fours[k + 4]);
        codes[2 * k + 1] = InterleaveHigh<4>(fours[k], fours[k + 4]);
    }
}

// Writes the units at the bits of `units` through the code indexes of the block at s (`index`,
// one for each byte), with no branch on their number. With kOwnBytes the copied units among them
// write their own bytes, none of which may be zero (a zero would read as no output).
template <bool kOwnBytes>
[[gnu::always_inline]] inline std::uint8_t* WriteInterleaved(const std::uint8_t* s, Vector index, BlockMask units,
                                                             std::uint8_t* d) {
    static_assert(kBlockBytes == simd::kRegisterBytes, "a block is one register");
    const Splats c;
    const Mask unit_mask(units);
    // The units' indexes in order, then kDroppedIndex, which writes nothing.
    const Vector in_order = Compress(unit_mask, index, c(kDroppedIndex));
    const Vector indexes = Permute(Mask(~std::uint64_t{0}), Vector::LoadAligned(kInterleavedOrder.unit), in_order);
    const Mask upper = TopBits(indexes);
    Vector bytes[kCodeBytes]{};
    for (std::size_t k = 0; k < kCodeColumnCount; ++k) bytes[k] = CodeByte(k, indexes, upper);
    if constexpr (kOwnBytes) {
        const Vector order = Vector::LoadAligned(kInterleavedOrder.unit);
        const Vector leads = Permute(Mask(~std::uint64_t{0}), order, Compress(unit_mask, Vector::Load(s)));
        const Vector trails = Permute(Mask(~std::uint64_t{0}), order, Compress(unit_mask, Vector::Load(s + 1)));
        bytes[0] = Select(AtMost(indexes, c(kCopyPairIndex)), leads, bytes[0]);
        bytes[1] = Select(EqualMask(indexes, c(kCopyPairIndex)), trails, bytes[1]);
    }
    Vector codes[kCodeRegisters];
    InterleaveCodes(bytes, codes);
    for (const Vector& eight : codes) {
        const Mask output = AnyCommonBit(eight, eight);
        Compress(output, eight).Store(d);
        d += std::popcount(Bits(output));
    }
    return d;
}

// The units at the bits of `units` whose own bytes, one or two, hold a zero byte.
[[gnu::always_inline]] inline BlockMask ZeroOwnBytes(const std::uint8_t* s, BlockMask units) {
    const Vector zero{};
    return Bits(EqualMask(Vector::Load(s), zero) | EqualMask(Vector::Load(s + 1), zero)) & units;
}

// Writes the units at the bits of `units`, of which those at the bits of `copied` write their
// own bytes: interleaved, unless an own byte is zero.
[[gnu::always_inline]] inline std::uint8_t* WriteDenseUnits(const std::uint8_t* s, Vector index, BlockMask units,
                                                            BlockMask copied, std::uint8_t* d) {
    if ((copied & units) == 0) return WriteInterleaved<false>(s, index, units, d);
    if (ZeroOwnBytes(s, copied & units) == 0) return WriteInterleaved<true>(s, index, units, d);
    std::uint8_t indexes[kBlockBytes];
    index.Store(indexes);
    return WriteIndexed(s, indexes, units, d);
}

// ConvertDenseBlock over IndexBlockInMasks and WriteDenseUnits. A block whose units need no look
// keeps its indexes in a register.
[[gnu::always_inline]] inline std::uint8_t* ConvertDenseBlockInterleaved(Run& run, std::size_t o, BlockMask starts,
                                                                         BlockMask& merged_next, std::uint8_t* d) {
    const std::uint8_t* const s = run.src + o;
    Vector index;
    const BlockMasks found = IndexBlockInMasks(s, index);
    const BlockMask merges = found.merges & starts;
    merged_next = merges >> (kBlockBytes - 2);
    starts &= ~(found.dropped | merges << 2);
    BlockMask looks = found.looks & starts;
    if (looks == 0) return WriteDenseUnits(s, index, starts, found.copied, d);
    std::uint8_t indexes[kIndexSlots];
    index.Store(indexes);
    const BlockMask settled = starts & ~looks;
    BlockMask steps = 0;
    while (looks != 0) {
        const std::size_t unit = LowestBit(looks);
        looks &= looks - 1;
        steps |= SettleIndex(run, o, unit, starts, settled, indexes);
    }
    index = Vector::Load(indexes);
    while (steps != 0) {
        const std::size_t unit = LowestBit(steps);
        steps &= steps - 1;
        d = WriteDenseUnits(s, index, starts & LowBits(unit), found.copied, d);
        starts &= ~LowBits(unit + 1);
        d = MergedUnit(run, o + unit, CodeOf(ReadUnit(s + unit)), d);
    }
    return WriteDenseUnits(s, index, starts, found.copied, d);
}

}  // namespace
}  // namespace qhzarn::detail
