// The stretches of a whole text that a stripping mode keeps, for the one-shot functions of the
// C++ API and of the C interface.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/unit_strip.h"
#include "engine/bracket_scan.h"
#include "qhzarn/qhzarn.h"

namespace qhzarn::detail {

// Calls keep(stretch) for each stretch of text that mode m (a stripping mode) keeps, in order.
template <class Keep>
void ForEachKeptStretch(std::string_view text, mode m, Keep&& keep) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto keep_range = [&](std::size_t begin, std::size_t end) { keep(text.substr(begin, end - begin)); };
    if (m == mode::strip_exact) {
        BracketScan scan;
        ScanBrackets(bytes, text.size(), true, scan, keep_range);
    } else {
        UnitStripScan scan;
        ScanUnitBrackets(bytes, text.size(), true, scan, keep_range);
    }
}

}  // namespace qhzarn::detail
