/*
 * Turns a file of conversion cases into Google Test tests at run time and runs them against one
 * export function. RunCaseTable reads the file, registers a test for each case and a few for null
 * arguments, then runs them all. The tests keep references into the case list, so the list must
 * stay loaded and unchanged until the run is over. Each case compares the whole target buffer with
 * the expected bytes and, on a difference, prints a hex window around it.
 */
#include "case_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "case_file.h"

namespace {

constexpr std::size_t kShownBytes = 48;  // bytes shown around a difference
constexpr int kNullCaseTargetBytes = 16;

std::string Hex(const unsigned char* bytes, std::size_t length) {
    std::string text(3 * length + 8, '\0');
    qz_format_hex(bytes, length, length, text.data(), text.size());
    // Cuts the string at the first zero, dropping the unused room behind the formatted text.
    text.resize(std::strlen(text.c_str()));
    return text;
}

// The offset of the first difference and a window of bytes around it in both buffers.
std::string DescribeDifference(const unsigned char* actual, const unsigned char* expected, std::size_t length) {
    const std::size_t at = static_cast<std::size_t>(std::mismatch(actual, actual + length, expected).first - actual);
    // Puts the difference mid-window where it can: at byte 100 of 110, from is 76 and count is 34,
    // cut by the buffer's end; within the first 24 bytes the window starts at 0.
    const std::size_t from = at > kShownBytes / 2 ? at - kShownBytes / 2 : 0;
    const std::size_t count = std::min(kShownBytes, length - from);
    return "first difference at byte " + std::to_string(at) + " of " + std::to_string(length) + ", bytes from " +
           std::to_string(from) + ":\n  expected " + Hex(expected + from, count) + "\n  actual   " +
           Hex(actual + from, count);
}

class CaseTest : public testing::Test {
public:
    CaseTest(ExportFunction convert, const qz_case& c) : convert_(convert), case_(c) {}

    void TestBody() override {
        // The function takes a non-const source, so it gets a copy and the case stays intact for
        // the messages below. The extra byte is the one stored after the source text.
        auto source = std::make_unique<unsigned char[]>(case_.source_length + 1);
        std::memcpy(source.get(), case_.source, case_.source_length + 1);
        auto target = std::make_unique<unsigned char[]>(case_.buffer_length);
        std::memcpy(target.get(), case_.target, case_.buffer_length);

        convert_(reinterpret_cast<char*>(source.get()), reinterpret_cast<char*>(target.get()), case_.target_size,
                 case_.mode);

        // Compares all buffer_length bytes, whatever target_size is, so bytes the call should have
        // left alone count too. The message is built only on failure, so DescribeDifference does
        // find a difference.
        EXPECT_TRUE(std::equal(target.get(), target.get() + case_.buffer_length, case_.expected))
            << "line " << case_.line << " (" << case_.name << "), mode " << case_.mode << ", targetSize "
            << case_.target_size << ", source " << Hex(case_.source, std::min<std::size_t>(case_.source_length, 64))
            << (case_.source_length > 64 ? " ..." : "") << "\n"
            << DescribeDifference(target.get(), case_.expected, case_.buffer_length);
    }

private:
    ExportFunction convert_;
    const qz_case& case_;
};

std::string TestName(const qz_case& c) {
    std::string name = "line" + std::to_string(c.line) + "_";
    for (const char* p = c.name; *p != 0; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

void RegisterCases(const qz_case_list& list, ExportFunction convert, const char* path) {
    for (std::size_t k = 0; k < list.count; ++k) {
        const qz_case& c = list.cases[k];
        // The factory runs later, inside RUN_ALL_TESTS, so &c must refer to the list's element,
        // not to a copy made in this loop. Passing path and c.line makes the case file the test's
        // reported location.
        testing::RegisterTest("Cases", TestName(c).c_str(), nullptr, nullptr, path, c.line,
                              [convert, &c]() -> testing::Test* { return new CaseTest(convert, c); });
    }
}

// Null pointers make the call return at once: nothing is written, nothing is read.
class NullSourceTest : public testing::Test {
public:
    NullSourceTest(ExportFunction convert, int mode) : convert_(convert), mode_(mode) {}

    void TestBody() override {
        char target[kNullCaseTargetBytes];
        std::memset(target, kFill, sizeof target);
        convert_(nullptr, target, kNullCaseTargetBytes, mode_);
        EXPECT_TRUE(std::all_of(std::begin(target), std::end(target), [](char b) { return b == kFill; }));
    }

private:
    static constexpr char kFill = '\xEE';
    ExportFunction convert_;
    int mode_;
};

// Has no expectation to check: it passes if both calls return, since a write through the null
// target would normally crash the process.
class NullTargetTest : public testing::Test {
public:
    NullTargetTest(ExportFunction convert, int mode) : convert_(convert), mode_(mode) {}

    void TestBody() override {
        char source[] = "\xBE\x2D\xBE\x34\xA1\xBC\x41\xA1\xBD";
        convert_(source, nullptr, kNullCaseTargetBytes, mode_);
        convert_(nullptr, nullptr, kNullCaseTargetBytes, mode_);
    }

private:
    ExportFunction convert_;
    int mode_;
};

template <class Test>
void RegisterModeTest(const char* suite, const std::string& name, ExportFunction convert, int mode) {
    // The factory returns testing::Test* rather than Test* because Google Test takes the fixture
    // class from that type and requires one class for a whole suite, and both null tests share a
    // suite.
    testing::RegisterTest(suite, name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                          [convert, mode]() -> testing::Test* { return new Test(convert, mode); });
}

void RegisterNullArgumentTests(ExportFunction convert) {
    static constexpr int kModes[] = {0, 1};
    for (const int mode : kModes) {
        const std::string suffix = "_mode" + std::to_string(mode);
        RegisterModeTest<NullSourceTest>("NullArguments", "NullSourceLeavesTheTarget" + suffix, convert, mode);
        RegisterModeTest<NullTargetTest>("NullArguments", "NullTargetIsNotWritten" + suffix, convert, mode);
    }
}

}  // namespace

int RunCaseTable(int argc, char** argv, ExportFunction convert) {
    // Removes the flags it knows from argv, so that just the program name and the case file should
    // remain.
    testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s [gtest flags] <case file>\n", argv[0]);
        return 2;
    }
    static qz_case_list list;
    char error[256];
    if (qz_read_cases(argv[1], &list, error, sizeof error) != 0) {
        std::fprintf(stderr, "%s\n", error);
        return 2;
    }
    // Without this check, a file with no cases would still pass on the null-argument tests alone.
    if (list.count == 0) {
        std::fprintf(stderr, "%s: no cases\n", argv[1]);
        return 2;
    }
    RegisterCases(list, convert, argv[1]);
    RegisterNullArgumentTests(convert);
    const int result = RUN_ALL_TESTS();
    // Freed only now, since the registered tests read the cases while they run.
    qz_free_cases(&list);
    return result;
}
