// Builds of the conversion pass made for the tests alone, beside the library's own: the portable
// backend, and each backend with the 32-byte blocks of 32-bit targets, so that every form of the
// pass runs here. Each is test_pass_build.cpp compiled with the definitions of its row in
// CMakeLists.txt.
#pragma once

#include "engine/pass_builds.h"

namespace qhzarn_test {

extern const qhzarn::detail::PassBuild kPortablePass;
extern const qhzarn::detail::PassBuild kPortableNarrowPass;
extern const qhzarn::detail::PassBuild kBaselineNarrowPass;
#if defined(QHZARN_PASS_AVX2)
extern const qhzarn::detail::PassBuild kAvx2NarrowPass;
#endif

inline constexpr const qhzarn::detail::PassBuild* kTestPassBuilds[] = {
    &kPortablePass,
    &kPortableNarrowPass,
    &kBaselineNarrowPass,
#if defined(QHZARN_PASS_AVX2)
    &kAvx2NarrowPass,
#endif
};

}  // namespace qhzarn_test
