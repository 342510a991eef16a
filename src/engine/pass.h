// The conversion pass over one run of source bytes.
//
// A run converts the bytes it is given into an output buffer through a moving cursor, exactly as
// one pass over the whole text would: the bytes before a run reach it as a lookbehind, and the
// output that a back-step can still rewrite (at most kMaxBackStep bytes) must stand before the
// cursor. Runs can therefore follow each other to convert a text in pieces.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/margins.h"

namespace qhzarn::detail {

// Raw source bytes before a run; bytes[3] is the nearest. Before the start of a text all are 0x00.
struct Lookbehind {
    std::uint8_t bytes[4];
};
inline constexpr std::size_t kLookbehindBytes = 4;

// No step writes more than this many output bytes per source byte it consumes.
inline constexpr std::size_t kMaxGrowth = 4;

struct OutputCursor {
    std::size_t position;   // where the next output byte goes
    std::size_t zeros_end;  // the pass's own zero bytes at and after `position` end here
};

// How far ahead of the block it converts the pass asks for the source: one chunk of a
// zero-terminated text, which is measured a chunk at a time before it is converted (see
// exact_output.cpp). The next chunk is then in the cache for its measuring and converting; nearer
// (32 KiB) or further (128 KiB) was slower.
inline constexpr std::size_t kSourcePrefetchDistance = std::size_t{64} * 1024;

// Bytes an output buffer needs for a run of n source bytes that starts at cursor position c.
constexpr std::size_t RunRoom(std::size_t c, std::size_t n) { return c + kMaxGrowth * n + kScribbleBytes; }

// Converts src[0, n) into out at cursor, which it moves on. Returns the bytes consumed: all of
// them, except a lead byte that ends src while text_ends is false (its unit continues in the
// next run). A back-step never takes the cursor before out[0].
//
// Bytes from the returned cursor on are scribble, except that the pass's zeros up to zeros_end
// are part of its result; the caller writes those itself where it needs them.
std::size_t ConvertRun(const std::uint8_t* src, std::size_t n, bool text_ends, const Lookbehind& before,
                       std::uint8_t* out, OutputCursor& cursor);

// The lookbehind after consuming src[0, n) from `before`.
inline Lookbehind AdvanceLookbehind(const Lookbehind& before, const std::uint8_t* src, std::size_t n) {
    // Shifted through one word: byte writes into the struct followed by a word read of it would
    // stall the store forwarding. bytes[3], the nearest, is the word's high byte.
    static_assert(std::endian::native == std::endian::little, "the lookbehind is shifted as a little-endian word");
    std::uint32_t word;
    if (n >= kLookbehindBytes) {
        std::memcpy(&word, src + n - kLookbehindBytes, sizeof word);
    } else {
        std::memcpy(&word, before.bytes, sizeof word);
        for (std::size_t k = 0; k < n; ++k) word = (word >> 8) | std::uint32_t{src[k]} << 24;
    }
    Lookbehind after;
    std::memcpy(after.bytes, &word, sizeof word);
    return after;
}

// Converts src[0, n) as ConvertRun does into `out`, behind the output that a back-step can still
// rewrite: held[0, held_size), which the pass's zeros follow up to zeros_end, is copied to the
// front of out first, and `cursor` starts after it. Moves `before` on past the bytes consumed, and
// returns their count. The exact writer and the streaming converter both convert so, into a buffer
// of their own or into the caller's.
inline std::size_t ConvertBehindHeld(const std::uint8_t* held, std::size_t held_size, std::size_t zeros_end,
                                     const std::uint8_t* src, std::size_t n, bool text_ends, Lookbehind& before,
                                     std::uint8_t* out, OutputCursor& cursor) {
    std::memcpy(out, held, held_size);
    cursor = {held_size, zeros_end};
    const std::size_t used = ConvertRun(src, n, text_ends, before, out, cursor);
    before = AdvanceLookbehind(before, src, used);
    return used;
}

}  // namespace qhzarn::detail
