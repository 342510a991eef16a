// The exported function: one converter object per call, and in mode 0 the bracket stripping and
// the scratch copy of the stripped text.
#include <algorithm>
#include <cstring>

#include "QhToZarnDLL.h"
#include "engine/exact_output.h"
#include "engine/glyph_conv.h"
#include "export/scratch_heap.h"

namespace {

constexpr int kStripMode = 0;

std::size_t ClearedBytes(int targetSize) { return targetSize > 0 ? static_cast<std::size_t>(targetSize) : 0; }

}  // namespace

void QHTOZARN_CALL CovQh315ZarnFunc(char* source, char* target, int targetSize, int mode) {
    if (source == nullptr || target == nullptr) return;
    CGlyphConv conv;
    if (mode != kStripMode) {
        conv.ConvertText(source, target);
        return;
    }

    const std::size_t stripped = conv.StripBracketed(source, target);
    const std::size_t cleared = ClearedBytes(targetSize);
    auto* scratch = static_cast<char*>(qhzarn::detail::AllocateScratch(stripped + 1));
    if (scratch == nullptr) {
        // No copy, no conversion: leave an empty result rather than unconverted text.
        std::memset(target, 0, std::max(stripped + 1, cleared));
        return;
    }
    std::memcpy(scratch, target, stripped);
    scratch[stripped] = 0;
    // The scratch copy holds the stripped text and its length is known: it is not measured again.
    // The conversion reads no byte of the target that it did not write, so the target is cleared
    // afterwards, and only past what the conversion wrote: the same bytes as clearing it first.
    const std::size_t written = qhzarn::detail::ConvertMeasuredText(reinterpret_cast<const std::uint8_t*>(scratch),
                                                                    stripped, reinterpret_cast<std::uint8_t*>(target));
    if (cleared > written) std::memset(target + written, 0, cleared - written);
    qhzarn::detail::ReleaseScratch(scratch);
}
