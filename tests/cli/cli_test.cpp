// qh2zarn run as a real process: what it writes and where, and how it fails.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "qhzarn/qhzarn.h"
#include "tool_process.h"

namespace {

namespace fs = std::filesystem;
using qh2zarn_test::run_options;
using qh2zarn_test::run_result;

constexpr mode_t kUmask = 022;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

const std::string& sample() {
    static const std::string text = read_file(QH2ZARN_SAMPLE);
    return text;
}

std::string repeated(std::string_view text, std::size_t times) {
    std::string all;
    all.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) all += text;
    return all;
}

std::string converted(std::string_view text, qhzarn::mode mode = qhzarn::mode::convert) {
    return qhzarn::convert(text, mode);
}

std::string stripped_and_converted(std::string_view text) { return converted(text, qhzarn::mode::strip_brackets); }

mode_t permissions(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

void expect_success(const run_result& r) {
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
}

// Each test works in a fresh folder of its own.
class Qh2zarn : public ::testing::Test {
protected:
    void SetUp() override {
        std::string name = ::testing::TempDir() + "qh2zarn-cli-XXXXXX";
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        folder_ = name;
    }
    void TearDown() override { fs::remove_all(folder_); }

    [[nodiscard]] fs::path path(const std::string& name) const { return folder_ / name; }

    [[nodiscard]] run_result run(run_options options) const {
        if (options.working_folder.empty()) options.working_folder = folder_;
        return qh2zarn_test::run_tool(options);
    }

    // The folder's entries: the bytes of a file, the target of a link, or "folder".
    [[nodiscard]] std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> entries;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder_)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_symlink()) {
                entries[name] = "-> " + fs::read_symlink(entry.path()).string();
            } else if (entry.is_directory()) {
                entries[name] = "folder";
            } else {
                entries[name] = read_file(entry.path());
            }
        }
        return entries;
    }

    // Waits until the folder holds `count` entries, as when the tool has made its temporary file.
    void wait_for_entries(std::size_t count) const {
        constexpr auto kPatience = std::chrono::seconds(30);
        const auto give_up = std::chrono::steady_clock::now() + kPatience;
        while (snapshot().size() < count) {
            ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "no temporary file appeared";
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    fs::path folder_;
};

TEST_F(Qh2zarn, ConvertsLikeTheLibrary) {
    ASSERT_NE(converted(sample()), stripped_and_converted(sample())) << "the sample should hold a bracketed passage";
    write_file(path("-s"), sample());
    struct conversion_case {
        const char* what;
        std::vector<std::string> args;
        std::string input;
        std::string expected;
    };
    const conversion_case cases[] = {
        {"standard input", {}, sample(), converted(sample())},
        {"- as standard input", {"-"}, sample(), converted(sample())},
        {"a file", {QH2ZARN_SAMPLE}, "", converted(sample())},
        {"empty input", {}, "", ""},
        {"-s", {"-s"}, sample(), stripped_and_converted(sample())},
        {"--strip after the file", {QH2ZARN_SAMPLE, "--strip"}, "", stripped_and_converted(sample())},
        {"a file named -s after --", {"--", "-s"}, "", converted(sample())},
    };
    for (const conversion_case& c : cases) {
        SCOPED_TRACE(c.what);
        const run_result r = run({.args = c.args, .input = c.input});
        expect_success(r);
        EXPECT_EQ(r.out, c.expected);
    }
}

TEST_F(Qh2zarn, EachInputIsATextOfItsOwn) {
    // A glyph that pairs with the marked glyph at the start of the next input; a lead byte at the
    // end of an input; a closing bracket that would drop everything before it in one text.
    const std::string first = "\xBE\x37";
    const std::string middle = "\xBE\x7C\xB0";
    const std::string last = "\xA1\xBDz";
    write_file(path("first"), first);
    write_file(path("last"), last);
    for (const qhzarn::mode mode : {qhzarn::mode::convert, qhzarn::mode::strip_brackets}) {
        SCOPED_TRACE(mode == qhzarn::mode::convert ? "converting" : "stripping");
        const std::string expected = converted(first, mode) + converted(middle, mode) + converted(last, mode);
        ASSERT_NE(expected, converted(first + middle + last, mode));
        std::vector<std::string> args = {"first", "-", "last"};
        if (mode == qhzarn::mode::strip_brackets) args.push_back("-s");
        const run_result r = run({.args = args, .input = middle});
        expect_success(r);
        EXPECT_EQ(r.out, expected);
    }
}

TEST_F(Qh2zarn, HexDumpOfTheZarnBytes) {
    struct hex_case {
        std::string input;
        std::string dump;
    };
    const hex_case cases[] = {
        {"", ""},
        {"Zarn",
         "00000000  5a 61 72 6e                                       |Zarn|\n"
         "00000004\n"},
        {"0123456789abcdef",
         "00000000  30 31 32 33 34 35 36 37  38 39 61 62 63 64 65 66  |0123456789abcdef|\n"
         "00000010\n"},
        {"Hello, Zarn!\xB0\xA1\x01\x7Fxyz",
         "00000000  48 65 6c 6c 6f 2c 20 5a  61 72 6e 21 b0 a1 01 7f  |Hello, Zarn!....|\n"
         "00000010  78 79 7a                                          |xyz|\n"
         "00000013\n"},
        {"\xBE\x2D\xBE\x34",
         "00000000  f9 c5 f8 d7                                       |....|\n"
         "00000004\n"},
        // The dump shown in the man page.
        {sample(),
         "00000000  51 68 33 31 35 20 73 61  6d 70 6c 65 20 20 f8 c0  |Qh315 sample  ..|\n"
         "00000010  20 ca be c0 fd 20 f8 c1  20 f9 c5 f8 d7 20 f9 d4  | .... .. .... ..|\n"
         "00000020  f8 e9 20 f9 cb f9 fa f8  e9 20 f9 f8 f8 d7 fa a8  |.. ...... ......|\n"
         "00000030  fa aa 20 a1 bc fa a2 fa  a4 20 6e 6f 74 65 a1 bd  |.. ...... note..|\n"
         "00000040  20 fa ae fa b3                                    | ....|\n"
         "00000045\n"},
    };
    for (const hex_case& c : cases) {
        SCOPED_TRACE(c.input);
        const run_result r = run({.args = {"--hex"}, .input = c.input});
        expect_success(r);
        EXPECT_EQ(r.out, c.dump);
    }
}

TEST_F(Qh2zarn, HexDumpRunsOnOverAllInputs) {
    write_file(path("a"), "0123456789");
    write_file(path("b"), "abcdefghij");
    const run_result r = run({.args = {"--hex", "a", "b"}});
    expect_success(r);
    EXPECT_EQ(r.out,
              "00000000  30 31 32 33 34 35 36 37  38 39 61 62 63 64 65 66  |0123456789abcdef|\n"
              "00000010  67 68 69 6a                                       |ghij|\n"
              "00000014\n");
}

TEST_F(Qh2zarn, VersionAndHelp) {
    for (const char* flag : {"-V", "--version"}) {
        const run_result r = run({.args = {flag}, .input = sample()});
        expect_success(r);
        EXPECT_EQ(r.out, "qh2zarn 1.0.0.1\n") << flag;
    }
    for (const char* flag : {"-h", "--help"}) {
        const run_result r = run({.args = {flag}, .input = sample()});
        expect_success(r);
        for (const char* option : {"Usage", "FILE", "--strip", "--output", "--hex", "--progress", "--no-progress",
                                   "--version", "Exit status"}) {
            EXPECT_NE(r.out.find(option), std::string::npos) << flag << " does not mention " << option;
        }
    }
}

TEST_F(Qh2zarn, BadArgumentsAreUsageErrors) {
    write_file(path("present"), sample());
    const auto before = snapshot();
    struct usage_case {
        std::vector<std::string> args;
        std::string message_start;
    };
    const usage_case cases[] = {
        {{"--frob"}, "qh2zarn: --frob: unknown option"},
        {{"-x", "present"}, "qh2zarn: -x: unknown option"},
        {{"-sx", "present"}, "qh2zarn: -x: unknown option"},
        {{"present", "-o"}, "qh2zarn: --output: "},
        {{"present", "--output"}, "qh2zarn: --output: "},
        {{"--hex=3", "present"}, "qh2zarn: "},
        {{"-o", "a", "-o", "b", "present"}, "qh2zarn: --output: "},
        {{"-o", "made", "present", "--frob"}, "qh2zarn: --frob: unknown option"},
    };
    for (const usage_case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const run_result r = run({.args = c.args, .input = sample()});
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind(c.message_start, 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "not one line: " << r.err;
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(Qh2zarn, OutputToANewFile) {
    write_file(path("present"), sample());
    const run_result r = run({.args = {"-o", "new", "present"}, .in_child = [] { ::umask(kUmask); }});
    expect_success(r);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(snapshot(), (std::map<std::string, std::string>{{"new", converted(sample())}, {"present", sample()}}));
    EXPECT_EQ(permissions(path("new")), 0666 & ~kUmask);
}

TEST_F(Qh2zarn, OutputOntoItsOwnInputConvertsInPlace) {
    constexpr mode_t kOwnMode = 0640;
    const std::string other = "\xBE\x2D\xBE\x34";
    struct in_place_case {
        std::vector<std::string> args;
        std::string result;
    };
    const in_place_case cases[] = {
        {{"-o", "text", "text"}, converted(sample())},
        {{"-s", "--output", "text", "text"}, stripped_and_converted(sample())},
        {{"-o", "text", "other", "text", "other"}, converted(other) + converted(sample()) + converted(other)},
    };
    for (const in_place_case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        write_file(path("text"), sample());
        write_file(path("other"), other);
        fs::permissions(path("text"), static_cast<fs::perms>(kOwnMode));
        const run_result r = run({.args = c.args});
        expect_success(r);
        EXPECT_EQ(snapshot(), (std::map<std::string, std::string>{{"other", other}, {"text", c.result}}));
        EXPECT_EQ(permissions(path("text")), kOwnMode);
    }
}

TEST_F(Qh2zarn, OutputThroughASymbolicLinkReplacesWhatItNames) {
    write_file(path("real"), "old text");
    fs::create_symlink("real", path("link"));
    const run_result r = run({.args = {"-o", "link", "-"}, .input = sample()});
    expect_success(r);
    EXPECT_EQ(snapshot(), (std::map<std::string, std::string>{{"link", "-> real"}, {"real", converted(sample())}}));
}

TEST_F(Qh2zarn, FailuresLeaveTheFolderAsItWas) {
    constexpr rlim_t kFileSizeLimit = 64 * 1024;
    write_file(path("out"), "old text");
    write_file(path("present"), sample());
    fs::create_directory(path("folder"));
    fs::create_symlink("/dev/full", path("full"));
    const auto before = snapshot();
    const std::string big = repeated(sample(), 4 * kFileSizeLimit / sample().size());
    const auto limit_file_size = [] {
        const rlimit limit{kFileSizeLimit, kFileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    };
    struct failure_case {
        const char* what;
        run_options options;
        std::string message;
    };
    const failure_case cases[] = {
        {"missing input",
         {.args = {"-o", "out", "present", "missing"}},
         "qh2zarn: missing: No such file or directory\n"},
        {"folder as input", {.args = {"-o", "out", "folder", "present"}}, "qh2zarn: folder: Is a directory\n"},
        {"file size limit",
         {.args = {"-o", "out"}, .input = big, .in_child = limit_file_size},
         "qh2zarn: out: File too large\n"},
        {"missing output folder",
         {.args = {"-o", "nowhere/out", "present"}},
         "qh2zarn: nowhere/out: No such file or directory\n"},
        {"folder as output", {.args = {"-o", "folder", "present"}}, "qh2zarn: folder: Is a directory\n"},
        {"full device through a link", {.args = {"-o", "full", "present"}}, "qh2zarn: full: No space left on device\n"},
        {"full device as standard output",
         {.args = {"present"}, .stdout_path = "/dev/full"},
         "qh2zarn: standard output: No space left on device\n"},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.what);
        const run_result r = run(c.options);
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(Qh2zarn, MissingInputDoesNotStopTheOthersOnStandardOutput) {
    write_file(path("present"), sample());
    fs::create_directory(path("folder"));
    const run_result r = run({.args = {"present", "missing", "folder", "present"}});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, converted(sample()) + converted(sample()));
    EXPECT_EQ(r.err, "qh2zarn: missing: No such file or directory\nqh2zarn: folder: Is a directory\n");
}

TEST_F(Qh2zarn, ClosedPipeEndsQuietly) {
    constexpr std::size_t kRead = 10;
    const std::string big = repeated(sample(), (std::size_t{8} << 20) / sample().size());
    for (const char* format : {"--no-progress", "--hex"}) {
        SCOPED_TRACE(format);
        const run_result r = run({.args = {format}, .input = big, .stdout_limit = kRead});
        EXPECT_EQ(r.signal, 0);
        expect_success(r);
        EXPECT_EQ(r.out.size(), kRead);
    }
}

TEST_F(Qh2zarn, FatalSignalRemovesTheTemporaryFile) {
    write_file(path("out"), "old text");
    const auto before = snapshot();
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        const auto interrupt = [&](pid_t pid, int) {
            wait_for_entries(before.size() + 1);
            ::kill(pid, signal_number);
        };
        const run_result r = run({.args = {"-o", "out", "-"}, .input = sample(), .before_input_ends = interrupt});
        EXPECT_EQ(r.signal, signal_number);
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(Qh2zarn, ProgressLine) {
    // The second piece of input comes after the tool has run longer than a redraw interval.
    const std::string piece(100, 'a');
    const auto pause_then_more = [&](pid_t, int input) {
        wait_for_entries(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        qh2zarn_test::write_fully(input, piece);
    };
    struct progress_case {
        std::vector<std::string> args;
        bool shown;
    };
    const progress_case cases[] = {
        {{}, false},  // standard error is a pipe here
        {{"--progress"}, true},
        {{"--no-progress"}, false},
        {{"--no-progress", "--progress"}, true},
        {{"--progress", "--no-progress"}, false},
    };
    for (const progress_case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        fs::remove_all(folder_);
        fs::create_directory(folder_);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", "out", "-"});
        const run_result r = run({.args = args, .input = piece, .before_input_ends = pause_then_more});
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(read_file(path("out")), piece + piece);
        if (!c.shown) {
            EXPECT_EQ(r.err, "");
            continue;
        }
        // Drawn with a carriage return in front, erased at the end, no line of its own.
        EXPECT_EQ(r.err.rfind("\rqh2zarn: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(" B, "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("B/s"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.back(), '\r');
        EXPECT_EQ(r.err.find('\n'), std::string::npos);
    }
}

TEST_F(Qh2zarn, BoundedMemoryOnA2GiBStream) {
    constexpr std::uint64_t kStream = std::uint64_t{2} << 30;
    constexpr long kMaxResidentKiB = 64 * 1024;
    const std::string chunk = repeated(sample(), (std::size_t{64} << 10) / sample().size());
    const std::string chunk_out = converted(chunk);
    ASSERT_EQ(converted(chunk + chunk), chunk_out + chunk_out) << "the chunk should convert the same after itself";
    const std::uint64_t repeats = (kStream + chunk.size() - 1) / chunk.size();

    const auto start = std::chrono::steady_clock::now();
    const run_result r = run({.input = chunk, .input_repeats = repeats, .keep_stdout = false});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    expect_success(r);
    EXPECT_EQ(r.out_size, repeats * chunk_out.size());
    EXPECT_LT(r.max_rss_kib, kMaxResidentKiB);
    std::cout << "2 GiB stream: max resident " << r.max_rss_kib << " KiB, "
              << static_cast<double>(repeats * chunk.size()) / seconds / 1e6 << " MB/s through pipes\n";
    RecordProperty("max_rss_kib", static_cast<int>(r.max_rss_kib));
}

}  // namespace
