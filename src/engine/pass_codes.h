// The fixed mappings built into the conversion pass, tested before any glyph lookup.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qhzarn::detail {

// Bytes that produce no output: carriage return, line feed and 0x1A.
inline constexpr std::uint8_t kCarriageReturn = 0x0D;
inline constexpr std::uint8_t kLineFeed = 0x0A;
inline constexpr std::uint8_t kEndOfFileMark = 0x1A;
inline constexpr std::uint8_t kDroppedBytes[] = {kCarriageReturn, kLineFeed, kEndOfFileMark};

// A two-byte code of the 0xAA row or of GB2312 punctuation with a fixed output. `advance` is
// how far the output cursor moves; the line-break codes write 0A 00 and move by one, so the
// zero stands at the cursor until the next byte replaces it.
struct FixedCode {
    std::uint8_t lead;
    std::uint8_t trail;
    std::uint8_t out[4];
    std::uint8_t length;
    std::uint8_t advance;
};

inline constexpr FixedCode kFixedCodes[] = {
    {0xAA, 0xA4, {0x0A, 0x00}, 2, 1},
    {0xAA, 0xA5, {0x0A, 0x00}, 2, 1},
    {0xAA, 0xA1, {0x20}, 1, 1},
    {0xAA, 0xA3, {0x20}, 1, 1},
    {0xAA, 0xA6, {0x20}, 1, 1},
    {0xAA, 0xA9, {0x20}, 1, 1},
    {0xAA, 0xAA, {0x20}, 1, 1},
    {0xAA, 0xB1, {0x20, 0xF8, 0xA3, 0x20}, 4, 4},
    {0xA1, 0xB6, {0xF8, 0xC6, 0x20}, 3, 3},
    {0xA1, 0xB7, {0x20, 0xF8, 0xC7, 0x20}, 4, 4},
    {0xA1, 0xFE, {0x20}, 1, 1},
};

// ASCII parentheses become spaced full-width ones unless the byte before them is 0x00 or 0xBE.
struct ParenCode {
    std::uint8_t byte;
    std::uint8_t out[4];
};

inline constexpr ParenCode kParenCodes[] = {
    {0x28, {0x20, 0xF8, 0xC0, 0x20}},
    {0x29, {0x20, 0xF8, 0xC1, 0x20}},
};
inline constexpr std::uint8_t kParenOutputLength = 4;

// Bytes before a parenthesis that leave it unmapped.
inline constexpr std::uint8_t kTextStartByte = 0x00;
inline constexpr std::uint8_t kGlyphLead = 0xBE;

// Bytes from this value up start a two-byte unit.
inline constexpr std::uint8_t kFirstLeadByte = 0x80;

// Back-steps of the contextual merging that are not taken from a rule.
inline constexpr std::size_t kLinkedMarkerBackStep = 2;  // "XN", "XG" with a pair rule
inline constexpr std::size_t kTripleBackStep = 8;        // "XW" with a triple rule

}  // namespace qhzarn::detail
