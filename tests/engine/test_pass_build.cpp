// One build of the pass for the tests: QHZARN_TEST_PASS names it, QHZARN_TEST_PASS_RUNS says
// where it runs (see CMakeLists.txt).
#include "engine/pass_impl.h"
#include "test_pass_builds.h"

const qhzarn::detail::PassBuild qhzarn_test::QHZARN_TEST_PASS = {
    qhzarn::detail::simd::kBackendName, qhzarn::detail::simd::kBlockBytes, qhzarn::detail::ConvertRunOnBlocks,
    qhzarn::detail::QHZARN_TEST_PASS_RUNS};
