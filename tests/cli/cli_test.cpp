// qh2zarn run as a real process: what it writes and where, and how it fails.
#include <fcntl.h>
#include <fnmatch.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qhzarn/qhzarn.h"
#include "strip_cases.h"
#include "tool_process.h"

namespace {

// A cross build starts the tool through the emulator that runs the tests.
const bool kUnderEmulator = !std::vector<std::string>{QH2ZARN_EMULATOR}.empty();

namespace fs = std::filesystem;
using qh2zarn_test::run_options;
using qh2zarn_test::run_result;

// Children set this mask themselves, so the permissions expected of new files do not depend on the
// mask the tests were started with.
constexpr mode_t kUmask = 022;

// "AB", 小节 (xiao jie, D0 A1 BD DA) and "CD": the A1 BD across the two characters is a closing
// bracket to the exact strip alone.
constexpr std::string_view kXiaojieText =
    "AB\xD0\xA1\xBD\xDA"
    "CD";

// A file that cannot be opened reads as an empty string, so a comparison with a non-empty text
// also shows that the file exists.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Read once, at the first call. The reference stays valid for the rest of the run, so callers need
// not copy the text.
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

// Most expectations come from the library linked into this test, so those compare the tool with
// the library. Fixed bytes appear in the hex dumps and in the shipped result.
std::string converted(std::string_view text, qhzarn::mode mode = qhzarn::mode::convert) {
    return qhzarn::convert(text, mode);
}

std::string stripped_and_converted(std::string_view text) { return converted(text, qhzarn::mode::strip_brackets); }

// stat follows links, so this gives the mode of the file a link names. The mask drops the file
// type and keeps the permission, set-ID and sticky bits.
mode_t permissions(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Standard error has to be empty as well, so a run that succeeds with a warning fails the test.
void expect_success(const run_result& r) {
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
}

struct user {
    uid_t id;
    gid_t group;
};

// The ordinary user that tests run as root act as.
user nobody() {
    // getpwnam returns a pointer to storage that a later call may overwrite, so the two ids are
    // copied out at once.
    const passwd* entry = ::getpwnam("nobody");
    if (entry == nullptr) throw std::runtime_error("no user nobody");
    return {entry->pw_uid, entry->pw_gid};
}

// In the child: becomes u, with no supplementary groups.
void become(const user& u) {
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups. _exit leaves without running the exit handlers or flushing the buffers inherited
    // from the test process, and 126 then shows as the exit status.
    if (::setgroups(0, nullptr) != 0 || ::setgid(u.group) != 0 || ::setuid(u.id) != 0) ::_exit(126);
}

// Each test works in a fresh folder of its own.
class Qh2zarn : public ::testing::Test {
protected:
    // A copy of the tool that any user may run, wherever the build is.
    static void SetUpTestSuite() {
        // mkdtemp writes the unique part over the X's in this very string, so name holds the real
        // path afterwards.
        std::string name = ::testing::TempDir() + "qh2zarn-tool-XXXXXX";
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        // mkdtemp makes a folder that its owner alone can enter; without this, nobody could not
        // reach the tool inside it.
        fs::permissions(name, static_cast<fs::perms>(0755));
        tool_for_anyone_ = fs::path(name) / "qh2zarn";
        fs::copy_file(QH2ZARN_PATH, tool_for_anyone_);
        fs::permissions(tool_for_anyone_, static_cast<fs::perms>(0755));
    }
    static void TearDownTestSuite() { fs::remove_all(tool_for_anyone_.parent_path()); }

    // The folder's name is unique, so tests that run at the same time do not see each other's
    // files.
    void SetUp() override {
        std::string name = ::testing::TempDir() + "qh2zarn-cli-XXXXXX";
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        folder_ = name;
    }
    void TearDown() override { fs::remove_all(folder_); }

    [[nodiscard]] fs::path path(const std::string& name) const { return folder_ / name; }

    [[nodiscard]] run_result run(run_options options) const {
        // Relative names such as "out" in a test's arguments then mean files in its own folder,
        // and the tool's messages can be compared with those short names.
        if (options.working_folder.empty()) options.working_folder = folder_;
        return qh2zarn_test::run_tool(options);
    }

    // Run as root, the tool runs as nobody, and the folder with everything in it becomes
    // nobody's: a fault that writes outside the folder (over /dev/stdout, say) then cannot.
    [[nodiscard]] run_result run_as_ordinary_user(run_options options) const {
        // Without root there is no user to change to, and the run already has an ordinary user's
        // rights.
        if (::geteuid() != 0) return run(options);
        const user u = nobody();
        ::lchown(folder_.c_str(), u.id, u.group);
        // lchown changes a link itself and not what it names. With chown, a link to /dev/stdout
        // would hand its target to nobody. The iterator does not enter linked folders either.
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder_)) {
            ::lchown(entry.path().c_str(), u.id, u.group);
        }
        options.program = tool_for_anyone_.string();
        // The case's own preparation is captured before in_child is overwritten, and it runs
        // first, while the child is still root. become comes last because there is no way back
        // from it.
        options.in_child = [prepare = options.in_child, u] {
            if (prepare) prepare();
            become(u);
        };
        return run(options);
    }

