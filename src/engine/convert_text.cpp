#include <cstring>

#include "engine/exact_output.h"
#include "engine/glyph_conv.h"

void CGlyphConv::ConvertText(const char* source, char* target) {
    const std::size_t length = std::strlen(source);
    if (length == 0) return;
    qhzarn::detail::ConvertExact(reinterpret_cast<const std::uint8_t*>(source), length,
                                 reinterpret_cast<std::uint8_t*>(target));
}
