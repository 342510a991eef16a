// Bracket stripping by units, the scan of the C++ API's and the C interface's default strip.
//
// A bracket is the unit A1 BC (opening) or A1 BD (closing) where the conversion pass would start
// a unit: a byte of 0x80 or above takes the byte after it with it, so the A1 BD inside the two
// characters D0 A1 BD DA is no bracket. A passage runs from an opening bracket through the next
// closing one and is removed; a closing bracket with no open passage is kept as text, an opening
// bracket that is never closed is kept with all that follows, and of two opening brackets before
// a closing one the later starts the passage. Only an open passage waits for a decision: text
// outside one is kept as soon as it is scanned, so streaming holds nothing but the open passage.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/pass_codes.h"
#include "engine/bracket_scan.h"

namespace qhzarn::detail {

struct UnitStripScan {
    std::size_t position = 0;   // where the next unit starts
    std::size_t run_start = 0;  // first byte neither kept nor dropped
    bool open = false;          // run_start is the opening bracket of a passage not closed yet
};

// Bit 7 of every byte of a word: set in the bytes of 0x80 and above.
inline constexpr std::uint64_t kHighBits = 0x8080808080808080u;
inline constexpr std::size_t kWordBytes = sizeof(std::uint64_t);

// Whether a unit starts at text[at], given that one starts at text[from] (from <= at). The run of
// bytes of 0x80 and above just before `at` pairs up into units from its first byte on, because
// the byte before that run, a byte below 0x80, ends a unit, or the run starts at `from`. Runs of
// Chinese text are long, so the run is looked back over a word at a time.
inline bool StartsUnit(const std::uint8_t* text, std::size_t from, std::size_t at) {
    static_assert(std::endian::native == std::endian::little, "the last byte of a word is its high byte");
    std::size_t run = at;
    while (run - from >= kWordBytes) {
        std::uint64_t word;
        std::memcpy(&word, text + run - kWordBytes, kWordBytes);
        const std::uint64_t low = ~word & kHighBits;
        if (low != 0) {  // the run starts after the word's last byte below 0x80
            const auto last_low = static_cast<std::size_t>(std::bit_width(low) - 1) / 8;
            return (at - (run - kWordBytes + last_low + 1)) % 2 == 0;
        }
        run -= kWordBytes;
    }
    while (run > from && text[run - 1] >= kFirstLeadByte) --run;
    return (at - run) % 2 == 0;
}

// Scans text[scan.position, n), calling keep(begin, end) for each stretch that is kept, in order.
// When text_ends is false, a unit that begins in the last byte is left for the next call, and so
// is an open passage; everything before them is kept. keep may move kept bytes towards the front
// of text: the scan reads no byte before scan.position (the bracket search reads some, and masks
// them out) and none that it has kept.
template <class Keep>
void ScanUnitBrackets(const std::uint8_t* text, std::size_t n, bool text_ends, UnitStripScan& scan, Keep&& keep) {
    std::size_t unit = scan.position;  // a unit starts here
    std::size_t run_start = scan.run_start;
    bool open = scan.open;
    for (;;) {
        // Brackets at any offset, and an A1 that ends the text; those inside a unit are skipped.
        const std::size_t at = NextBracket(text, unit, n);
        if (at + 1 >= n) break;
        if (!StartsUnit(text, unit, at)) {
            unit = at + 1;
            continue;
        }
        if (text[at + 1] == kOpeningBracketTrail) {
            keep(run_start, at);
            run_start = at;
            open = true;
        } else if (open) {
            run_start = at + kBracketBytes;
            open = false;
        }
        unit = at + kBracketBytes;
    }
    const bool lead_ends_text = unit < n && text[n - 1] >= kFirstLeadByte && StartsUnit(text, unit, n - 1);
    const std::size_t end = !text_ends && lead_ends_text ? n - 1 : n;
    if (text_ends || !open) {
        keep(run_start, end);
        run_start = end;
    }
    scan = {end, run_start, open && !text_ends};
}

}  // namespace qhzarn::detail
