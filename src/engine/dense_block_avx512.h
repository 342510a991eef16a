// The dense path of the AVX-512 build: the units of dense_block.h, settled the same way and handed
// to the looks and the full step alike, but found and written a block at a time. Compares into
// mask registers and byte permutes give every unit's code index (IndexBlockInMasks), the triple
// rule is merged in the indexes without a look (MergeTriples), and the block's units are written
// at once (WriteInterleaved): their indexes compressed into one register in their order, their
// codes looked up a byte of every unit at a time, interleaved into eight registers of eight codes,
// and each register compressed to its output bytes and stored. Written over the AVX-512
// backend's own vocabulary (simd/avx512.h).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "engine/dense_block.h"

namespace qhzarn::detail {
namespace {

using simd::AnyCommonBit;
using simd::AtMost;
using simd::Bits;
using simd::BytesFrom;
using simd::Compress;
using simd::EqualMask;
using simd::InterleaveHigh;
using simd::InterleaveLow;
using simd::LoadAligned;
using simd::Mask;
using simd::Permute;
using simd::TopBits;
using simd::ZeroUnless;

// The bytes of a block from p + k on, a register's worth, for the few k that the dense path reads.
// In the run's zero-padded tail, which was copied just before, they are the registers at p and
// p + 64 moved down by a permute: each load from the copy waits for its stores to reach the cache,
// and two loads wait less than six (64-byte glyph-dense calls took 6 % longer than the AVX2
// build's with the six, 20 % less with the two). The tail holds more than two registers after a
// block.
template <bool kInTail>
class BlockBytes {
public:
    [[gnu::always_inline]] explicit BlockBytes(const std::uint8_t* p)
        : p_(p), at_(Load(p)), after_(kInTail ? Load(p + simd::kRegisterBytes) : Vector{}) {}

