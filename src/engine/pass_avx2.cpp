// The pass built for AVX2 with BMI1, BMI2 and POPCNT (compiled with -mavx2 -mbmi -mbmi2 -mpopcnt);
// it runs only where Avx2Runs() says so.
#include "engine/pass_builds.h"
#include "engine/pass_impl.h"

namespace qhzarn::detail {

const PassBuild kAvx2Pass = {simd::kBackendName, simd::kBlockBytes, ConvertRunOnBlocks, Avx2Runs};

}  // namespace qhzarn::detail
