// Every build of the conversion pass gives the reference's converted text, whole and when the
// text is cut into runs that follow each other; the build the processor runs is only one of
// them, so each is called here by name.
#include "engine/pass_builds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/pass.h"
#include "random_text.h"
#include "reference.h"

namespace {

using qhzarn::detail::ConvertRunBaseline;
using qhzarn::detail::Lookbehind;
using qhzarn::detail::OutputCursor;

using PassBuild = std::size_t (*)(const std::uint8_t*, std::size_t, bool, const Lookbehind&, std::uint8_t*,
                                  OutputCursor&);

constexpr std::size_t kTexts = 20000;
constexpr std::size_t kMaxLength = 600;

// Converts text in runs cut at the given points, each behind the output a back-step can rewrite.
std::string ConvertInRuns(PassBuild build, const std::string& text, const std::vector<std::size_t>& cuts) {
    std::vector<std::uint8_t> out(qhzarn::detail::RunRoom(0, text.size()));
    const auto* src = reinterpret_cast<const std::uint8_t*>(text.data());
    Lookbehind before{};
    OutputCursor cursor{0, 0};
    std::size_t done = 0;
    for (std::size_t k = 0; k <= cuts.size(); ++k) {
        const std::size_t end = k < cuts.size() ? std::max(cuts[k], done) : text.size();
        const std::size_t used = build(src + done, end - done, end == text.size(), before, out.data(), cursor);
        before = qhzarn::detail::AdvanceLookbehind(before, src + done, used);
        done += used;
    }
    EXPECT_EQ(done, text.size());
    return std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(cursor.position));
}

void ExpectBuildMatchesReference(PassBuild build) {
    std::mt19937_64 rng(20261222);
    for (std::size_t k = 0; k < kTexts; ++k) {
        const std::string text = RandomQh315Text(rng, kMaxLength);
        const std::string expected = qhzarn_reference::Convert(text);
        ASSERT_EQ(ConvertInRuns(build, text, {}), expected) << "text " << k;
        std::vector<std::size_t> cuts(rng() % 4);
        for (std::size_t& cut : cuts) cut = text.empty() ? 0 : rng() % (text.size() + 1);
        std::sort(cuts.begin(), cuts.end());
        ASSERT_EQ(ConvertInRuns(build, text, cuts), expected) << "text " << k << " cut in runs";
    }
}

TEST(PassBuilds, BaselineMatchesReference) { ExpectBuildMatchesReference(ConvertRunBaseline); }

#if defined(QHZARN_PASS_AVX2)
TEST(PassBuilds, Avx2MatchesReference) {
    if (!qhzarn::detail::AvxPassRuns()) GTEST_SKIP() << "the processor has no AVX2";
    ExpectBuildMatchesReference(qhzarn::detail::ConvertRunAvx2);
}
#endif

}  // namespace
