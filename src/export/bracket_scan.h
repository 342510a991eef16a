// The bracket-stripping scan, shared by StripBracketed and the streaming converter.
//
// The scan looks at every byte offset, so a bracket is found across character boundaries too.
// It keeps a run start: the first byte neither kept nor dropped yet. An opening bracket A1 BC
// keeps the text from the run start up to the bracket and moves the run start to the bracket
// itself; a closing bracket A1 BD drops everything from the run start through itself. At the end
// of the text the text from the run start on is kept. So an opening bracket that is never closed
// stays in the text, and of two opening brackets before a closing one the passage starts at the
// later one.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qhzarn::detail {

inline constexpr std::uint8_t kBracketLead = 0xA1;
inline constexpr std::uint8_t kOpeningBracketTrail = 0xBC;  // A1 BC
inline constexpr std::uint8_t kClosingBracketTrail = 0xBD;  // A1 BD
inline constexpr std::size_t kBracketBytes = 2;

struct BracketScan {
    std::size_t position = 0;   // next byte to look at
    std::size_t run_start = 0;  // first byte neither kept nor dropped
};

#if defined(__SSE2__)
// Bytes that a window looks at, and the bytes it reads for them.
inline constexpr std::size_t kBracketWindow = 16;
inline constexpr std::size_t kBracketWindowReach = kBracketWindow + 1;

struct BracketWindow {
    std::uint64_t leads;     // bit k: window[k] is A1
    std::uint64_t brackets;  // bit k: window[k] and window[k + 1] are A1 BC or A1 BD
};

// Reads window[0, kBracketWindowReach).
inline BracketWindow LookAtWindow(const std::uint8_t* window) {
    const __m128i leads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window));
    const __m128i trails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + 1));
    const __m128i lead = _mm_cmpeq_epi8(leads, _mm_set1_epi8(static_cast<char>(kBracketLead)));
    const __m128i trail = _mm_or_si128(_mm_cmpeq_epi8(trails, _mm_set1_epi8(static_cast<char>(kOpeningBracketTrail))),
                                       _mm_cmpeq_epi8(trails, _mm_set1_epi8(static_cast<char>(kClosingBracketTrail))));
    return {static_cast<std::uint32_t>(_mm_movemask_epi8(lead)),
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_and_si128(lead, trail)))};
}

// Past a span without any A1, memchr finds the next one faster than spans do only over this
// many bytes or more: below it its call and its branches cost more than it saves.
inline constexpr std::size_t kLeastForMemchr = 256;

// Spans of four windows are looked at together while a whole one fits, so that long text takes
// one test for its brackets every 64 bytes rather than every 16; those tests mispredict in text
// with brackets. Shorter texts keep to single windows, which find their first bracket sooner.
inline constexpr std::size_t kSpanWindows = 4;
inline constexpr std::size_t kSpanBytes = kSpanWindows * kBracketWindow;

// The windows of the span at `span`, as one mask each: bit k stands for span[k]. Reads
// span[0, kSpanBytes + 1).
inline BracketWindow LookAtSpan(const std::uint8_t* span) {
    std::uint64_t leads = 0;
    std::uint64_t brackets = 0;
    for (std::size_t k = 0; k < kSpanWindows; ++k) {
        const BracketWindow window = LookAtWindow(span + k * kBracketWindow);
        leads |= window.leads << (k * kBracketWindow);
        brackets |= window.brackets << (k * kBracketWindow);
    }
    return {leads, brackets};
}

// NextBracket over the last bytes of the text, fewer than a window's reach from `at` on, with
// the window that ends where the text does; its positions before `at` are masked out. The lead
// at n - 1 has no trail in the text and is looked at alone.
inline std::size_t NextBracketInLastWindow(const std::uint8_t* text, std::size_t at, std::size_t n) {
    const std::size_t window_start = n - kBracketWindowReach;
    const std::size_t skipped = at - window_start;
    const std::uint64_t brackets = LookAtWindow(text + window_start).brackets >> skipped << skipped;
    if (brackets != 0) return window_start + static_cast<std::size_t>(std::countr_zero(brackets));
    return text[n - 1] == kBracketLead ? n - 1 : n;
}
#endif

// The first position from `at` on that holds a bracket, or an A1 that ends text[0, n) (it may
// begin one); n when there is none. Brackets cannot overlap (a bracket's trail is no A1), so
// every hit is a bracket of the scan. Mixed text is full of A1 bytes that begin no bracket:
// there the search looks at leads and trails together, a span at a time and then a window at a
// time; past a span without any A1 it lets memchr find the next one, which is faster over long
// stretches.
inline std::size_t NextBracket(const std::uint8_t* text, std::size_t at, std::size_t n) {
#if defined(__SSE2__)
    while (at + kSpanBytes + 1 <= n) {
        const BracketWindow span = LookAtSpan(text + at);
        if (span.brackets != 0) return at + static_cast<std::size_t>(std::countr_zero(span.brackets));
        at += kSpanBytes;
        if (n - at >= kLeastForMemchr && span.leads == 0) {
            const void* lead = std::memchr(text + at, kBracketLead, n - at);
            if (lead == nullptr) return n;
            at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(lead) - text);
        }
    }
    while (at + kBracketWindowReach <= n) {
        const BracketWindow window = LookAtWindow(text + at);
        if (window.brackets != 0) return at + static_cast<std::size_t>(std::countr_zero(window.brackets));
        at += kBracketWindow;
    }
    if (at < n && n >= kBracketWindowReach) return NextBracketInLastWindow(text, at, n);
#endif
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

}  // namespace qhzarn::detail
