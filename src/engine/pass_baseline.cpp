// The pass built for the target's baseline: the vector backend of the target's own instruction
// sets (simd/simd.h).
#include "engine/pass_builds.h"
#include "engine/pass_impl.h"

namespace qhzarn::detail {

const PassBuild kBaselinePass = {simd::kBackendName, simd::kBlockBytes, ConvertRunOnBlocks, AlwaysRuns};

}  // namespace qhzarn::detail
