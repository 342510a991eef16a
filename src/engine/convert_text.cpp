#include "engine/exact_output.h"
#include "engine/glyph_conv.h"

void CGlyphConv::ConvertText(const char* source, char* target) {
    if (*source == 0) return;  // an empty text leaves the target untouched
    qhzarn::detail::ConvertZeroTerminated(reinterpret_cast<const std::uint8_t*>(source),
                                          reinterpret_cast<std::uint8_t*>(target));
}
