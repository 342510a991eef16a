// A zero-terminated text is measured and converted a chunk at a time, so that the chunk is still
// in the cache when it is converted. The bulk of a chunk is converted in place, scribbling past
// the cursor; its last part goes through a small local buffer and is copied out byte-exact. The
// last part is chosen long enough that its output is sure to cover all the scribble in the
// target, so no scribble outlives its chunk.
#include "engine/exact_output.h"

#include <algorithm>
#include <cstring>

#include "engine/margins.h"
#include "engine/pass.h"

namespace qhzarn::detail {
namespace {

// Where the part converted through the local buffer starts, with a weight of kTailWeight
// (margins.h); 0 when no in-place part is worth it.
std::size_t ExactTailStart(const std::uint8_t* src, std::size_t n) {
    int weight = 0;
    for (std::size_t t = n; t-- > 0;) {
        weight += TailWeight(src[t]);
        if (weight >= kTailWeight) return t;
    }
    return 0;
}

// Converts one piece of src[0, n), at most kPieceBytes, into target at cursor through the local
// buffer, writing exactly what the pass writes except the pass's zeros after the cursor. Returns
// the bytes consumed, as ConvertRun does, and moves `before` past them.
[[gnu::always_inline]] inline std::size_t ConvertPiece(const std::uint8_t* src, std::size_t n, bool text_ends,
                                                       Lookbehind& before, std::uint8_t* target, OutputCursor& cursor) {
    std::uint8_t local[RunRoom(kMaxBackStep, kPieceBytes)];
    // The output a back-step can still rewrite goes in front of the piece's output.
    const std::size_t window = std::min(cursor.position, kMaxBackStep);
    const std::size_t origin = cursor.position - window;
    const std::size_t piece = std::min(n, kPieceBytes);
    OutputCursor piece_cursor;
    const std::size_t used = ConvertBehindHeld(target + origin, window, std::max(cursor.zeros_end, origin) - origin,
                                               src, piece, text_ends && piece == n, before, local, piece_cursor);
    std::memcpy(target + origin, local, piece_cursor.position);
    cursor = {origin + piece_cursor.position, origin + piece_cursor.zeros_end};
    return used;
}

// Writes the pass's zeros after the cursor.
void WritePassZeros(std::uint8_t* target, const OutputCursor& cursor) {
    if (cursor.zeros_end > cursor.position) {
        std::memset(target + cursor.position, 0, cursor.zeros_end - cursor.position);
    }
}

// The end of what the pass wrote at the cursor: its output and its zeros after it.
constexpr std::size_t WrittenEnd(const OutputCursor& cursor) { return std::max(cursor.position, cursor.zeros_end); }

// Converts src[0, n) into target at cursor, writing exactly what the pass writes. Returns the
// bytes consumed: all of them, or all but a lead byte that ends src while text_ends is false.
std::size_t ConvertThroughPieces(const std::uint8_t* src, std::size_t n, bool text_ends, Lookbehind& before,
                                 std::uint8_t* target, OutputCursor& cursor) {
    std::size_t done = 0;
    while (done < n) {
        const std::size_t used = ConvertPiece(src + done, n - done, text_ends, before, target, cursor);
        done += used;
        if (used == 0) break;  // the lead byte that ends src waits for the next chunk
    }
    WritePassZeros(target, cursor);
    return done;
}

// A whole text of one piece: with the cursor at the start there is no output in front of it.
std::size_t ConvertShortText(const std::uint8_t* src, std::size_t n, std::uint8_t* target) {
    OutputCursor cursor{0, 0};
    Lookbehind before{};
    ConvertPiece(src, n, true, before, target, cursor);
    WritePassZeros(target, cursor);
    return WrittenEnd(cursor);
}

// Converts src[0, n) into target at cursor as ConvertThroughPieces does, the bulk of it in place.
std::size_t ConvertChunk(const std::uint8_t* src, std::size_t n, bool text_ends, Lookbehind& before,
                         std::uint8_t* target, OutputCursor& cursor) {
    std::size_t done = 0;
    if (n > kPieceBytes) {
        if (const std::size_t tail = ExactTailStart(src, n); tail > 0) {
            done = ConvertRun(src, tail, false, before, target, cursor);
            before = AdvanceLookbehind(before, src, done);
        }
    }
    return done + ConvertThroughPieces(src + done, n - done, text_ends, before, target, cursor);
}

}  // namespace

std::size_t ConvertMeasuredText(const std::uint8_t* src, std::size_t n, std::uint8_t* target) {
    if (n <= kPieceBytes) return ConvertShortText(src, n, target);
    Lookbehind before{};
    OutputCursor cursor{0, 0};
    ConvertChunk(src, n, true, before, target, cursor);
    return WrittenEnd(cursor);
}

void ConvertZeroTerminated(const std::uint8_t* src, std::uint8_t* target) {
    std::size_t n = strnlen(reinterpret_cast<const char*>(src), kChunkBytes);
    if (n < kChunkBytes) {
        ConvertMeasuredText(src, n, target);
        return;
    }
    Lookbehind before{};
    OutputCursor cursor{0, 0};
    for (;; n = strnlen(reinterpret_cast<const char*>(src), kChunkBytes)) {
        const bool text_ends = n < kChunkBytes;
        const std::size_t used = ConvertChunk(src, n, text_ends, before, target, cursor);
        if (text_ends) return;
        src += used;
    }
}

}  // namespace qhzarn::detail
