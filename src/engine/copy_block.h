// The copy path, for blocks with many copied units (Chinese text, ASCII words): the bytes
// between the block's special units are copied unchanged, a block's length at a time, and each
// special unit is written through its code, parentheses after 0x00 or 0xBE copied with the bytes
// around them. It settles every unit itself but the marked glyphs and the line breaks of the 0xAA
// row, found by compares before its loop, which take the full step in their turn.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/block_units.h"
#include "engine/byte_classes.h"
#include "engine/full_step.h"
#include "engine/unit_codes.h"

namespace qhzarn::detail {
namespace {

// The parentheses `parens` of the block that are copied rather than spaced: those after 0x00 or
// 0xBE. `glyph_leads` are the block's bytes 0xBE, `before` the byte before the block. Found with
// compares, as parentheses come at random.
[[gnu::always_inline]] inline BlockMask CopiedParens(const Block& block, BlockMask parens, BlockMask glyph_leads,
                                                     std::uint8_t before) {
    const BlockMask copying = block.BytesEqualTo(kTextStartByte) | glyph_leads;
    const BlockMask before_copying = (before == kTextStartByte) | (before == kGlyphLead);
    return parens & (copying << 1 | before_copying);
}

// The units of the block at s that are merged rather than written (!IsWritten): marked glyphs
// and line breaks, found by compares of their leads and trails. `glyph_leads` are the block's
// bytes 0xBE. Reads s[1, kBlockBytes + 1).
[[gnu::always_inline]] inline BlockMask MergedUnits(const std::uint8_t* s, const Block& block, BlockMask glyph_leads) {
    const Block trails = Block::Load(s + 1);
    return (glyph_leads & trails.BytesAmong<kMarkerTrailCompares>()) |
           (block.BytesEqualTo(kLineBreakLead) & trails.BytesAmong<kLineBreakTrailCompares>());
}

// Whether the copy path reads a run's last block from its registers (MergedUnitsOfRegisters):
// where the backend moves registers down by bytes (simd::kBytesFromRegisters) and a block is one
// register.
inline constexpr bool kLastBlockFromRegisters = simd::kBytesFromRegisters && kBlockBytes == simd::kRegisterBytes;

// MergedUnits for the run's last block, read from the zero-padded tail copied just before: its
// trails are the block's register and the next moved down by a byte, as a load at s + 1 waits for
// the copy's stores to reach the cache. (The same compares as MergedUnits, which stays as it is:
// another layer there moves the code GCC makes for the other backends.)
template <class V = simd::Vector>
[[gnu::always_inline]] inline BlockMask MergedUnitsOfRegisters(const std::uint8_t* s, const Block& block,
                                                               BlockMask glyph_leads) {
    const Block trails = Block::FromRegisters<V>(s, 1);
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

// Converts the units at the bits of `starts` in the block at run.src[o], whose bytes 0xBE are
// `glyph_leads`, up to units_end, from `at` on (where the carry of the block before says its
// units start). `last_lead` is 1 when a lead starts a unit at the block's last byte.
template <bool kLastBlock>
[[gnu::always_inline]] inline std::uint8_t* ConvertCopyBlock(Run& run, std::size_t o, const Block& block,
                                                             BlockMask starts, BlockMask glyph_leads,
                                                             BlockMask last_lead, std::size_t units_end, std::size_t at,
                                                             std::uint8_t* d) {
    const std::uint8_t* const s = run.src + o;
    const BlockMask parens = block.BytesAmong<kParenCompares>();
    const BlockMask copied = CopiedParens(block, parens, glyph_leads, run.ByteBefore(o, 1));
    const BlockMask specials = (block.BytesAmong<kDroppedOrOtherLeadCompares>() | parens | glyph_leads) & ~copied;
    if constexpr (kLastBlock && kLastBlockFromRegisters) {
        d = ConvertSpecialUnits(run, o, specials & starts, MergedUnitsOfRegisters(s, block, glyph_leads), units_end,
                                at, d);
    } else {
        d = ConvertSpecialUnits(run, o, specials & starts, MergedUnits(s, block, glyph_leads), units_end, at, d);
    }
    if (!kLastBlock) {
        // A copied lead at the last byte: its second byte, past the block.
        *d = s[kBlockBytes];
        d += last_lead & (at < kBlockBytes);
    }
    return d;
}

}  // namespace
}  // namespace qhzarn::detail
