// The bracket-stripping scan of the export's mode 0, shared by StripBracketed and the C++ API.
//
// The scan looks at every byte offset, so a bracket is found across character boundaries too.
// It keeps a run start: the first byte neither kept nor dropped yet. An opening bracket A1 BC
// keeps the text from the run start up to the bracket and moves the run start to the bracket
// itself; a closing bracket A1 BD drops everything from the run start through itself. At the end
// of the text the text from the run start on is kept. So an opening bracket that is never closed
// stays in the text, and of two opening brackets before a closing one the passage starts at the
// later one. The search is written over the vector layer; its functions have internal linkage,
// so that each translation unit gets its own for the backend it is built for.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/simd/block.h"

namespace qhzarn::detail {

inline constexpr std::uint8_t kBracketLead = 0xA1;
inline constexpr std::uint8_t kOpeningBracketTrail = 0xBC;  // A1 BC
inline constexpr std::uint8_t kClosingBracketTrail = 0xBD;  // A1 BD
inline constexpr std::size_t kBracketBytes = 2;

struct BracketScan {
    std::size_t position = 0;   // next byte to look at
    std::size_t run_start = 0;  // first byte neither kept nor dropped
};

namespace {

inline constexpr auto kBracketTrailCompares =
    simd::FoldedCompares(std::to_array({kOpeningBracketTrail, kClosingBracketTrail}));

// A span is 64 bytes on every target, whatever its blocks: long text then takes one test for its
// brackets every 64 bytes (those tests mispredict in text with brackets), and on 32-bit targets,
// where 64-bit masks take two registers, spans of 32 bytes made mixed text 3 % slower in mode 0.
inline constexpr std::size_t kSpanBytes = 64;
static_assert(kSpanBytes % simd::kRegisterBytes == 0, "a span is a whole number of registers");

struct BracketMasks {
    std::uint64_t leads;     // bit k: text[k] is A1
    std::uint64_t brackets;  // bit k: text[k] and text[k + 1] are A1 BC or A1 BD
};

// The masks of `registers` registers' worth of text from p on; reads p[0, registers x
// kRegisterBytes + 1).
template <std::size_t registers>
[[gnu::always_inline]] inline BracketMasks LookAtBrackets(const std::uint8_t* p) {
    const simd::Splats c;
    BracketMasks masks{0, 0};
    for (std::size_t k = 0; k < registers; ++k) {
        const std::uint8_t* const at = p + k * simd::kRegisterBytes;
        const simd::CompareMask lead = simd::EqualMask(simd::Load(at), c(kBracketLead));
        const simd::CompareMask trail = simd::AnyOf<kBracketTrailCompares>(c, simd::Load(at + 1));
        masks.leads |= std::uint64_t{simd::Bits(lead)} << (k * simd::kRegisterBytes);
        masks.brackets |= std::uint64_t{simd::Bits(lead & trail)} << (k * simd::kRegisterBytes);
    }
    return masks;
}

// A window is one register's worth of text; a window and a span each read one byte more.
inline constexpr std::size_t kWindowReach = simd::kRegisterBytes + 1;
inline constexpr std::size_t kSpanReach = kSpanBytes + 1;

// Past a span without any A1, memchr finds the next one faster than spans do only over this
// many bytes or more: below it its call and its branches cost more than it saves.
inline constexpr std::size_t kLeastForMemchr = 256;

// NextBracket over the last bytes of the text, fewer than a window's reach from `at` on, with
// the window that ends where the text does; its positions before `at` are masked out. The lead
// at n - 1 has no trail in the text and is looked at alone.
inline std::size_t NextBracketInLastWindow(const std::uint8_t* text, std::size_t at, std::size_t n) {
    const std::size_t window_start = n - kWindowReach;
    const std::size_t skipped = at - window_start;
    const std::uint64_t brackets = LookAtBrackets<1>(text + window_start).brackets >> skipped << skipped;
    if (brackets != 0) return window_start + static_cast<std::size_t>(std::countr_zero(brackets));
    return text[n - 1] == kBracketLead ? n - 1 : n;
}

// The first position from `at` on that holds a bracket, or an A1 that ends text[0, n) (it may
// begin one); n when there is none. Brackets cannot overlap (a bracket's trail is no A1), so
// every hit is a bracket of the scan. Mixed text is full of A1 bytes that begin no bracket:
// there the search looks at leads and trails together, a span at a time while a whole span fits,
// and then a window at a time, which finds a short text's first bracket sooner; past a span
// without any A1 it lets memchr find the next one, which is faster over long stretches.
inline std::size_t NextBracket(const std::uint8_t* text, std::size_t at, std::size_t n) {
    while (at + kSpanReach <= n) {
        const BracketMasks span = LookAtBrackets<kSpanBytes / simd::kRegisterBytes>(text + at);
        if (span.brackets != 0) return at + static_cast<std::size_t>(std::countr_zero(span.brackets));
        at += kSpanBytes;
        if (n - at >= kLeastForMemchr && span.leads == 0) {
            const void* lead = std::memchr(text + at, kBracketLead, n - at);
            if (lead == nullptr) return n;
            at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(lead) - text);
        }
    }
    while (at + kWindowReach <= n) {
        const std::uint64_t brackets = LookAtBrackets<1>(text + at).brackets;
        if (brackets != 0) return at + static_cast<std::size_t>(std::countr_zero(brackets));
        at += simd::kRegisterBytes;
    }
    if (at < n && n >= kWindowReach) return NextBracketInLastWindow(text, at, n);
    for (; at < n; ++at) {
        if (text[at] != kBracketLead) continue;
        if (at + 1 == n || text[at + 1] == kOpeningBracketTrail || text[at + 1] == kClosingBracketTrail) return at;
    }
    return n;
}

// Scans text[scan.position, n), calling keep(begin, end) for each stretch that is kept, in order.
// When text_ends is false, an A1 at the end is left for the next call (it may begin a bracket),
// and the text from the run start on is neither kept nor dropped yet. keep may move kept bytes
// towards the front of text: the scan uses no byte before scan.position (the last window reads
// some, and masks them out).
template <class Keep>
void ScanBrackets(const std::uint8_t* text, std::size_t n, bool text_ends, BracketScan& scan, Keep&& keep) {
    std::size_t at = scan.position;
    std::size_t run_start = scan.run_start;
    while (at < n) {
        at = NextBracket(text, at, n);
        if (at + 1 >= n) {  // no bracket, or an A1 that ends the text
            if (text_ends) at = n;
            break;
        }
        if (text[at + 1] == kOpeningBracketTrail) {
            keep(run_start, at);
            run_start = at;
            at += kBracketBytes;
        } else {  // a closing bracket
            at += kBracketBytes;
            run_start = at;
        }
    }
    if (text_ends) {
        keep(run_start, n);
        run_start = n;
    }
    scan = {at, run_start};
}

}  // namespace
}  // namespace qhzarn::detail
