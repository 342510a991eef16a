// The ASCII path, for blocks of single-byte units alone: the bytes are copied around the runs
// of dropped bytes (CR, LF, 0x1A), a run at a time, and a block with parentheses goes through the
// copy path's loop over its special units, which writes a parenthesis through its code or copies
// it after 0x00 or 0xBE. Such a block holds no unit that takes the full step.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/block_units.h"
#include "engine/byte_classes.h"
#include "engine/copy_block.h"

namespace qhzarn::detail {
namespace {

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

// Converts the block at run.src[o], of single-byte units alone, up to `end`.
[[gnu::always_inline]] inline std::uint8_t* ConvertAsciiBlock(Run& run, std::size_t o, const Block& block,
                                                              std::size_t end, std::uint8_t* d) {
    const std::uint8_t* const s = run.src + o;
    // The special units are dropped bytes and parentheses.
    const BlockMask dropped = block.BytesAmong<kDroppedCompares>() & BitsBeforeEnd(end);
    const BlockMask parens = block.BytesAmong<kParenCompares>() & BitsBeforeEnd(end);
    if (parens == 0) return CopyWithoutDropped(s, dropped, end, d);
    const BlockMask copied = CopiedParens(block, parens, 0, run.ByteBefore(o, 1));
    std::size_t at = 0;
    return ConvertSpecialUnits(run, o, (dropped | parens) & ~copied, 0, end, at, d);
}

}  // namespace
}  // namespace qhzarn::detail