    // The folder's entries, those of its folders too: the bytes of a file, the target of a
    // link, or "folder".
    [[nodiscard]] std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> entries;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder_)) {
            const std::string name = entry.path().lexically_relative(folder_).string();
            // Links are tested for first because is_directory follows them. It also keeps
            // read_file away from their targets: one test links to /dev/full, which can be read
            // without end.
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
        // The steady clock keeps the limit right when the system time is changed during the wait.
        const auto give_up = std::chrono::steady_clock::now() + kPatience;
        while (snapshot().size() < count) {
            // A failed ASSERT leaves only this function. The caller goes on, and the test is
            // marked as failed.
            ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "no temporary file appeared";
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    fs::path folder_;
    // Shared by the whole suite: SetUpTestSuite makes the copy before the first test and
    // TearDownTestSuite removes it after the last, while folder_ is new for each test.
    static inline fs::path tool_for_anyone_;
};

TEST_F(Qh2zarn, ConvertsLikeTheLibrary) {
    // Without a bracketed passage both modes would give the same text, and the strip cases below
    // would pass even if the tool ignored its option.
    ASSERT_NE(converted(sample()), stripped_and_converted(sample())) << "the sample should hold a bracketed passage";
    // Used by the case with "--". If the tool took -s as the option there, it would read the empty
    // standard input and write nothing.
    write_file(path("-s"), sample());
    struct conversion_case {
        const char* what;
        std::vector<std::string> args;
        std::string input;
        std::string expected;
    };
    // The case with the shipped result compares with a stored file and not with this build's
    // library, so it notices a change that alters the tool and the library alike.
    const conversion_case cases[] = {
        {"standard input", {}, sample(), converted(sample())},
        {"- as standard input", {"-"}, sample(), converted(sample())},
        {"a file", {QH2ZARN_SAMPLE}, "", converted(sample())},
        {"empty input", {}, "", ""},
        {"-s", {"-s"}, sample(), stripped_and_converted(sample())},
        {"--strip after the file", {QH2ZARN_SAMPLE, "--strip"}, "", stripped_and_converted(sample())},
        {"a file named -s after --", {"--", "-s"}, "", converted(sample())},
        {"the sample's result as shipped", {QH2ZARN_SAMPLE}, "", read_file(QH2ZARN_SAMPLE_RESULT)},
        {"--strip=exact", {"--strip=exact"}, sample(), converted(sample(), qhzarn::mode::strip_exact)},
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
    // In one joined text the final B0 would take the A1 that begins the next input as its second
    // byte, giving B0 A1 and then BD 7A, so the closing bracket A1 BD would be split.
    const std::string middle = "\xBE\x7C\xB0";
    const std::string last = "\xA1\xBDz";
    write_file(path("first"), first);
    write_file(path("last"), last);
    struct mode_case {
        qhzarn::mode mode;
        std::vector<std::string> options;
    };
    const mode_case cases[] = {
        {qhzarn::mode::convert, {}},
        {qhzarn::mode::strip_brackets, {"-s"}},
        {qhzarn::mode::strip_exact, {"--strip=exact"}},
    };
    for (const auto& [mode, options] : cases) {
        SCOPED_TRACE(::testing::PrintToString(options));
        // Three separate conversions, joined in the order of the arguments: a file, standard input
        // for "-", and another file.
        const std::string expected = converted(first, mode) + converted(middle, mode) + converted(last, mode);
        // The inputs must give something else when joined, in each mode, or the test could not
        // tell whether the tool keeps them apart.
        ASSERT_NE(expected, converted(first + middle + last, mode));
        std::vector<std::string> args = {"first", "-", "last"};
        // The options go behind the inputs, so this also shows that they apply to inputs named
        // before them.
        args.insert(args.end(), options.begin(), options.end());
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
    // The lengths cover the edges of a row. No bytes give no output at all, not even an end
    // offset; 16 bytes fill one row with no empty row after it; 12 + 4 + 3 = 19 bytes run into a
    // second row and end at 0x13. Bytes that are not printable ASCII, such as 7F and B0, show as
    // dots in the right column.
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

// Rows are cut from the joined result and not file by file: the first row holds the ten bytes of a
// and six of b, the second the remaining four, and the end offset is 20, or 0x14.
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

// Every text of the strip table, stripped both ways and converted.
TEST_F(Qh2zarn, StripsAsTheCaseTableSays) {
    using qhzarn_test::StripCase;
    // kept points to the member of StripCase that holds the text expected for this option, so one
    // loop body serves both ways of stripping.
    struct way {
        const char* option;
        std::string StripCase::*kept;
    };
    const way ways[] = {{"--strip", &StripCase::by_units}, {"--strip=exact", &StripCase::exact}};
    for (const StripCase& c : qhzarn_test::ReadStripCases()) {
        for (const way& w : ways) {
            SCOPED_TRACE(c.name + ", " + w.option);
            const run_result r = run({.args = {w.option}, .input = c.source});
            expect_success(r);
            // The expected text is the table's stripped text in plain conversion. The library's
            // own stripping has no part in it, so a fault shared by the tool and the library would
            // still show.
            EXPECT_EQ(r.out, converted(c.*w.kept));
        }
    }
}

// The example that the help, the manual and the README give.
TEST_F(Qh2zarn, XiaojieKeepsItsBytesUnlessStrippedExactly) {
    // The unit strip goes by whole characters: D0 A1 and BD DA are read as pairs, so no bracket is
    // seen and all eight bytes stay.
    const run_result units = run({.args = {"--strip", "--hex"}, .input = std::string(kXiaojieText)});
    expect_success(units);
    EXPECT_EQ(units.out,
              "00000000  41 42 d0 a1 bd da 43 44                           |AB....CD|\n"
              "00000008\n");
    // The exact strip finds A1 BD at the fourth and fifth bytes. As no bracket was opened,
    // everything up to and including it goes, which leaves DA and "CD", three bytes.
    const run_result exact = run({.args = {"--strip=exact", "--hex"}, .input = std::string(kXiaojieText)});
    expect_success(exact);
    EXPECT_EQ(exact.out,
              "00000000  da 43 44                                          |.CD|\n"
              "00000003\n");
}

TEST_F(Qh2zarn, VersionAndHelp) {
    for (const char* flag : {"-V", "--version"}) {
        // Text waits on standard input, and the exact comparison below shows that none of it is
        // converted.
        const run_result r = run({.args = {flag}, .input = sample()});
        expect_success(r);
        // The number is written out here, so a new version of the tool needs a change to this line
        // as well.
        EXPECT_EQ(r.out, "qh2zarn 1.0.0.1\n") << flag;
    }
    for (const char* flag : {"-h", "--help"}) {
        const run_result r = run({.args = {flag}, .input = sample()});
        expect_success(r);
        // Only the presence of these words is checked, so the rest of the help can be reworded
        // freely.
        for (const char* option : {"Usage", "FILE", "--strip", "--output", "--hex", "--progress", "--no-progress",
                                   "--version", "Exit status"}) {
            EXPECT_NE(r.out.find(option), std::string::npos) << flag << " does not mention " << option;
        }
    }
}

TEST_F(Qh2zarn, BadArgumentsAreUsageErrors) {
    write_file(path("present"), sample());
    // Compared after each case: a usage error must be found before any output or temporary file is
    // made, even when the faulty argument comes last.
    const auto before = snapshot();
    struct usage_case {
        std::vector<std::string> args;
        std::string message;  // followed by " (see qh2zarn --help)"
    };
    // For letters written together the message names the one at fault: -sx complains of -x, and
    // -so of -o. An output given twice is reported as --output whichever form was typed.
    const usage_case cases[] = {
        {{"--frob"}, "qh2zarn: --frob: unknown option"},
        {{"-x", "present"}, "qh2zarn: -x: unknown option"},
        {{"-sx", "present"}, "qh2zarn: -x: unknown option"},
        {{"-o", "made", "present", "--frob"}, "qh2zarn: --frob: unknown option"},
        // Options that need a value.
        {{"present", "-o"}, "qh2zarn: -o: needs a value"},
        {{"present", "--output"}, "qh2zarn: --output: needs a value"},
        {{"--output=", "present"}, "qh2zarn: --output: needs a value"},
        {{"present", "-so"}, "qh2zarn: -o: needs a value"},
        {{"-o", "a", "-o", "b", "present"}, "qh2zarn: --output: given more than once"},
        {{"-oa", "--output=b", "present"}, "qh2zarn: --output: given more than once"},
        // Flags given a value, which the parser would take as true or false.
        {{"--help=x"}, "qh2zarn: --help: takes no value"},
        {{"-h=1"}, "qh2zarn: -h: takes no value"},
        {{"--version=x"}, "qh2zarn: --version: takes no value"},
        {{"-sV=1"}, "qh2zarn: -V: takes no value"},
        {{"--no-progress=false", "present"}, "qh2zarn: --no-progress: takes no value"},
        {{"--no-progress=", "present"}, "qh2zarn: --no-progress: takes no value"},
        {{"--progress=1", "present"}, "qh2zarn: --progress: takes no value"},
        {{"--hex=1", "present"}, "qh2zarn: --hex: takes no value"},
        {{"--hex=3", "present"}, "qh2zarn: --hex: takes no value"},
        {{"-s=1", "present"}, "qh2zarn: -s: takes no value"},
        {{"-s=exact", "present"}, "qh2zarn: -s: takes no value"},
        // --strip takes a way of stripping after "=", and only there.
        {{"--strip=x", "present"}, "qh2zarn: --strip: is units (the default) or exact, not x"},
        {{"--strip=true", "present"}, "qh2zarn: --strip: is units (the default) or exact, not true"},
        {{"--strip=", "present"}, "qh2zarn: --strip: needs a value after ="},
    };
    for (const usage_case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const run_result r = run({.args = c.args, .input = sample()});
        // Status 2 is for wrong usage; the tests of failed reads and writes expect 1.
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.message + " (see qh2zarn --help)\n");
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(Qh2zarn, OptionLikeValuesAndFileNames) {
    write_file(path("present"), sample());
    // Named like a flag with a value, which is refused as an argument elsewhere. After "--" it has
    // to be taken as a file.
    write_file(path("--hex=1"), sample());
    write_file(path("exact"), kXiaojieText);  // where the two strips differ
    struct value_case {
        std::vector<std::string> args;  // the last is the input
        std::string written;            // the file that the result goes to
        qhzarn::mode mode;
    };
    // -sofile is -s together with -o and the value "file", while "-o=" names a file "=". In
    // "--strip exact" the second word is an input, so the unit strip applies. When two strip
    // options are given, the later one counts.
    const value_case cases[] = {
        {{"-o", "--hex", "present"}, "--hex", qhzarn::mode::convert},
        {{"-o=", "present"}, "=", qhzarn::mode::convert},
        {{"-sofile", "present"}, "file", qhzarn::mode::strip_brackets},
        {{"--output=-o", "present"}, "-o", qhzarn::mode::convert},
        {{"-o", "out", "--", "--hex=1"}, "out", qhzarn::mode::convert},
        {{"-o", "out", "--strip", "exact"}, "out", qhzarn::mode::strip_brackets},
        {{"-o", "out", "--strip=units", "exact"}, "out", qhzarn::mode::strip_brackets},
        {{"-o", "out", "--strip=exact", "-s", "exact"}, "out", qhzarn::mode::strip_brackets},
        {{"-o", "out", "-s", "--strip=exact", "exact"}, "out", qhzarn::mode::strip_exact},
    };
    for (const value_case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const run_result r = run({.args = c.args});
        expect_success(r);
        EXPECT_EQ(read_file(path(c.written)), converted(read_file(path(c.args.back())), c.mode));
        // Several cases write to "out". Without this removal, a run that wrote nothing could pass
        // on the result of the case before it.
        fs::remove(path(c.written));
    }
}

TEST_F(Qh2zarn, OutputToANewFile) {
    write_file(path("present"), sample());
    const run_result r = run({.args = {"-o", "new", "present"}, .in_child = [] { ::umask(kUmask); }});
    expect_success(r);
    EXPECT_EQ(r.out, "");
    // The snapshot lists everything in the folder, so a temporary file left behind would show here
    // too.
    EXPECT_EQ(snapshot(), (std::map<std::string, std::string>{{"new", converted(sample())}, {"present", sample()}}));
    // 0666 without the bits of 022 is 0644. The text goes through a temporary file first, but the
    // result must have the permissions of a file made in the ordinary way.
    EXPECT_EQ(permissions(path("new")), 0666 & ~kUmask);
}

TEST_F(Qh2zarn, OutputOntoItsOwnInputConvertsInPlace) {
    // Differs from the 0644 that a new file gets under the usual mask, so a result that did not
    // take over the old file's permissions would be noticed.
    constexpr mode_t kOwnMode = 0640;
    const std::string other = "\xBE\x2D\xBE\x34";
    struct in_place_case {
        std::vector<std::string> args;
        std::string result;
    };
    // In the last case the output is also the middle input: it must still hold its old text after
    // the first input has been converted, so nothing may be written over it before all inputs are
    // read.
    const in_place_case cases[] = {
        {{"-o", "text", "text"}, converted(sample())},
        {{"-s", "--output", "text", "text"}, stripped_and_converted(sample())},
        {{"-o", "text", "other", "text", "other"}, converted(other) + converted(sample()) + converted(other)},
    };
    for (const in_place_case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // The case before has replaced this file with its result, so each case puts the source and
        // its permissions back.
        write_file(path("text"), sample());
        write_file(path("other"), other);
        fs::permissions(path("text"), static_cast<fs::perms>(kOwnMode));
        const run_result r = run({.args = c.args});
        expect_success(r);
        EXPECT_EQ(snapshot(), (std::map<std::string, std::string>{{"other", other}, {"text", c.result}}));
        EXPECT_EQ(permissions(path("text")), kOwnMode);
    }
}

// The link must remain a link. Renaming the new text onto the link's own name would put a plain
// file in its place and leave "real" with the old text.
TEST_F(Qh2zarn, OutputThroughASymbolicLinkReplacesWhatItNames) {
    write_file(path("real"), "old text");
    fs::create_symlink("real", path("link"));
    const run_result r = run({.args = {"-o", "link", "-"}, .input = sample()});
    expect_success(r);
    EXPECT_EQ(snapshot(), (std::map<std::string, std::string>{{"link", "-> real"}, {"real", converted(sample())}}));
}

// Opens path for writing at fd in the child, after `before` has been written to it.
void open_at(int fd, const char* path, int flags, std::string_view before = {}) {
    // flags adds O_TRUNC for a file that starts afresh or O_APPEND for one that is added to.
    const int opened = ::open(path, O_WRONLY | O_CREAT | flags, 0644);
    if (opened < 0) ::_exit(126);
    // Written through the same open file that fd will stand for. dup2 shares the file position, so
    // the tool starts right after this text. If it opened the file anew by name, it would start at
    // the beginning and overwrite it.
    qh2zarn_test::write_fully(opened, std::string(before));
    ::dup2(opened, fd);
    ::close(opened);
}

// Opens path for reading at fd in the child, past its first `skipped` bytes.
void read_from(int fd, const char* path, std::size_t skipped) {
    const int opened = ::open(path, O_RDONLY);
    // The position is part of what the tool inherits. A fresh opening of the file by name would
    // start at its first byte again and give the skipped part too.
    if (opened < 0 || ::lseek(opened, static_cast<off_t>(skipped), SEEK_SET) < 0) ::_exit(126);
    ::dup2(opened, fd);
    ::close(opened);
}

// Where -o writes, what paths that name descriptors do, and what standard streams closed at
// start-up do.
TEST_F(Qh2zarn, OutputDestinations) {
    const std::string result = converted(sample());
    const std::size_t second_line = sample().find('\n') + 1;
    // Plain letters come out of the conversion unchanged, which is why piece + piece can stand as
    // the expected output.
    const std::string piece(100, 'a');
    // The second piece comes after the tool has run longer than a redraw of its progress line.
    const auto pause_then_more = [&](pid_t, int input) {
        wait_for_entries(2);  // "in" and the temporary file
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        qh2zarn_test::write_fully(input, piece);
    };
    struct destination_case {
        const char* what;
        std::map<std::string, std::string> files;  // besides "in", the sample
        std::vector<std::pair<std::string, std::string>> links;
        run_options options;
        int exit_status;
        std::string out;
        std::string err;
        std::map<std::string, std::string> after;  // besides "in"
    };
    // open gives out the lowest free descriptor. With descriptor 0 closed, the first file that the
    // tool opens could become its standard input, and it would read or write the wrong file
    // without any error. The first cases therefore expect "Bad file descriptor" and an output file
    // that keeps its text.
    const destination_case cases[] = {
        // A closed standard descriptor is not taken by a file the tool opens.
        {"standard input closed, with -o",
         {{"out", "PRECIOUS"}},
         {},
         {.args = {"-o", "out"}, .in_child = [] { ::close(STDIN_FILENO); }},
         1,
         "",
         "qh2zarn: standard input: Bad file descriptor\n",
         {{"out", "PRECIOUS"}}},
        {"standard input closed, after a file",
         {},
         {},
         {.args = {"in", "-"}, .in_child = [] { ::close(STDIN_FILENO); }},
         1,
         result,
         "qh2zarn: standard input: Bad file descriptor\n",
         {}},
        {"standard input closed, as /dev/stdin",
         {{"out", "PRECIOUS"}},
         {},
         {.args = {"-o", "out", "/dev/stdin"}, .in_child = [] { ::close(STDIN_FILENO); }},
         1,
         "",
         "qh2zarn: /dev/stdin: Bad file descriptor\n",
         {{"out", "PRECIOUS"}}},
        {"standard error closed, with the progress line",
         {},
         {},
         {.args = {"--progress", "-o", "out", "-"},
          .input = piece,
          .in_child = [] { ::close(STDERR_FILENO); },
          .before_input_ends = pause_then_more},
         0,
         "",
         "",
         {{"out", piece + piece}}},
        {"standard output closed",
         {},
         {},
         {.args = {"in"}, .in_child = [] { ::close(STDOUT_FILENO); }},
         1,
         "",
         "qh2zarn: standard output: Bad file descriptor\n",
         {}},
        {"standard output closed, as /dev/stdout",
         {},
         {},
         {.args = {"-o", "/dev/stdout", "in"}, .in_child = [] { ::close(STDOUT_FILENO); }},
         1,
         "",
         "qh2zarn: /dev/stdout: Bad file descriptor\n",
         {}},
        // A path that names a descriptor writes through it, where it stands.
        {"/dev/stdout after a header",
         {},
         {},
         {.args = {"-o", "/dev/stdout", "in"},
          .in_child = [] { open_at(STDOUT_FILENO, "framed", O_TRUNC, "header\n"); }},
         0,
         "",
         "",
         {{"framed", "header\n" + result}}},
        {"/dev/stdout appending to a log",
         {{"log", "earlier\n"}},
         {},
         {.args = {"-o", "/dev/stdout", "in"}, .in_child = [] { open_at(STDOUT_FILENO, "log", O_APPEND); }},
         0,
         "",
         "",
         {{"log", "earlier\n" + result}}},
        {"/proc/self/fd/1 as a pipe", {}, {}, {.args = {"-o", "/proc/self/fd/1", "in"}}, 0, result, "", {}},
        {"/dev/fd/3 past what was written to it",
         {},
         {},
         {.args = {"-o", "/dev/fd/3", "in"}, .in_child = [] { open_at(3, "three", O_TRUNC, "prefix"); }},
         0,
         "",
         "",
         {{"three", "prefix" + result}}},
        {"/dev/stderr", {}, {}, {.args = {"-o", "/dev/stderr", "in"}}, 0, "", result, {}},
        {"/dev/fd/3 as an input, read from where it stands",
         {},
         {},
         {.args = {"/dev/fd/3"}, .in_child = [&] { read_from(3, "in", second_line); }},
         0,
         converted(sample().substr(second_line)),
         "",
         {}},
        {"a link to /dev/stdout", {}, {{"link", "/dev/stdout"}}, {.args = {"-o", "link", "in"}}, 0, result, "", {}},
        {"- as standard output", {}, {}, {.args = {"-o", "-", "in"}}, 0, result, "", {}},
        {"a device", {}, {}, {.args = {"-o", "/dev/null", "in"}}, 0, "", "", {}},
        // A dangling link: the file it names is made, in that file's folder.
        {"dangling link", {}, {{"link", "made"}}, {.args = {"-o", "link", "in"}}, 0, "", "", {{"made", result}}},
        {"dangling chain of links into a folder",
         {{"sub/keep", "kept"}},
         {{"link", "next"}, {"next", "sub/made"}},
         {.args = {"-o", "link", "in"}},
         0,
         "",
         "",
         {{"sub", "folder"}, {"sub/keep", "kept"}, {"sub/made", result}}},
        {"dangling link into a missing folder",
         {},
         {{"link", "nowhere/made"}},
         {.args = {"-o", "link", "in"}},
         1,
         "",
         "qh2zarn: link: No such file or directory\n",
         {}},
        {"loop of links",
         {},
         {{"one", "two"}, {"two", "one"}},
         {.args = {"-o", "one", "in"}},
         1,
         "",
         "qh2zarn: one: Too many levels of symbolic links\n",
         {}},
    };
    for (const destination_case& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder is made anew for each case, since the one before may have left links, results
        // and files that belong to nobody.
        fs::remove_all(folder_);
        fs::create_directory(folder_);
        // The input and all links have to survive every case, so they are added here and the table
        // names only what else should be there.
        std::map<std::string, std::string> after = c.after;
        after["in"] = sample();
        write_file(path("in"), sample());
        for (const auto& [name, bytes] : c.files) {
            // Makes "sub" for a name such as "sub/keep". For a plain name the parent is the test's
            // folder, which exists already.
            fs::create_directories(path(name).parent_path());
            write_file(path(name), bytes);
        }
        for (const auto& [name, target] : c.links) {
            fs::create_symlink(target, path(name));
            after[name] = "-> " + target;
        }
        const run_result r = run_as_ordinary_user(c.options);
        EXPECT_EQ(r.exit_status, c.exit_status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(snapshot(), after);
    }
}

struct file_state {
    std::string bytes;
    mode_t mode;
    uid_t owner;
    gid_t group;

    bool operator==(const file_state&) const = default;
    // googletest prints both states through this when they differ. The mode is shown in octal, as
    // chmod takes it, and std::dec sets the stream back for the ids.
    friend std::ostream& operator<<(std::ostream& out, const file_state& f) {
        return out << ::testing::PrintToString(f.bytes) << " mode " << std::oct << f.mode << std::dec << " owner "
                   << f.owner << ':' << f.group;
    }
};

file_state state_of(const fs::path& file) {
    struct stat info {};
    // lstat describes the name itself, so if a link stood in the file's place, its own owner and
    // mode would be compared.
    EXPECT_EQ(::lstat(file.c_str(), &info), 0) << file;
    return {read_file(file), info.st_mode & 07777, info.st_uid, info.st_gid};
}

// What a user may replace, run as an ordinary user (nobody) where it matters, and as root where
// root's own rights are the point. It needs root to make files of two owners.
TEST_F(Qh2zarn, OutputFilePermissions) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to make files of other users and to run as nobody";
    const auto [nobody_id, nogroup] = nobody();
    const uid_t root = 0;
    const gid_t root_group = 0;
    // The mask is set in the child before the change of user, so a new file gets 0644 here
    // whatever mask the tests run under.
    const auto as_nobody = [u = user{nobody_id, nogroup}] {
        ::umask(kUmask);
        become(u);
    };
    const auto as_root = [] { ::umask(kUmask); };
    const std::string result = converted(sample());
    // The test's folder starts out closed to others, and nobody has to pass through it to reach
    // "../in" and the folder of each case.
    fs::permissions(folder_, static_cast<fs::perms>(0755));
    write_file(path("in"), sample());
    fs::permissions(path("in"), static_cast<fs::perms>(0644));

    struct permission_case {
        const char* what;
        bool by_nobody;
        std::optional<file_state> before;  // of the file "out", if there is one
        mode_t folder_mode;
        uid_t folder_owner;
        int exit_status;
        std::string err;
        file_state after;
    };
    // Renaming onto a file needs rights to its folder and not to the file, and the new file
    // belongs to whoever made it. Left to the system alone, a user could thus replace a
    // write-protected file or become the owner of another user's. These cases set down when the
    // tool must refuse, and what it must keep when it goes on.
    const std::vector<permission_case> cases = {
        {"a new file is the user's", true, std::nullopt, 0755, nobody_id, 0, "", {result, 0644, nobody_id, nogroup}},
        {"a write-protected file stays",
         true,
         file_state{"old", 0444, nobody_id, nogroup},
         0755,
         nobody_id,
         1,
         "qh2zarn: out: Permission denied\n",
         {"old", 0444, nobody_id, nogroup}},
        {"root replaces a write-protected file, as its shell would write it",
         false,
         file_state{"old", 0444, nobody_id, nogroup},
         0755,
         nobody_id,
         0,
         "",
         {result, 0444, nobody_id, nogroup}},
        {"another user's file that the user may write stays",
         true,
         file_state{"old", 0666, root, root_group},
         0755,
         nobody_id,
         1,
         "qh2zarn: out: another user owns it, and replacing it would make it yours\n",
         {"old", 0666, root, root_group}},
        {"a file of a group the user is not in stays",
         true,
         file_state{"old", 0666, nobody_id, root_group},
         0755,
         nobody_id,
         1,
         "qh2zarn: out: its group is one you are not in, and replacing it would change it\n",
         {"old", 0666, nobody_id, root_group}},
        {"root keeps the owner and group",
         false,
         file_state{"old", 0640, nobody_id, nogroup},
         0755,
         nobody_id,
         0,
         "",
         {result, 0640, nobody_id, nogroup}},
        {"a writable file in a folder that the user cannot write stays",
         true,
         file_state{"old", 0666, nobody_id, nogroup},
         0755,
         root,
         1,
         "qh2zarn: out: Permission denied in its folder, where the new text is written first\n",
         {"old", 0666, nobody_id, nogroup}},
        // Writing clears them in any case, but for root.
        {"set-user-ID and set-group-ID bits are not copied",
         false,
         file_state{"old", 06755, nobody_id, nogroup},
         0755,
         nobody_id,
         0,
         "",
         {result, 0755, nobody_id, nogroup}},
    };
    const fs::path folder = path("folder");
    const fs::path out = folder / "out";
    for (const permission_case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        fs::create_directory(folder);
        if (c.before) {
            write_file(out, c.before->bytes);
            // The owner is set before the mode because chown can clear the set-user-ID and
            // set-group-ID bits. The other way round, the case with mode 06755 might start without
            // them.
            ASSERT_EQ(::chown(out.c_str(), c.before->owner, c.before->group), 0);
            ASSERT_EQ(::chmod(out.c_str(), c.before->mode), 0);
        }
        ASSERT_EQ(::chown(folder.c_str(), c.folder_owner, nogroup), 0);
        // chmod is not subject to the mask, so the folder has exactly the mode that the case asks
        // for.
        ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
        // The copy of the tool is used because nobody may be unable to reach the build folder. The
        // two lambdas have different types, so one is turned into a std::function to let ?: choose
        // between them.
        const run_result r = run({.program = tool_for_anyone_.string(),
                                  .args = {"-o", "out", "../in"},
                                  .working_folder = folder.string(),
                                  .in_child = c.by_nobody ? std::function<void()>(as_nobody) : as_root});
        EXPECT_EQ(r.exit_status, c.exit_status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(state_of(out), c.after);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "a file left behind";
    }
}

TEST_F(Qh2zarn, FailuresLeaveTheFolderAsItWas) {
    constexpr rlim_t kFileSizeLimit = 64 * 1024;
    write_file(path("out"), "old text");
    write_file(path("present"), sample());
    fs::create_directory(path("folder"));
    // Writing to /dev/full always fails with "No space left on device", which gives a write error
    // without filling a disk.
    fs::create_symlink("/dev/full", path("full"));
    const auto before = snapshot();
    // About four times the limit, in whole samples, so that the output passes 64 KiB while it is
    // being written.
    const std::string big = repeated(sample(), 4 * kFileSizeLimit / sample().size());
    // Set in the child alone, so the test process can still write larger files. Passing the limit
    // also raises SIGXFSZ, which ends a process by default; the case expects an ordinary error
    // message and status 1 instead.
    const auto limit_file_size = [] {
        const rlimit limit{kFileSizeLimit, kFileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    };
    struct failure_case {
        const char* what;
        run_options options;
        std::string message;
    };
    // In the first case "present" comes before the missing file, so the failure is met after a
    // good input. "out" must keep its old text even so.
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

// With -o a bad input stops the whole run, but on standard output the inputs after it are still
// converted. The failure is remembered: the status is 1 and each bad input has its own message.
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
    // 8 MiB is far more than a pipe holds, so the tool is still writing when its reader goes away
    // after ten bytes.
    const std::string big = repeated(sample(), (std::size_t{8} << 20) / sample().size());
    // --no-progress leaves the output format alone, so the two rounds cover the plain output and
    // the hex dump.
    for (const char* format : {"--no-progress", "--hex"}) {
        SCOPED_TRACE(format);
        const run_result r = run({.args = {format}, .input = big, .stdout_limit = kRead});
        // A write to a closed pipe raises SIGPIPE, which would end the tool and show here. It must
        // end by itself with status 0 and no message.
        EXPECT_EQ(r.signal, 0);
        expect_success(r);
        EXPECT_EQ(r.out.size(), kRead);
    }
}

TEST_F(Qh2zarn, FatalSignalRemovesTheTemporaryFile) {
    write_file(path("out"), "old text");
    const auto before = snapshot();
    // The default action of each of these signals ends the process, which would leave the
    // temporary file behind if the tool did nothing about it.
    for (const int signal_number :
         {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR}) {
        SCOPED_TRACE(signal_number);
        const auto interrupt = [&](pid_t pid, int) {
            // Standard input is still open at this point, so the tool is waiting for more text
            // with its temporary file in the folder. A signal sent before that file exists would
            // prove nothing.
            wait_for_entries(before.size() + 1);
            ::kill(pid, signal_number);
        };
        // SIGQUIT and SIGXCPU write a core file by default. One in the working folder would upset
        // the comparison of snapshots.
        const auto no_core_file = [] {
            const rlimit none{0, 0};
            ::setrlimit(RLIMIT_CORE, &none);
        };
        const run_result r = run(
            {.args = {"-o", "out", "-"}, .input = sample(), .in_child = no_core_file, .before_input_ends = interrupt});
        // The tool must die of the signal itself and not exit with a status of its own, so that
        // its parent can see what ended it.
        EXPECT_EQ(r.signal, signal_number);
        EXPECT_EQ(snapshot(), before);
    }
}

std::vector<std::string> lines_of(const std::string& text) {
    // A newline at the end of the text adds no empty line, so the number of entries is the number
    // of calls logged.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The new text reaches the disk before it takes the old one's place, and the rename reaches it
// too: the file, the rename, then its folder are flushed, in that order.
TEST_F(Qh2zarn, ReplacementIsFlushedToTheDisk) {
    if (kUnderEmulator) GTEST_SKIP() << "the emulator would take the preloaded library itself";
    fs::create_directory(path("sub"));
    write_file(path("sub/out"), "old text");
    write_file(path("in"), sample());
    const std::string log = path("sync.log").string();
    // Set in the child, so the library is loaded into the tool and not into the test process.
    const auto log_syncs = [&] {
        ::setenv("LD_PRELOAD", QH2ZARN_SYNC_LOG_LIBRARY, 1);
        ::setenv("QH2ZARN_SYNC_LOG", log.c_str(), 1);
        ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);  // the log library comes first
    };
    const run_result r = run({.args = {"-o", "sub/out", "in"}, .in_child = log_syncs});
    expect_success(r);
    EXPECT_EQ(read_file(path("sub/out")), converted(sample()));
    const std::vector<std::string> calls = lines_of(read_file(log));
    // An ASSERT, because the lines below index all three entries.
    ASSERT_EQ(calls.size(), 3u) << read_file(log);
    // The temporary folder may be reached through links, and the flushes are compared by their
    // resolved paths.
    const std::string folder = fs::canonical(path("sub")).string();
    // rfind with position 0 tests for a prefix; the rest of the temporary file's name is different
    // in each run.
    EXPECT_EQ(calls[0].rfind("fsync " + folder + "/.out.", 0), 0u) << calls[0];
    const std::string temporary = calls[0].substr(std::string("fsync ").size());
    // The last six characters are the random part of the name. Taking them from the first call
    // shows that the file renamed is the one that was flushed: ".out.a1B2c3" there calls for
    // "rename sub/.out.a1B2c3 sub/out" here.
    EXPECT_EQ(calls[1], "rename sub/.out." + temporary.substr(temporary.size() - 6) + " sub/out");
    EXPECT_EQ(calls[2], "fsync " + folder);
}

// What the progress line wrote, cut at each carriage return: the drawings, the blank that erased
// the last one, and the summary line.
std::vector<std::string> progress_parts(const std::string& err) {
    // The first drawing starts with a carriage return, so the first part is empty: "\rAB\r
    // \rdone\n" gives "", "AB", two spaces and "done\n".
    std::vector<std::string> parts;
    std::istringstream in(err);
    for (std::string part; std::getline(in, part, '\r');) parts.push_back(part);
    return parts;
}

// Whether text fits pattern, where * stands for any run of characters.
bool matches(const std::string& text, const char* pattern) { return ::fnmatch(pattern, text.c_str(), 0) == 0; }

TEST_F(Qh2zarn, ProgressLine) {
    // The second piece of input comes after the tool has run longer than a redraw interval.
    const std::string piece(100, 'a');
    const auto pause_then_more = [&](pid_t, int input) {
        // The folder was empty when the run began, so a single entry is the tool's temporary file.
        wait_for_entries(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        qh2zarn_test::write_fully(input, piece);
    };
    struct progress_case {
        std::vector<std::string> args;
        bool shown;
    };
    // When both options are given, the last one counts.
    const progress_case cases[] = {
        {{}, false},  // standard error is a pipe here
        {{"--progress"}, true},
        {{"--no-progress"}, false},
        {{"--no-progress", "--progress"}, true},
        {{"--progress", "--no-progress"}, false},
    };
    for (const progress_case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // An "out" left by the case before would satisfy wait_for_entries at once, before the tool
        // had made its temporary file.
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
        // Drawn with a carriage return in front, erased at the end, then the summary line.
        const std::vector<std::string> parts = progress_parts(r.err);
        // The empty start, one drawing, its blank and the summary. There is just one drawing
        // because nothing arrives during the pause, and it counts both pieces: 200 B.
        ASSERT_EQ(parts.size(), 4u) << ::testing::PrintToString(r.err);
        EXPECT_EQ(parts[0], "");
        EXPECT_TRUE(matches(parts[1], "qh2zarn: 200 B, * B/s")) << parts[1];
        // The blank has to be as long as the drawing, or the end of the drawing would remain on
        // the line.
        EXPECT_EQ(parts[2], std::string(parts[1].size(), ' '));
        EXPECT_TRUE(matches(parts[3], "qh2zarn: 200 B in * s, * B/s\n")) << parts[3];
    }
}

TEST_F(Qh2zarn, ProgressLineWithAKnownTotal) {
    // 8 << 20 is 8388608 bytes, shown as 8.0 MiB. That is far more than a pipe holds, so the tool
    // is held up until its reader starts. The letters convert to themselves, so the output has the
    // same size.
    constexpr std::size_t kInput = std::size_t{8} << 20;
    write_file(path("in"), std::string(kInput, 'a'));
    // The tool waits for its reader longer than a redraw interval, then goes on.
    const auto slow_reader = [](pid_t, int) { std::this_thread::sleep_for(std::chrono::milliseconds(600)); };
    const run_result r = run({.args = {"--progress", "in"}, .keep_stdout = false, .before_input_ends = slow_reader});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out_size, kInput);
    const std::vector<std::string> parts = progress_parts(r.err);
    // The number of drawings depends on the speed of the machine, so only the first and the
    // summary are looked at.
    ASSERT_GE(parts.size(), 4u) << ::testing::PrintToString(r.err);
    EXPECT_TRUE(matches(parts[1], "qh2zarn: * MiB of 8.0 MiB (*%), *B/s, * s left")) << parts[1];
    EXPECT_TRUE(matches(parts.back(), "qh2zarn: 8.0 MiB in * s, * MiB/s\n")) << parts.back();
}

// 2 GiB without brackets, written into a pipe as it goes: converting holds a few blocks, and so
// does the unit strip, which holds only an open passage.
TEST_F(Qh2zarn, BoundedMemoryOnA2GiBStream) {
    if (kUnderEmulator) GTEST_SKIP() << "the resident memory would be the emulator's";
    constexpr std::uint64_t kStream = std::uint64_t{2} << 30;
    // 64 MiB, a thirty-second part of the stream, so a tool that gathered its input or output
    // would go far beyond it.
    constexpr long kMaxResidentKiB = 64 * 1024;
    const std::string text = qhzarn::strip_brackets(sample());
    // Looks for the bracket bytes at every position, even across two characters. An open passage
    // would be held in memory until it closed, and the figure would no longer be that of ordinary
    // text.
    ASSERT_EQ(text.find("\xA1\xBC"), std::string::npos);
    ASSERT_EQ(text.find("\xA1\xBD"), std::string::npos);
    const std::string chunk = repeated(text, (std::size_t{64} << 10) / text.size());
    const std::string chunk_out = converted(chunk);
    // If the end of one chunk affected the start of the next, the output size could not be worked
    // out as the number of repeats times the size of one result.
    ASSERT_EQ(converted(chunk + chunk), chunk_out + chunk_out) << "the chunk should convert the same after itself";
    // Rounded up, so that the stream has at least 2 GiB. A chunk of 65500 bytes would be sent
    // 32787 times, as 32786 times falls 648 bytes short.
    const std::uint64_t repeats = (kStream + chunk.size() - 1) / chunk.size();

    std::ofstream report(QH2ZARN_MEMORY_REPORT);  // the figures, for the test command to show
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"--strip"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const auto start = std::chrono::steady_clock::now();
        // One chunk is sent over and over and the output is only counted, so the test never holds
        // the 2 GiB either.
        const run_result r = run({.args = args, .input = chunk, .input_repeats = repeats, .keep_stdout = false});
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        expect_success(r);
        EXPECT_EQ(r.out_size, repeats * chunk_out.size());
        EXPECT_LT(r.max_rss_kib, kMaxResidentKiB);
        std::ostringstream figures;
        figures << "qh2zarn " << (args.empty() ? "converting" : "with --strip") << " 2 GiB from a pipe: max resident "
                << r.max_rss_kib << " KiB (limit " << kMaxResidentKiB << " KiB), "
                << static_cast<double>(repeats * chunk.size()) / seconds / 1e6 << " MB/s\n";
        std::cout << figures.str();
        report << figures.str();
        // Each round has a key of its own, because a property recorded again under the same key
        // replaces the earlier value.
        RecordProperty(args.empty() ? "max_rss_kib" : "max_rss_kib_strip", static_cast<int>(r.max_rss_kib));
    }
}

}  // namespace
