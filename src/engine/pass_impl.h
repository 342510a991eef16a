// The conversion pass over a run of blocks: the choice of a block's path and the run loop.
//
// The source is taken a block at a time (64 bytes, 32 on 32-bit targets: simd/block_mask.h); the
// parity of runs of high bytes tells where its units start. A block of single-byte units takes
// the ASCII path (ascii_block.h), a block of mostly glyph units the dense path (dense_block.h),
// any other the copy path (copy_block.h); each hands the units it does not settle to the full
// step (full_step.h). Stores are made 8 bytes to a block wide, which scribbles past the cursor;
// later output replaces the scribble. The last few blocks are taken from a zero-padded copy so
// that no byte past the run is read.
//
// Included once for each build of the pass (pass_baseline.cpp, pass_avx2.cpp, the tests' builds);
// everything here has internal linkage, so the builds never share a function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/ascii_block.h"
#include "engine/block_units.h"
#include "engine/copy_block.h"
#include "engine/dense_block.h"
#include "engine/pass.h"

namespace qhzarn::detail {
namespace {

// How far past a block's first byte ConvertBlock reads: a unit at its last byte takes the byte
// after the block, and the copy after that unit reads a block's length from there.
constexpr std::size_t kBlockReach = kBlockBytes + 1 + kBlockBytes;

static_assert(kBlockBytes <= kWidestBlockBytes, "the margins allow for blocks of kWidestBlockBytes");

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
// first unit is a marked glyph that this block took into the code of its last glyph unit. The
// carry is the byte at which the next block's units start.
using BlockCarry = BlockMask;

// The bit of the next block's first unit when the block before merged it, else 0.
constexpr BlockMask MergedByBlockBefore(BlockCarry carry) { return (carry >> 1) << (carry & 1); }

// A block with fewer units other than glyph units than this, three in eight of its bytes, is
// converted unit by unit.
constexpr int kDenseCopiedUnits = static_cast<int>(kBlockBytes * 3 / 8);

// Converts the units that start in the block at run.src[o], a unit at its last byte with its
// second byte. In the last block of a run only units before `limit` count, and a lead byte at
// limit - 1 is copied alone. Returns the cursor.
template <bool kLastBlock, auto kDensePath>
[[gnu::always_inline]] inline std::uint8_t* ConvertBlock(Run& run, std::size_t o, std::size_t limit, BlockCarry& carry,
                                                         std::uint8_t* d) {
    const std::uint8_t* const s = run.src + o;
    const std::size_t end = kLastBlock ? limit : kBlockBytes;
    const Block block = Block::Load(s);
    if ((block.AnyHighBytes() | carry) == 0) {  // one test: carry is 1 at random in text with leads
        return ConvertAsciiBlock(run, o, block, end, d);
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
        d = kDensePath(run, o, starts, merged_next, d);
    } else {
        const auto at = static_cast<std::size_t>(carry);  // where the block's units start
        d = ConvertCopyBlock<kLastBlock>(run, o, block, starts, glyph_leads, last_lead, units_end, at, d);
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

// The run loop over the dense path of this build: ConvertDenseBlock, or a kernel of the
// backend's own with the same contract (dense_block_avx512.h), which may take another form for the
// blocks of the zero-padded tail (kTailDensePath).
template <auto kDensePath = ConvertDenseBlock, auto kTailDensePath = kDensePath>
std::size_t ConvertRunOnBlocks(const std::uint8_t* src, std::size_t n, bool text_ends, const Lookbehind& before,
                               std::uint8_t* out, OutputCursor& cursor) {
    std::uint8_t* d = out + cursor.position;
    Run run{src, before, out, cursor.zeros_end};
    BlockCarry carry = 0;
    std::size_t o = 0;
    for (; o + kBlockReach <= n; o += kBlockBytes) {
        PrefetchAhead(src + o, d);
        d = ConvertBlock<false, kDensePath>(run, o, kBlockBytes, carry, d);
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
        for (; t + kBlockBytes < rest; t += kBlockBytes) {
            d = ConvertBlock<false, kTailDensePath>(tail_run, t, kBlockBytes, carry, d);
        }
        d = ConvertBlock<true, kTailDensePath>(tail_run, t, rest - t, carry, d);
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
