// Built with QHZARN_BLOCK_BYTES=32 and the AVX2 pass's instruction sets.
#include "engine/pass_impl.h"
#include "narrow_pass.h"

// Passes its arguments unchanged to the block pass compiled into this unit and returns its result,
// giving that build a name tests can call.
std::size_t qhzarn_test::ConvertRunNarrowAvx2(const std::uint8_t* src, std::size_t n, bool text_ends,
                                              const qhzarn::detail::Lookbehind& before, std::uint8_t* out,
                                              qhzarn::detail::OutputCursor& cursor) {
    return qhzarn::detail::ConvertRunOnBlocks(src, n, text_ends, before, out, cursor);
}
