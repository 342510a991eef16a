// The conversion pass: fixed mappings, glyph lookups and the contextual merging of marked glyphs.
//
// The source is taken a block at a time (64 bytes, 32 on 32-bit targets: simd/block_mask.h); the parity of
// runs of high bytes tells where its units start. A block of mostly copied units has its special
// units found with a few vector compares; the bytes between them are copied unchanged, a block's
// length at a time, and each special unit is converted through its code in unit_codes.h. Any
// other block gets the code index of every unit from block_index.h and writes each unit through
// it; the units whose code depends on their neighbours get a look first. Stores are made 8 bytes
// to a block wide, which scribbles past the cursor; later output replaces the scribble. The last
// few blocks are taken from a zero-padded copy so that no byte past the run is read.
//
// Included once for each instruction set the pass is built for (pass_baseline.cpp, pass_avx2.cpp);
// everything here has internal linkage, so the builds never share a function.
#pragma once

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/block_index.h"
#include "engine/byte_classes.h"
#include "engine/pass.h"
#include "engine/simd/block.h"
#include "engine/unit_codes.h"

namespace qhzarn::detail {
namespace {

using simd::Block;
using simd::CopyBlock;
using simd::CountBits;
using simd::LowestBitOrEnd;

constexpr std::size_t kCodeBytes = 8;

// How far past a block's first byte ConvertBlock reads: a unit at its last byte takes the byte
// after the block, and the copy after that unit reads a block's length from there.
constexpr std::size_t kBlockReach = kBlockBytes + 1 + kBlockBytes;

static_assert(kScribbleBytes >= kBlockBytes && kScribbleBytes >= kCodeBytes);

// One run's source, its lookbehind and the start of its output, where back-steps stop.
struct Run {
    const std::uint8_t* src;
    Lookbehind before;
    std::uint8_t* base;
    std::size_t zeros_end;

