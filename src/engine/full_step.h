// The full step: the authority on every unit that the blocks' fast paths do not settle
// themselves. A marked glyph takes its pair rule by the raw bytes before it (for "XN" and "XG"
// across one line break), or "XW" its triple rule, steps the cursor back over what the glyphs
// before it wrote and writes the rule's output, or writes its own bytes (MergeMarker); a line
// break of the 0xAA row writes 0A and the 00 after it at the cursor (LineBreakUnit). Every path
// hands these units here when it cannot settle them; nothing else reaches this file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/block_units.h"
#include "engine/margins.h"
#include "engine/pass_codes.h"
#include "engine/unit_codes.h"

namespace qhzarn::detail {
namespace {

std::uint8_t* StepBack(const Run& run, std::uint8_t* cursor, std::size_t back) {
    const auto written = static_cast<std::size_t>(cursor - run.base);
    return run.base + (written > back ? written - back : 0);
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

}  // namespace
}  // namespace qhzarn::detail
