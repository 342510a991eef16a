// The bytes that the paths of the pass compare a block against, as sets of folded compares
// (simd/block.h), derived from the codes of unit_codes.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/simd/block.h"
#include "engine/unit_codes.h"

namespace qhzarn::detail {
namespace {

using simd::FoldedCompares;
using simd::Joined;

inline constexpr auto kParenBytes = [] {
    std::array<std::uint8_t, std::size(kParenCodes)> bytes{};
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = kParenCodes[k].byte;
    return bytes;
}();

inline constexpr auto kOtherCodedLeads = [] {
    std::array<std::uint8_t, kCodedLeadCount - 1> leads{};
    std::size_t n = 0;
    for (const std::uint8_t lead : kCodedLeads) {
        if (lead != kGlyphLead) leads[n++] = lead;
    }
    return leads;
}();

inline constexpr auto kMarkerTrails = [] {
    std::array<std::uint8_t, table_build::kMarkers.count> trails{};
    for (std::size_t k = 0; k < trails.size(); ++k) trails[k] = table_build::kMarkers.trail[k];
    return trails;
}();

inline constexpr std::size_t kLineBreakCodeCount = [] {
    std::size_t count = 0;
    for (const FixedCode& fixed : kFixedCodes) count += table_build::IsLineBreak(fixed);
    return count;
}();

inline constexpr auto kLineBreakTrails = [] {
    std::array<std::uint8_t, kLineBreakCodeCount> trails{};
    std::size_t n = 0;
    for (const FixedCode& fixed : kFixedCodes) {
        if (table_build::IsLineBreak(fixed)) trails[n++] = fixed.trail;
    }
    return trails;
}();

inline constexpr std::uint8_t kLineBreakLead = [] {
    for (const FixedCode& fixed : kFixedCodes) {
        if (table_build::IsLineBreak(fixed)) return fixed.lead;
    }
    return std::uint8_t{0};
}();
static_assert(
    [] {
        for (const FixedCode& fixed : kFixedCodes) {
            if (table_build::IsLineBreak(fixed) && fixed.lead != kLineBreakLead) return false;
        }
        return true;
    }(),
    "the line-break codes must share one lead");

// The trails that make a unit of the glyph lead a marked glyph, and a unit of kLineBreakLead a
// line break.
inline constexpr auto kMarkerTrailCompares = FoldedCompares(kMarkerTrails);
inline constexpr auto kLineBreakTrailCompares = FoldedCompares(kLineBreakTrails);

// The special bytes are the dropped bytes, the parentheses and the coded leads (unit_codes.h).
// Blocks with high bytes compare the glyph lead and the parentheses on their own.
inline constexpr auto kDroppedOrOtherLeadCompares =
    FoldedCompares(Joined(std::to_array(kDroppedBytes), kOtherCodedLeads));
inline constexpr auto kDroppedCompares = FoldedCompares(std::to_array(kDroppedBytes));
inline constexpr auto kParenCompares = FoldedCompares(kParenBytes);

}  // namespace
}  // namespace qhzarn::detail