    // The raw source byte k places before position p (k <= 4); 0x00 before the text starts.
    std::uint8_t ByteBefore(std::size_t p, std::size_t k) const {
        return p >= k ? src[p - k] : before.bytes[kLookbehindBytes - k + p];
    }
};

// The bytes of a block that are the second byte of a two-byte unit, given its high-byte mask
// and whether byte 0 is the second byte of a unit that began in the block before (after_lead,
// 0 or 1). A second byte is one preceded by an odd number of consecutive high bytes counted
// from a unit start. Every run of high bytes starts a unit, except a run at byte 0 after a
// lead, which started one byte earlier. Within a run starting at an even position the odd
// positions are second bytes, and the byte after an odd-length run is one; the other way round
// for runs starting at odd positions.
constexpr BlockMask SecondBytes(BlockMask high, BlockMask after_lead) {
    constexpr BlockMask kEvenBits = ~BlockMask{0} / 3;  // 0x55...
    constexpr BlockMask kOddBits = ~kEvenBits;
    const BlockMask even_starts = high & ~(high << 1) & kEvenBits & ~after_lead;
    // Adding a run's first bit clears the run when it carries through it.
    const BlockMask even_runs = high & ~(high + even_starts);
    const BlockMask odd_runs = high ^ even_runs;
    return ((even_runs << 1) & kOddBits) | ((odd_runs << 1) & kEvenBits) | after_lead;
}

// What a block leaves to the next: bit 0 is set when the next block's byte 0 is the second byte
// of a unit that started in this block and was converted with it, bit 1 when the next block's
// first unit is a marked glyph whose pair rule this block merged into its last glyph unit. The
// carry is the byte at which the next block's units start.
using BlockCarry = BlockMask;

// The bit of the next block's first unit when the block before merged it, else 0.
constexpr BlockMask MergedByBlockBefore(BlockCarry carry) { return (carry >> 1) << (carry & 1); }

std::uint8_t* StepBack(const Run& run, std::uint8_t* cursor, std::size_t back) {
    const auto written = static_cast<std::size_t>(cursor - run.base);
    return run.base + (written > back ? written - back : 0);
}

[[gnu::always_inline]] inline std::uint32_t ReadUnit(const std::uint8_t* s) {
    static_assert(std::endian::native == std::endian::little, "a unit is read as a little-endian word");
    std::uint16_t unit;
    std::memcpy(&unit, s, sizeof unit);
    return unit;
}

[[gnu::always_inline]] inline std::uint64_t Word(const std::uint8_t (&bytes)[kCodeBytes]) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// The source bytes of the unit read as the little-endian word `unit`: two from a lead byte on.
[[gnu::always_inline]] inline std::size_t UnitSpan(std::uint32_t unit) {
    static_assert(kFirstLeadByte == 0x80, "a lead byte is one with its top bit set");
    return 1 + ((unit >> 7) & 1);
}

// Writes a unit's code, with the unit's own bytes (read as a little-endian word) where the code
// copies them.
[[gnu::always_inline]] inline std::uint8_t* WriteUnit(std::uint8_t* d, const UnitCode& code, std::uint32_t own) {
    const std::uint64_t bytes = Word(code.bytes) | (own & code.own_mask);
    std::memcpy(d, &bytes, kCodeBytes);
    return d + code.length;
}

// The four raw bytes before position p as a little-endian word: byte p-1 is the high byte.
[[gnu::always_inline]] inline std::uint32_t FourBefore(const Run& run, std::size_t p) {
    std::uint32_t bytes;
    if (p >= kLookbehindBytes) {
        std::memcpy(&bytes, run.src + p - kLookbehindBytes, sizeof bytes);
        return bytes;
    }
    std::uint8_t joined[2 * kLookbehindBytes];
    std::memcpy(joined, run.before.bytes, kLookbehindBytes);
    std::memcpy(joined + kLookbehindBytes, run.src, p);
    std::memcpy(&bytes, joined + p, sizeof bytes);
    return bytes;
}

// The bytes of a line break just before a marked glyph, in the four raw bytes before it (byte
// p-1 the high one): 2 for CR LF, 1 for LF alone, else 0.
[[gnu::always_inline]] inline unsigned LineBreakBefore(std::uint32_t before) {
    const std::uint32_t last = before >> 24;
    const std::uint32_t second_last = (before >> 16) & 0xFF;
    return (last == kLineFeed) + (last == kLineFeed && second_last == kCarriageReturn);
}

// The bytes a marked glyph's pair rule skips before its key: "XN" and "XG" (linked) skip one
// line break before them.
[[gnu::always_inline]] inline unsigned SkippedBytes(std::uint32_t before, bool linked) {
    return linked ? LineBreakBefore(before) : 0;
}

// The glyph unit before a marked glyph as its pair rule's key reads it, lead in the low byte,
// after `skip` bytes.
[[gnu::always_inline]] inline std::uint32_t PairKey(std::uint32_t before, unsigned skip) {
    return (before << (8 * skip)) >> 16;
}

// Whether the four raw bytes before a marked glyph and the glyph's trail make the triple rule.
[[gnu::always_inline]] inline bool MatchesTriple(const TripleCode& triple, std::uint32_t before,
                                                 const UnitCode& marker) {
    std::uint32_t prefix;
    std::memcpy(&prefix, triple.prefix, sizeof prefix);
    return before == prefix && marker.bytes[1] == triple.marker_trail;
}

// A marked glyph at p: with a rule, the cursor steps back over the output of the glyph or glyphs
// before it and the rule's output is written from there; without one the glyph's own bytes are
// written. "XN" and "XG" take the pair rule of the two bytes before the glyph, or before the
// CR LF or LF just ahead of it; "XW" takes the pair rule of the two bytes before it, else the
// triple rule of the four. A triple rule's code ends in two zeros, which clear the bytes its
// back-step leaves behind. Selects rather than branches: which case applies is not predictable.
[[gnu::always_inline]] inline std::uint8_t* MergeMarker(Run& run, std::size_t p, const UnitCode& code,
                                                        std::uint8_t* d) {
    const std::uint32_t before = FourBefore(run, p);
    const bool linked = code.kind == UnitKind::kLinkedMarker;
    const std::uint32_t key = PairKey(before, SkippedBytes(before, linked));

    // Both candidates are read at once and the result selected, which keeps the chain that the
    // cursor waits on short.
    const RuleCode& pair = kPairCodes[code.marker][key >> 8];
    const bool use_pair = (key & 0xFF) == kGlyphLead && pair.length != 0;
    std::uint64_t bytes = use_pair ? Word(pair.bytes) : Word(code.bytes);
    std::size_t length = use_pair ? pair.length : code.length;
    std::size_t back = use_pair ? pair.back : 0;
    bool use_triple = false;
    for (const TripleCode& triple : kTripleCodes) {
        const bool match = !linked && !use_pair && MatchesTriple(triple, before, code);
        bytes = match ? Word(triple.rule.bytes) : bytes;
        length = match ? triple.rule.length : length;
        back = match ? triple.rule.back : back;
        use_triple = use_triple || match;
    }
    d = StepBack(run, d, back);
    std::memcpy(d, &bytes, sizeof bytes);
    d += length;
    const std::size_t triple_zeros_end = static_cast<std::size_t>(d - run.base) + kTripleStaleBytes;
    run.zeros_end = use_triple ? triple_zeros_end : run.zeros_end;
    return d;
}
static_assert(
    [] {
        for (const TripleCode& triple : kTripleCodes) {
            if (triple.rule.length + kTripleStaleBytes > kCodeBytes) return false;
        }
        return true;
    }(),
    "a triple rule's code must end in the zeros that clear the stale bytes");

// Whether a unit's code is written as it stands rather than merged or followed by a zero. The
// parentheses that reach the unit-by-unit writes are spaced: those after 0x00 or 0xBE are
// copied with the bytes around them (CopiedParens) or get the copy index (SettleIndex).
constexpr bool IsWritten(UnitKind kind) { return kind == UnitKind::kWrite || kind == UnitKind::kParen; }

// A line break of the 0xAA row: 0A, and the 00 after it at the cursor.
[[gnu::noinline]] std::uint8_t* LineBreakUnit(Run& run, const UnitCode& code, std::uint8_t* d) {
    d = WriteUnit(d, code, 0);
    run.zeros_end = static_cast<std::size_t>(d - run.base) + 1;
    return d;
}

// A unit that is not written as it stands: a marked glyph, merged, or a line break.
[[gnu::always_inline]] inline std::uint8_t* MergedUnit(Run& run, std::size_t p, const UnitCode& code, std::uint8_t* d) {
    if (code.kind == UnitKind::kLineBreak) return LineBreakUnit(run, code, d);
    return MergeMarker(run, p, code, d);
}

// Copies n unchanged bytes (n <= kBlockBytes) as one copy of a block's length, which needs no
// branch on n.
[[gnu::always_inline]] inline std::uint8_t* CopyPlain(std::uint8_t* d, const std::uint8_t* s, std::size_t n) {
    CopyBlock(d, s);
    return d + n;
}

// A block with fewer units other than glyph units than this, three in eight of its bytes, is
// converted unit by unit.
constexpr int kDenseCopiedUnits = static_cast<int>(kBlockBytes * 3 / 8);

constexpr BlockMask Bit(std::size_t k) { return BlockMask{1} << k; }

// The bits below n, for n from 0 to kBlockBytes: below a unit's position, or through it.
constexpr BlockMask LowBits(std::size_t n) { return n >= kBlockBytes ? ~BlockMask{0} : (BlockMask{1} << n) - 1; }

// LowBits(end) without a branch, for the end of the units that a block converts: in a run's
// last block that is whatever is left of the run, and a branch on it mispredicts in short calls.
// (Written so for the units' positions too, it made the block loop 1 % slower.)
constexpr BlockMask BitsBeforeEnd(std::size_t end) {
    return ((BlockMask{1} << (end % kBlockBytes)) - 1) | (BlockMask{0} - static_cast<BlockMask>(end / kBlockBytes));
}

// The code index of the unit read as the little-endian word `unit`, and its code. The key is
// the word with its bytes swapped, lead first.
[[gnu::always_inline]] inline std::uint8_t IndexOf(std::uint32_t unit) {
    static_assert(table_build::UnitKey(0x12, 0x34) == 0x1234, "a unit's key is its lead and trail in that order");
    return kUnits.index[__builtin_bswap16(static_cast<std::uint16_t>(unit))];
}

[[gnu::always_inline]] inline const UnitCode& CodeOf(std::uint32_t unit) { return kUnits.codes[IndexOf(unit)]; }

// The position of the lowest set bit of a mask that is not 0.
[[gnu::always_inline]] inline std::size_t LowestBit(BlockMask m) { return LowestBitOrEnd(m) & (kBlockBytes - 1); }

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

// Units of a block after a triple rule's marked glyph, each writing at least a byte, that make
// sure the rule's two zeros are written over: the full step records them in zeros_end, the
// merge in the indexes does not. The cursor falls at most two bytes below its highest point, so
// eight such units leave it past the zeros and past any zeros recorded before for good.
constexpr int kUnitsOverTripleZeros = 8;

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

// Settles the index of a unit that the lanes flagged for a look. Returns the bit of k when the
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
// nonzero when the last glyph unit took the rule of a marked glyph that starts in the next block.
[[gnu::always_inline]] inline std::uint8_t* ConvertEachUnit(Run& run, std::size_t o, BlockMask starts,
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

// The units of the block at s that are merged rather than written (!IsWritten): marked glyphs
// and line breaks, found by compares of their leads and trails. `glyph_leads` are the block's
// bytes 0xBE. Reads s[1, kBlockBytes + 1).
[[gnu::always_inline]] inline BlockMask MergedUnits(const std::uint8_t* s, const Block& block, BlockMask glyph_leads) {
    const Block trails = Block::Load(s + 1);
    return (glyph_leads & trails.BytesAmong<kMarkerTrailCompares>()) |
           (block.BytesEqualTo(kLineBreakLead) & trails.BytesAmong<kLineBreakTrailCompares>());
}

static_assert(
    [] {
        using table_build::IsIn;
        for (unsigned l = 0; l < 256; ++l) {
            const auto lead = static_cast<std::uint8_t>(l);
            // The other leads have one code for every trail.
            const unsigned trails = table_build::IsCodedLead(lead) ? 256 : 1;
            for (unsigned t = 0; t < trails; ++t) {
                const auto trail = static_cast<std::uint8_t>(t);
                const bool compared =
                    (lead == kGlyphLead && IsIn(trail, kMarkerTrails.data(), kMarkerTrails.size())) ||
                    (lead == kLineBreakLead && IsIn(trail, kLineBreakTrails.data(), kLineBreakTrails.size()));
                const UnitCode& code = kUnits.codes[kUnits.index[table_build::UnitKey(lead, trail)]];
                if (compared == IsWritten(code.kind)) return false;
            }
        }
        return true;
    }(),
    "MergedUnits must find exactly the units that are not written as they stand");

// Copies the bytes between the special units of `units`, a block's length at a time, and
// converts each special unit through its code; those at the bits of `merged` are merged. For
// blocks with few special units. Both the mask and a unit's span are known without the unit's
// code, so neither the branch on a merged unit nor the next copy waits for the code to be read.
// Returns the cursor; `at` ends as the first byte after the last unit.
[[gnu::always_inline]] inline std::uint8_t* ConvertSpecialUnits(Run& run, std::size_t o, BlockMask units,
                                                                BlockMask merged, std::size_t end, std::size_t& at,
                                                                std::uint8_t* d) {
    const std::uint8_t* const s = run.src + o;
    while (units != 0) {
        const std::size_t unit = LowestBit(units);
        units &= units - 1;
        d = CopyPlain(d, s + at, unit - at);
        const std::uint32_t own = ReadUnit(s + unit);
        const UnitCode& code = CodeOf(own);
        d = (merged & Bit(unit)) == 0 ? WriteUnit(d, code, own) : MergedUnit(run, o + unit, code, d);
        at = unit + UnitSpan(own);
    }
    return CopyPlain(d, s + at, end - at + (at > end));  // at is end + 1 after a unit that ends past the block
}

// Copies s[at, end) up to the first run of the dropped bytes at the bits of `dropped` (the CR LF
// of a line break), then moves `at` past the run and takes the run out of `dropped`. With no run
// left it copies up to end, where `at` then stands. `past_end` has the bits from end on.
[[gnu::always_inline]] inline std::uint8_t* CopyUpToDropped(const std::uint8_t* s, BlockMask& dropped,
                                                            BlockMask past_end, std::size_t& at, std::uint8_t* d) {
    d = CopyPlain(d, s + at, LowestBitOrEnd(dropped | past_end) - at);
    const BlockMask kept_after = ~(dropped | (dropped - 1));  // 0 when no run is left, or it ends the block
    at = LowestBitOrEnd(kept_after | past_end);
    dropped &= ~(kept_after ^ (kept_after - 1));  // the bits up to the run's end
    return d;
}

// Copies s[0, end) without the dropped bytes at the bits of `dropped`. Most blocks of text hold
// one line break or none, at random, and a loop run once or not at all mispredicts its end: the
// first run is skipped before the loop, which is then seldom entered.
[[gnu::always_inline]] inline std::uint8_t* CopyWithoutDropped(const std::uint8_t* s, BlockMask dropped,
                                                               std::size_t end, std::uint8_t* d) {
    const BlockMask past_end = ~BitsBeforeEnd(end);
    std::size_t at = 0;
    d = CopyUpToDropped(s, dropped, past_end, at, d);
    while (dropped != 0) d = CopyUpToDropped(s, dropped, past_end, at, d);
    return CopyPlain(d, s + at, end - at);
}

// The parentheses `parens` of the block that are copied rather than spaced: those after 0x00 or
// 0xBE. `glyph_leads` are the block's bytes 0xBE, `before` the byte before the block. Found with
// compares, as parentheses come at random.
[[gnu::always_inline]] inline BlockMask CopiedParens(const Block& block, BlockMask parens, BlockMask glyph_leads,
                                                     std::uint8_t before) {
    const BlockMask copying = block.BytesEqualTo(kTextStartByte) | glyph_leads;
    const BlockMask before_copying = (before == kTextStartByte) | (before == kGlyphLead);
    return parens & (copying << 1 | before_copying);
}

// Converts the units that start in the block at run.src[o], a unit at its last byte with its
// second byte. In the last block of a run only units before `limit` count, and a lead byte at
// limit - 1 is copied alone. Returns the cursor.
template <bool kLastBlock>
[[gnu::always_inline]] inline std::uint8_t* ConvertBlock(Run& run, std::size_t o, std::size_t limit, BlockCarry& carry,
                                                         std::uint8_t* d) {
    const std::uint8_t* const s = run.src + o;
    const std::size_t end = kLastBlock ? limit : kBlockBytes;
    const Block block = Block::Load(s);
    std::size_t at = static_cast<std::size_t>(carry);
    if ((block.AnyHighBytes() | carry) == 0) {  // one test: carry is 1 at random in text with leads
        // Only single-byte units: the special ones are dropped bytes and parentheses.
        const BlockMask dropped = block.BytesAmong<kDroppedCompares>() & BitsBeforeEnd(end);
        const BlockMask parens = block.BytesAmong<kParenCompares>() & BitsBeforeEnd(end);
        if (parens == 0) return CopyWithoutDropped(s, dropped, end, d);
        const BlockMask copied = CopiedParens(block, parens, 0, run.ByteBefore(o, 1));
        return ConvertSpecialUnits(run, o, (dropped | parens) & ~copied, 0, end, at, d);
    }
    const BlockMask high = block.HighBytes();
    const BlockMask second = SecondBytes(high, carry & 1);
    const BlockMask last_lead = (high & ~second) >> (end - 1) & 1;  // a lead starts a unit at end - 1
    const std::size_t units_end = end - (kLastBlock ? static_cast<std::size_t>(last_lead) : 0);
    const BlockMask starts = ~second & ~MergedByBlockBefore(carry) & BitsBeforeEnd(units_end);
    // Units other than glyph units stand for the copied ones: that is cheaper to count.
    const BlockMask glyph_leads = block.BytesEqualTo(kGlyphLead);
    BlockMask merged_next = 0;
    if (CountBits(starts & ~glyph_leads) < kDenseCopiedUnits) {
        d = ConvertEachUnit(run, o, starts, merged_next, d);
    } else {
        const BlockMask parens = block.BytesAmong<kParenCompares>();
        const BlockMask copied = CopiedParens(block, parens, glyph_leads, run.ByteBefore(o, 1));
        const BlockMask specials = (block.BytesAmong<kDroppedOrOtherLeadCompares>() | parens | glyph_leads) & ~copied;
        d = ConvertSpecialUnits(run, o, specials & starts, MergedUnits(s, block, glyph_leads), units_end, at, d);
        if (!kLastBlock) {
            // A copied lead at the last byte: its second byte, past the block.
            *d = s[kBlockBytes];
            d += last_lead & (at < kBlockBytes);
        }
    }
    if (kLastBlock) {
        *d = s[end - 1];
        d += last_lead;
        merged_next = 0;  // the zeros after the run hold no marked glyph; this says so to the compiler
    }
    carry = last_lead | BlockCarry{merged_next != 0} << 1;
    return d;
}

// How far ahead of a block the output is asked into the cache, to be written: on long texts the
// processor's own prefetching leaves the block loop waiting for the output's lines, which are
// read before they are written. 1 KiB ahead was best of 0.5 to 8 KiB.
constexpr std::size_t kOutputPrefetchDistance = 1024;

// A prefetch never faults, so the address may lie past the end of the source or the output; it is
// computed as an integer, as a pointer there would be undefined.
[[gnu::always_inline]] inline const void* Ahead(const std::uint8_t* p, std::size_t distance) {
    return reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(p) + distance);
}

// The source is asked into the second-level cache, the output into the first.
[[gnu::always_inline]] inline void PrefetchAhead(const std::uint8_t* s, const std::uint8_t* d) {
    __builtin_prefetch(Ahead(s, kSourcePrefetchDistance), 0, 2);
    __builtin_prefetch(Ahead(d, kOutputPrefetchDistance), 1);
}

std::size_t ConvertRunOnBlocks(const std::uint8_t* src, std::size_t n, bool text_ends, const Lookbehind& before,
                               std::uint8_t* out, OutputCursor& cursor) {
    std::uint8_t* d = out + cursor.position;
    Run run{src, before, out, cursor.zeros_end};
    BlockCarry carry = 0;
    std::size_t o = 0;
    for (; o + kBlockReach <= n; o += kBlockBytes) {
        PrefetchAhead(src + o, d);
        d = ConvertBlock<false>(run, o, kBlockBytes, carry, d);
    }

    // The rest from a zero-padded copy, so that blocks read only the copy.
    std::size_t consumed = n;
    if (o < n) {
        std::uint8_t tail[kBlockReach + kBlockBytes] = {};
        const std::size_t rest = n - o;
        std::memcpy(tail, src + o, rest);
        // Short runs have no block before the tail and keep their lookbehind.
        Run tail_run{tail, o == 0 ? before : AdvanceLookbehind(before, src, o), out, run.zeros_end};
        std::size_t t = 0;
        for (; t + kBlockBytes < rest; t += kBlockBytes) d = ConvertBlock<false>(tail_run, t, kBlockBytes, carry, d);
        d = ConvertBlock<true>(tail_run, t, rest - t, carry, d);
        run.zeros_end = tail_run.zeros_end;
        // One test for both, as the carry is 1 at random.
        if ((carry & BlockCarry{!text_ends}) != 0) {
            --d;  // a lead byte ends the run: its unit continues in the next one
            --consumed;
        }
    }
    cursor.position = static_cast<std::size_t>(d - out);
    cursor.zeros_end = run.zeros_end;
    return consumed;
}

}  // namespace
}  // namespace qhzarn::detail
