// The bracket-stripping scan, shared by StripBracketed and the streaming converter.
//
// The scan moves one byte at a time, so a bracket is found at any byte offset. It keeps a run
// start: the first byte neither kept nor dropped yet. An opening bracket A1 BC keeps the text
// from the run start up to the bracket and moves the run start to the bracket itself; a closing
// bracket A1 BD drops everything from the run start through itself. At the end of the text the
// text from the run start on is kept. So an opening bracket that is never closed stays in the
// text, and of two opening brackets before a closing one the passage starts at the later one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qhzarn::detail {

inline constexpr std::uint8_t kBracketLead = 0xA1;
inline constexpr std::uint8_t kOpeningBracketTrail = 0xBC;  // A1 BC
inline constexpr std::uint8_t kClosingBracketTrail = 0xBD;  // A1 BD
inline constexpr std::size_t kBracketBytes = 2;

struct BracketScan {
    std::size_t position = 0;   // next byte to look at
    std::size_t run_start = 0;  // first byte neither kept nor dropped
};

// Scans text[scan.position, n), calling keep(begin, end) for each stretch that is kept, in order.
// When text_ends is false, an A1 at the end is left for the next call (it may begin a bracket),
// and the text from the run start on is neither kept nor dropped yet. keep may move kept bytes
// towards the front of text: the scan reads only from scan.position on.
template <class Keep>
void ScanBrackets(const std::uint8_t* text, std::size_t n, bool text_ends, BracketScan& scan, Keep&& keep) {
    std::size_t at = scan.position;
    std::size_t run_start = scan.run_start;
    while (at < n) {
        const void* lead = std::memchr(text + at, kBracketLead, n - at);
        if (lead == nullptr) {
            at = n;
            break;
        }
        at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(lead) - text);
        if (at + 1 == n) {
            if (text_ends) at = n;
            break;
        }
        const std::uint8_t trail = text[at + 1];
        if (trail == kOpeningBracketTrail) {
            keep(run_start, at);
            run_start = at;
            at += kBracketBytes;
        } else if (trail == kClosingBracketTrail) {
            at += kBracketBytes;
            run_start = at;
        } else {
            at += 1;
        }
    }
    if (text_ends) {
        keep(run_start, n);
        run_start = n;
    }
    scan = {at, run_start};
}

}  // namespace qhzarn::detail
