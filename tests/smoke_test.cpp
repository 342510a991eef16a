/*
 * Runs one short text through the library's export in both modes and through the C++ API,
 * comparing exact bytes.
 */
#include <gtest/gtest.h>
#include "QhToZarnDLL.h"
#include "qhzarn/qhzarn.h"
#include <string>
TEST(Smoke, Typical) {
    std::string src = "\xBE\x2D\xBE\x34\xA1\xBC\x41\xA1\xBD\x0D\x0A\xBE\x37\xBE\x7C";
    std::string target(64, '\0');
    CovQh315ZarnFunc(src.data(), target.data(), 64, 0);
    // The explicit length keeps the terminating zero in the comparison: eight text bytes plus one.
    EXPECT_EQ(target.substr(0, 9), std::string("\xF9\xC5\xF8\xD7\xF9\xD4\xF8\xE9\0", 9));
    std::string t1(64, '\0');
    CovQh315ZarnFunc(src.data(), t1.data(), 64, 1);
    EXPECT_EQ(t1.substr(0,14), std::string("\xF9\xC5\xF8\xD7\xA1\xBC\x41\xA1\xBD\xF9\xD4\xF8\xE9\0", 14));
    EXPECT_EQ(qhzarn::convert(src), std::string("\xF9\xC5\xF8\xD7\xA1\xBC\x41\xA1\xBD\xF9\xD4\xF8\xE9"));
}
