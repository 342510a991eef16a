// The pass built for AVX-512 (BW, VL, VBMI, VBMI2) with BMI1, BMI2 and POPCNT (compiled with
// QHZARN_AVX512_OPTIONS); it runs only where Avx512Runs() says so.
#include "engine/pass_builds.h"
#include "engine/dense_block_avx512.h"
#include "engine/pass_impl.h"

namespace qhzarn::detail {

const PassBuild kAvx512Pass = {simd::kBackendName, simd::kBlockBytes, ConvertRunOnBlocks<ConvertDenseBlockInterleaved<false>, ConvertDenseBlockInterleaved<true>>,
                                 Avx512Runs};

}  // namespace qhzarn::detail
