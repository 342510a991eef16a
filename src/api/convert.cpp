// One-shot conversion and stripping.
#include <stdexcept>

#include "api/kept_stretches.h"
#include "engine/pass.h"
#include "qhzarn/qhzarn.h"

namespace qhzarn {
namespace {

std::string Stripped(std::string_view text, mode m) {
    std::string out;
    out.reserve(text.size());
    detail::ForEachKeptStretch(text, m, [&](std::string_view stretch) { out.append(stretch); });
    return out;
}

}  // namespace

static_assert(max_converted_size(1) == detail::kMaxGrowth, "the public bound is the engine's growth");

std::string convert(std::string_view text, mode m) {
    if (m != mode::convert) return convert(Stripped(text, m), mode::convert);
    const auto most = max_converted_size(text.size());
    if (!most || *most > std::string().max_size() - detail::kScribbleBytes) {
        throw std::length_error("qhzarn::convert: text too long");
    }
    std::string out(detail::RunRoom(0, text.size()), '\0');
    detail::OutputCursor cursor{0, 0};
    detail::ConvertRun(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), true, detail::Lookbehind{},
                       reinterpret_cast<std::uint8_t*>(out.data()), cursor);
    out.resize(cursor.position);
    return out;
}

std::string strip_brackets(std::string_view text) { return Stripped(text, mode::strip_brackets); }

std::string strip_exact(std::string_view text) { return Stripped(text, mode::strip_exact); }

}  // namespace qhzarn
