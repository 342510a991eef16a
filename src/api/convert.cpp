// One-shot conversion and stripping.
#include <stdexcept>

#include "engine/bracket_scan.h"
#include "engine/pass.h"
#include "qhzarn/qhzarn.h"

namespace qhzarn {

static_assert(max_converted_size(1) == detail::kMaxGrowth, "the public bound is the engine's growth");

std::string convert(std::string_view text, mode m) {
    // The stripped temporary lives until the inner call returns, so the view passed to it stays
    // valid.
    if (m == mode::strip_brackets) return convert(strip_brackets(text), mode::convert);
    const auto most = max_converted_size(text.size());
    // An empty optional must be caught before it is dereferenced. Subtracting on the right avoids
    // the wrap that adding kScribbleBytes to *most could cause.
    if (!most || *most > std::string().max_size() - detail::kScribbleBytes) {
        throw std::length_error("qhzarn::convert: text too long");
    }
    // Sized for the worst case up front, since ConvertRun is given no capacity to check against;
    // the resize below cuts the unused tail.
    std::string out(detail::RunRoom(0, text.size()), '\0');
    detail::OutputCursor cursor{0, 0};
    detail::ConvertRun(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), true, detail::Lookbehind{},
                       reinterpret_cast<std::uint8_t*>(out.data()), cursor);
    out.resize(cursor.position);
    return out;
}

std::string strip_brackets(std::string_view text) {
    std::string out;
    // Stripping only removes bytes, so one reservation covers every append.
    out.reserve(text.size());
    detail::BracketScan scan;
    // Ranges are half-open offsets into text: begin 3, end 7 appends 4 bytes.
    detail::ScanBrackets(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), true, scan,
                         [&](std::size_t begin, std::size_t end) { out.append(text.substr(begin, end - begin)); });
    return out;
}

}  // namespace qhzarn
