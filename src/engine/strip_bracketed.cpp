#include <cstring>

#include "engine/bracket_scan.h"
#include "engine/glyph_conv.h"

std::size_t CGlyphConv::StripBracketed(const char* source, char* target) {
    using namespace qhzarn::detail;
    const auto* text = reinterpret_cast<const std::uint8_t*>(source);
    std::size_t written = 0;
    BracketScan scan;
    // memmove: a host may strip in place, with target the source itself; the scan uses no byte
    // that a kept stretch has been moved onto.
    ScanBrackets(text, std::strlen(source), true, scan, [&](std::size_t begin, std::size_t end) {
        std::memmove(target + written, text + begin, end - begin);
        written += end - begin;
    });
    target[written] = 0;
    return written;
}