    [[gnu::always_inline]] Vector From(std::uint8_t k) const {
        if (k == 0) return at_;
        if constexpr (kInTail) return BytesFrom(at_, after_, k);
        return Load(p_ + k);
    }

private:
    const std::uint8_t* p_;
    Vector at_;
    Vector after_;
};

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
    return Permute(~TopBits(trails), trails, LoadAligned(table), LoadAligned(table + 64));
}

// IndexBlock with its compares in mask registers and the trails' classes looked up: the same
// indexes (in a register) and the same masks. Reads the block's bytes from p + 3 at most on.
template <bool kInTail>
[[gnu::always_inline]] inline BlockMasks IndexBlockInMasks(const BlockBytes<kInTail>& bytes, Vector& index) {
    static_assert(kBlockBytes == simd::kRegisterBytes, "a block is one register");
    static_assert(kCopyByteIndex == 0, "a copied byte's index is where no compare hits");
    static_assert(kFirstLeadByte == 0x80, "a lead byte is one with its top bit set");
    const Splats c;
    const Vector lead = bytes.From(0);
    const Vector trail = bytes.From(1);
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
    const Vector next = ClassOf(bytes.From(3), kTrailClasses.next);
    const Mask marked = glyph & AnyCommonBit(own, c(kMarkedTrailBit));
    const Mask triple_middles = AnyCommonBit(own, c(kTripleMiddleBit));
    const Mask next_marked = AnyCommonBit(next, c(kAllColumnBits)) & EqualMask(bytes.From(2), c(kGlyphLead));
    const Mask next_bar = AnyCommonBit(next, c(ColumnBit(table_build::kBarColumn)));
    const Mask linked = AnyCommonBit(own & next, c(kLinkedColumnBits));
    const Mask merged = glyph & next_marked & (linked | (next_bar & ~(marked | triple_middles)));
    const Mask plain = next_marked & ~(merged | EqualMask(trail, c(kLineFeed)) | triple_middles);
    index = Select(merged, trail + Select(next_bar, c(kBarMergeOffset), c(kLinkedRuleOffset)), index);

    const BlockMask looks = Bits(simd::AnyOf<kLookLeadCompares>(c, lead) | marked);
    return {looks & ~(Bits(plain) << 2), Bits(merged), Bits(plain), Bits(dropped), Bits(copied)};
}

// The triple rule's first glyph units in the block: where the rule's six bytes start (its two
// glyph units, then its marked glyph).
template <std::size_t row, bool kInTail>
[[gnu::always_inline]] inline Mask TripleStarts(const Splats& c, const BlockBytes<kInTail>& bytes) {
    const TripleCode& triple = kTripleCodes[row];
    static_assert(!HasPairRule(table_build::kBarColumn, kTripleCodes[row].prefix[3]),
                  "a triple rule's marked glyph has no pair rule with the glyph before it");
    constexpr std::uint8_t kMarkerAt = std::size(triple.prefix);
    Mask starts = EqualMask(bytes.From(kMarkerAt), c(kGlyphLead)) &
                  EqualMask(bytes.From(kMarkerAt + 1), c(triple.marker_trail));
    for (std::uint8_t k = 0; k < kMarkerAt; ++k) starts &= EqualMask(bytes.From(k), c(triple.prefix[k]));
    return starts;
}

// A triple rule's marked glyph needs no look where the rule is merged in the indexes as
// MergeTripleIndexes merges it: its glyph units are units of this block and enough `settled`
// units follow it. Its first glyph unit takes the rule's output, and the other two units are
// taken out of `starts`, which writes what index kDroppedIndex does. Returns the looks left.
template <std::size_t row, bool kInTail>
[[gnu::always_inline]] inline BlockMask MergeTriples(const Splats& c, const BlockBytes<kInTail>& bytes, BlockMask looks,
                                                     BlockMask settled, BlockMask& starts, Vector& index) {
    constexpr std::size_t kMarkerAt = std::size(kTripleCodes[row].prefix);  // its two glyph units' bytes
    constexpr std::size_t kMiddleAt = kMarkerAt / 2;
    BlockMask firsts = Bits(TripleStarts<row>(c, bytes)) & starts & (looks >> kMarkerAt);
    BlockMask merged = 0;
    while (firsts != 0) {
        const std::size_t first = LowestBit(firsts);
        firsts &= firsts - 1;
        if (CountBits(settled & ~LowBits(first + kMarkerAt + 1)) >= kUnitsOverTripleZeros) merged |= Bit(first);
    }
    index = Select(Mask{merged}, c(TripleIndex(row)), index);
    starts &= ~(merged << kMiddleAt | merged << kMarkerAt);
    return looks & ~(merged << kMarkerAt);
}

template <bool kInTail, std::size_t... row>
[[gnu::always_inline]] inline BlockMask MergeTriples(const BlockBytes<kInTail>& bytes, BlockMask looks, BlockMask settled,
                                                     BlockMask& starts, Vector& index, std::index_sequence<row...>) {
    const Splats c;
    ((looks = MergeTriples<row>(c, bytes, looks, settled, starts, index)), ...);
    return looks;
}

// A code's output has at most this many bytes: the code columns that a block's units read.
inline constexpr std::size_t kCodeColumnCount = [] {
    std::size_t longest = 0;
    for (const std::uint8_t length : kCodeColumns.length) longest = length > longest ? length : longest;
    return longest;
}();
static_assert(kCodeColumnCount <= kCodeBytes);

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

// A table of one byte for each code index, in four registers' worth (indexes 0 to 63, 64 to 127,
// 128 to 191, 192 to 255), so that two-register permutes look up the bytes of 64 units at once.
struct alignas(simd::kRegisterBytes) CodeTable {
    std::uint8_t of[256];
};

// The byte of `table` for each of `indexes`; `upper` has the indexes of 128 and above.
[[gnu::always_inline]] inline Vector LookUp(const CodeTable& table, Vector indexes, Mask upper) {
    const std::uint8_t* const of = table.of;
    const Vector lower_half = Permute(indexes, LoadAligned(of), LoadAligned(of + 64));
    const Vector upper_half = Permute(indexes, LoadAligned(of + 128), LoadAligned(of + 192));
    return Select(upper, upper_half, lower_half);
}

// The codes by byte: column k holds byte k of every code.
inline constexpr auto kCodeByteColumns = [] {
    std::array<CodeTable, kCodeColumnCount> columns{};
    for (std::size_t k = 0; k < kCodeColumnCount; ++k) {
        for (std::size_t index = 0; index < 256; ++index) {
            columns[k].of[index] = static_cast<std::uint8_t>(kCodeColumns.bytes[index] >> (8 * k));
        }
    }
    return columns;
}();

// The bits of a code's output in its 8-byte lane: one for each byte it writes.
inline constexpr CodeTable kOutputBits = [] {
    CodeTable bits{};
    for (std::size_t index = 0; index < 256; ++index) {
        bits.of[index] = static_cast<std::uint8_t>((1u << kCodeColumns.length[index]) - 1);
    }
    return bits;
}();

// Eight registers, each holding the codes of eight units, one 8-byte lane each, come out of the
// code bytes of 64 units (one register a byte) by interleaving bytes, then pairs, then fours,
// within 16-byte lanes. The unit at position p of the registers interleaved ends up as unit
// kInterleavedOrder.unit[p] of the result, so the units are permuted to those positions first.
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
// write their own bytes.
template <bool kOwnBytes, bool kInTail>
[[gnu::always_inline]] inline std::uint8_t* WriteInterleaved(const BlockBytes<kInTail>& block, Vector index,
                                                             BlockMask units, std::uint8_t* d) {
    static_assert(kBlockBytes == simd::kRegisterBytes, "a block is one register");
    const Splats c;
    const Mask unit_mask = units;
    // The units' indexes in order, then kDroppedIndex, which writes nothing.
    const Vector in_order = Compress(unit_mask, index, c(kDroppedIndex));
    // Lane k of this register's 8-byte lanes is the output mask of the codes register k.
    std::uint64_t output[kCodeRegisters];
    Store(LookUp(kOutputBits, in_order, TopBits(in_order)), reinterpret_cast<std::uint8_t*>(output));
    const Vector indexes = Permute(LoadAligned(kInterleavedOrder.unit), in_order);
    const Mask upper = TopBits(indexes);
    Vector bytes[kCodeBytes]{};
    for (std::size_t k = 0; k < kCodeColumnCount; ++k) bytes[k] = LookUp(kCodeByteColumns[k], indexes, upper);
    if constexpr (kOwnBytes) {
        const Vector order = LoadAligned(kInterleavedOrder.unit);
        const Vector leads = Permute(order, Compress(unit_mask, block.From(0)));
        const Vector trails = Permute(order, Compress(unit_mask, block.From(1)));
        bytes[0] = Select(AtMost(indexes, c(kCopyPairIndex)), leads, bytes[0]);
        bytes[1] = Select(EqualMask(indexes, c(kCopyPairIndex)), trails, bytes[1]);
    }
    Vector codes[kCodeRegisters];
    InterleaveCodes(bytes, codes);
    for (std::size_t k = 0; k < kCodeRegisters; ++k) {
        Store(Compress(Mask{output[k]}, codes[k]), d);
        d += std::popcount(output[k]);
    }
    return d;
}

// Writes the units at the bits of `units`, of which those at the bits of `copied` write their
// own bytes.
template <bool kInTail>
[[gnu::always_inline]] inline std::uint8_t* WriteDenseUnits(const BlockBytes<kInTail>& block, Vector index,
                                                            BlockMask units, BlockMask copied, std::uint8_t* d) {
    return (copied & units) == 0 ? WriteInterleaved<false>(block, index, units, d)
                                 : WriteInterleaved<true>(block, index, units, d);
}

// The looks left after the merges in the registers, settled as dense_block.h settles them, in the
// block's indexes; the units before each unit that takes the full step are written ahead of it.
// Returns the cursor; `starts` keeps the units after the last full step.
template <bool kInTail>
[[gnu::always_inline]] inline std::uint8_t* SettleLooks(Run& run, std::size_t o, const BlockBytes<kInTail>& block,
                                                        BlockMask looks, BlockMask settled, BlockMask copied,
                                                        BlockMask& starts, Vector& index, std::uint8_t* d) {
    std::uint8_t indexes[kIndexSlots];
    Store(index, indexes);
    BlockMask steps = 0;
    while (looks != 0) {
        const std::size_t unit = LowestBit(looks);
        looks &= looks - 1;
        steps |= SettleIndex(run, o, unit, starts, settled, indexes);
    }
    index = Load(indexes);
    while (steps != 0) {
        const std::size_t unit = LowestBit(steps);
        steps &= steps - 1;
        d = WriteDenseUnits(block, index, starts & LowBits(unit), copied, d);
        starts &= ~LowBits(unit + 1);
        d = MergedUnit(run, o + unit, CodeOf(ReadUnit(run.src + o + unit)), d);
    }
    return d;
}

// ConvertDenseBlock over IndexBlockInMasks and WriteDenseUnits. A block whose units need no look
// keeps its indexes in a register.
template <bool kInTail>
[[gnu::always_inline]] inline std::uint8_t* ConvertDenseBlockInterleaved(Run& run, std::size_t o, BlockMask starts,
                                                                         BlockMask& merged_next, std::uint8_t* d) {
    Vector index;
    const BlockBytes<kInTail> block(run.src + o);
    const BlockMasks found = IndexBlockInMasks(block, index);
    const BlockMask merges = found.merges & starts;
    merged_next = merges >> (kBlockBytes - 2);
    starts &= ~(found.dropped | merges << 2);
    BlockMask looks = found.looks & starts;
    if (looks != 0) {
        const BlockMask settled = starts & ~looks;
        looks = MergeTriples(block, looks, settled, starts, index, std::make_index_sequence<kTripleCodes.size()>{});
        if (looks != 0) d = SettleLooks(run, o, block, looks, settled, found.copied, starts, index, d);
    }
    return WriteDenseUnits(block, index, starts, found.copied, d);
}

}  // namespace
}  // namespace qhzarn::detail
