// Built with QHZARN_BLOCK_BYTES=32.
#include "engine/pass_impl.h"
#include "narrow_pass.h"

// Gives the block pass compiled here a name of its own; arguments and result pass through
// unchanged, and cursor stays the caller's object.
std::size_t qhzarn_test::ConvertRunNarrowBaseline(const std::uint8_t* src, std::size_t n, bool text_ends,
                                                  const qhzarn::detail::Lookbehind& before, std::uint8_t* out,
                                                  qhzarn::detail::OutputCursor& cursor) {
    return qhzarn::detail::ConvertRunOnBlocks(src, n, text_ends, before, out, cursor);
}
