#include "engine/pass_builds.h"
#include "engine/pass_impl.h"

namespace qhzarn::detail {

std::size_t ConvertRunBaseline(const std::uint8_t* src, std::size_t n, bool text_ends, const Lookbehind& before,
                               std::uint8_t* out, OutputCursor& cursor) {
    return ConvertRunOnBlocks(src, n, text_ends, before, out, cursor);
}

}  // namespace qhzarn::detail
