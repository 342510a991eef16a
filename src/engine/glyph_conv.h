// The converter class: one object per call of the export.
#pragma once

#include <cstddef>
#include <cstdint>

class CGlyphConv {
public:
    // m_nLastPairRule is left unset: every read follows a write within the same call.
    constexpr CGlyphConv() noexcept {}
    constexpr virtual ~CGlyphConv() {}

    CGlyphConv(const CGlyphConv&) = delete;
    CGlyphConv& operator=(const CGlyphConv&) = delete;

    // Converts the zero-terminated Qh315 text at source into target, from its first byte.
    // Writes no terminating zero and checks no bound: target must hold 4 x strlen(source) bytes.
    void ConvertText(const char* source, char* target);

    // Writes source without its bracketed passages (A1 BC ... A1 BD), then one zero byte.
    // Returns the length of the result, which is never longer than source.
    std::size_t StripBracketed(const char* source, char* target);

    // Lookups over the constant tables. key is a zero-terminated byte string; result is a
    // 7-byte buffer, all zero on entry, that receives the matched output without a terminating
    // zero. An empty result means no match. They are constexpr so that the engine's fast tables
    // are computed from them at compile time.
    constexpr void MatchGlyph(const unsigned char* key, unsigned char* result) const;
    constexpr void MatchPairRule(const unsigned char* key, unsigned char* result);
    constexpr void MatchTripleRule(const unsigned char* key, unsigned char* result) const;

    // Row in g_PairRules of the pair rule matched most recently; written only on a match.
    std::int32_t m_nLastPairRule;
};
