// Sixteen source bytes classified at once: which start a unit of their own that the pass must
// look at, and which are 0x80 or above. SSE2 where the target has it (every x86-64 build and the
// 32-bit Windows DLL), a plain loop elsewhere.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/unit_codes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qhzarn::detail {

inline constexpr std::size_t kBlockBytes = 16;

// Bytes that a block copy must not pass over: everything but plain bytes and copied leads.
inline constexpr auto kSpecialBytes = [] {
    std::array<std::uint8_t, 8> bytes{};
    std::size_t n = 0;
    for (unsigned b = 0; b < 256; ++b) {
        const ByteClass c = kByteClass[b];
        if (c != ByteClass::kPlain && c != ByteClass::kLead) bytes[n++] = static_cast<std::uint8_t>(b);
    }
    return bytes;
}();
static_assert([] {
    std::size_t n = 0;
    for (ByteClass c : kByteClass) n += c != ByteClass::kPlain && c != ByteClass::kLead;
    return n == kSpecialBytes.size();
}(), "kSpecialBytes must list every special byte");

#if defined(__SSE2__)

class Block {
public:
    static Block Load(const std::uint8_t* p) {
        return Block(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    void Store(std::uint8_t* p) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v_); }

    // Bit k is set when byte k is 0x80 or above.
    std::uint32_t HighBytes() const { return static_cast<std::uint32_t>(_mm_movemask_epi8(v_)); }

    // Bit k is set when byte k is one of kSpecialBytes.
    std::uint32_t SpecialBytes() const { return Special(std::make_index_sequence<kSpecialBytes.size()>{}); }

private:
    explicit Block(__m128i v) : v_(v) {}

    template <std::size_t... K>
    std::uint32_t Special(std::index_sequence<K...>) const {
        const __m128i hits = (... | _mm_cmpeq_epi8(v_, _mm_set1_epi8(static_cast<char>(kSpecialBytes[K]))));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
    }

    __m128i v_;
};

#else

class Block {
public:
    static Block Load(const std::uint8_t* p) {
        Block block;
        std::memcpy(block.bytes_, p, kBlockBytes);
        return block;
    }
    void Store(std::uint8_t* p) const { std::memcpy(p, bytes_, kBlockBytes); }

    std::uint32_t HighBytes() const {
        std::uint32_t mask = 0;
        for (std::size_t k = 0; k < kBlockBytes; ++k) mask |= std::uint32_t{bytes_[k] >= kFirstLeadByte} << k;
        return mask;
    }

    std::uint32_t SpecialBytes() const {
        std::uint32_t mask = 0;
        for (std::size_t k = 0; k < kBlockBytes; ++k) {
            const ByteClass c = kByteClass[bytes_[k]];
            mask |= std::uint32_t{c != ByteClass::kPlain && c != ByteClass::kLead} << k;
        }
        return mask;
    }

private:
    std::uint8_t bytes_[kBlockBytes];
};

#endif

// Given the high-byte mask of a block whose byte 0 starts a unit, the bytes that are the second
// byte of a two-byte unit: those preceded by an odd number of consecutive high bytes. Bit 16
// tells whether the byte after the block is one. Every run of high bytes starts a unit, so
// within a run starting at an even position the odd positions (and the byte after an odd-length
// run) are second bytes, and the other way round for runs starting at odd positions.
constexpr std::uint32_t SecondBytes(std::uint32_t high) {
    constexpr std::uint32_t kEvenBits = 0x55555555u;
    constexpr std::uint32_t kOddBits = ~kEvenBits;
    const std::uint32_t run_starts = high & ~(high << 1);
    // Adding a run's first bit clears the run when it carries through it.
    const std::uint32_t even_runs = high & ~(high + (run_starts & kEvenBits));
    const std::uint32_t odd_runs = high ^ even_runs;
    return ((even_runs << 1) & kOddBits) | ((odd_runs << 1) & kEvenBits);
}

}  // namespace qhzarn::detail
