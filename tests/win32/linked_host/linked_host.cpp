// A host that links QhToZarnDLL.dll and qhzarn.dll the way applications do: through their
// headers (include/QhToZarnDLL.h, include/qhzarn/qhzarn_c.h) and import libraries, with no
// GetProcAddress. The same source is built by clang in MSVC mode (linked by lld-link against
// QhToZarnDLL.lib and qhzarn.lib) and by MinGW's g++ (linked by ld against libQhToZarnDLL.dll.a
// and libqhzarn.dll.a). It uses no C or C++ run-time library, which the MSVC build could not
// have here: it declares the few kernel32 functions it calls itself and starts at HostMain.
//
// usage: linked_host <case file>...
//
// Runs every case of the files through the DLLs, with guard bytes after the output: the
// export's cases (five fields, tests/cases/case_file.h) through CovQh315ZarnFunc, the text cases
// of the C interface ("flags | source | result") through qhzarn_convert. Prints each failing
// case and a summary line, and exits with 0 when every case passes, 1 when one fails and 2 when
// a file cannot be read or parsed.
#include "QhToZarnDLL.h"
#include "qhzarn/qhzarn_c.h"

namespace {

using Size = decltype(sizeof 0);
using Dword = unsigned long;
using Handle = void*;

}  // namespace

extern "C" {
__declspec(dllimport) Handle __stdcall GetStdHandle(Dword which);
__declspec(dllimport) int __stdcall WriteFile(Handle file, const void* bytes, Dword count, Dword* written,
                                              void* overlapped);
__declspec(dllimport) Handle __stdcall CreateFileA(const char* path, Dword access, Dword share, void* security,
                                                   Dword disposition, Dword attributes, Handle template_file);
__declspec(dllimport) int __stdcall GetFileSizeEx(Handle file, long long* size);
__declspec(dllimport) int __stdcall ReadFile(Handle file, void* bytes, Dword count, Dword* read, void* overlapped);
__declspec(dllimport) int __stdcall CloseHandle(Handle object);
__declspec(dllimport) void* __stdcall VirtualAlloc(void* address, Size size, Dword type, Dword protection);
__declspec(dllimport) int __stdcall VirtualFree(void* address, Size size, Dword type);
__declspec(dllimport) char* __stdcall GetCommandLineA();
[[noreturn]] __declspec(dllimport) void __stdcall ExitProcess(unsigned code);
}

namespace {

constexpr Dword kStdOutput = static_cast<Dword>(-11);
constexpr Dword kGenericRead = 0x80000000;
constexpr Dword kShareRead = 1;
constexpr Dword kOpenExisting = 3;
constexpr Dword kNormalFile = 0x80;
constexpr Dword kCommitAndReserve = 0x1000 | 0x2000;
constexpr Dword kReadWrite = 4;
constexpr Dword kRelease = 0x8000;
const Handle kInvalidHandle = reinterpret_cast<Handle>(static_cast<Size>(-1));

constexpr unsigned kAllPassed = 0, kCaseFailed = 1, kUnusable = 2;
constexpr int kExportFields = 5;  // mode | source | target | targetSize | expected
constexpr int kTextFields = 3;    // flags | source | result
constexpr int kMostFields = kExportFields;
constexpr Size kGuardLength = 16;
constexpr unsigned char kGuardByte = 0xA5;
constexpr Size kHexShown = 64;

struct Text {
    const char* begin;
    const char* end;
};

// Lines of text for standard output, written out when full and at the end.
class Output {
public:
    Output& operator<<(const char* text) {
        while (*text != 0) put(*text++);
        return *this;
    }
    Output& operator<<(unsigned long number) {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + number % 10);
            number /= 10;
        } while (number != 0);
        while (count > 0) put(digits[--count]);
        return *this;
    }
    Output& operator<<(int number) {
        if (number < 0) put('-');
        return *this << (number < 0 ? 0ul - static_cast<unsigned long>(number) : static_cast<unsigned long>(number));
    }
    void text(Text text) {
        for (const char* p = text.begin; p < text.end; ++p) put(*p);
    }
    void hex(const unsigned char* bytes, Size length) {
        static const char kDigits[] = "0123456789ABCDEF";
        if (length == 0) put('-');
        for (Size k = 0; k < length && k < kHexShown; ++k) {
            if (k != 0) put(' ');
            put(kDigits[bytes[k] >> 4]);
            put(kDigits[bytes[k] & 15]);
        }
        if (length > kHexShown) *this << " ...";
    }
    void flush() {
        Dword written = 0;
        WriteFile(GetStdHandle(kStdOutput), buffer_, static_cast<Dword>(used_), &written, nullptr);
        used_ = 0;
    }

private:
    void put(char c) {
        if (used_ == sizeof buffer_) flush();
        buffer_[used_++] = c;
    }
    char buffer_[2048] = {};
    Size used_ = 0;
};

constinit Output out;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

Text Trim(Text text) {
    while (text.begin < text.end && IsSpace(*text.begin)) ++text.begin;
    while (text.end > text.begin && IsSpace(text.end[-1])) --text.end;
    return text;
}

const char* Find(Text text, char c) {
    const char* p = text.begin;
    while (p < text.end && *p != c) ++p;
    return p;
}

void* Allocate(Size size) { return VirtualAlloc(nullptr, size, kCommitAndReserve, kReadWrite); }
void Release(void* block) { VirtualFree(block, 0, kRelease); }

// A decimal integer with an optional minus sign, the whole of text.
bool ParseInt(Text text, int* value) {
    bool negative = text.begin < text.end && *text.begin == '-';
    const char* p = text.begin + (negative ? 1 : 0);
    if (p == text.end) return false;
    int v = 0;
    for (; p < text.end; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
    }
    *value = negative ? -v : v;
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Bytes written as "BE 2D 00*8" or "-": writes them to bytes when it is not null and returns
// their count, or -1 when the field is malformed.
long ParseBytes(Text field, unsigned char* bytes) {
    if (field.end - field.begin == 1 && *field.begin == '-') return 0;
    long count = 0;
    const char* p = field.begin;
    while (p < field.end) {
        if (IsSpace(*p)) {
            ++p;
            continue;
        }
        const char* token_end = p;
        while (token_end < field.end && !IsSpace(*token_end)) ++token_end;
        if (token_end - p < 2 || HexDigit(p[0]) < 0 || HexDigit(p[1]) < 0) return -1;
        const auto byte = static_cast<unsigned char>(HexDigit(p[0]) * 16 + HexDigit(p[1]));
        int repeat = 1;
        if (token_end - p > 2 && (p[2] != '*' || !ParseInt({p + 3, token_end}, &repeat) || repeat < 0)) return -1;
        for (int k = 0; k < repeat; ++k, ++count) {
            if (bytes != nullptr) bytes[count] = byte;
        }
        p = token_end;
    }
    return count;
}

struct Case {
    const char* path = nullptr;
    int line = 0;
    int field_count = 0;
    Text fields[kMostFields];
    Text name{nullptr, nullptr};
};

// Splits a case line into its fields and name; false when it has more fields than any case.
bool SplitCase(Text line, Case* c) {
    const char* comment = Find(line, '#');
    if (comment < line.end) c->name = Trim({comment + 1, line.end});
    line.end = comment;
    for (;;) {
        if (c->field_count == kMostFields) return false;
        const char* bar = Find(line, '|');
        c->fields[c->field_count++] = Trim({line.begin, bar});
        if (bar == line.end) return true;
        line.begin = bar + 1;
    }
}

bool SameBytes(const unsigned char* a, const unsigned char* b, Size length) {
    for (Size k = 0; k < length; ++k) {
        if (a[k] != b[k]) return false;
    }
    return true;
}

enum class Outcome { passed, failed, malformed };

void FillGuard(unsigned char* guard) {
    for (Size k = 0; k < kGuardLength; ++k) guard[k] = kGuardByte;
}

bool GuardIntact(const unsigned char* guard) {
    for (Size k = 0; k < kGuardLength; ++k) {
        if (guard[k] != kGuardByte) return false;
    }
    return true;
}

void ReportFailure(const Case& c, const unsigned char* source, Size source_length, const unsigned char* expected,
                   Size expected_length, const unsigned char* actual, Size actual_length, bool guard_intact) {
    out << c.path << ":" << c.line << ": ";
    out.text(c.name);
    out << ": FAILED\n    source   ";
    out.hex(source, source_length);
    out << "\n    expected ";
    out.hex(expected, expected_length);
    out << "\n    actual   ";
    out.hex(actual, actual_length);
    out << (guard_intact ? "\n" : "\n    wrote past the end of the output\n");
}

// An export case: source with its zero, then the target followed by guard bytes, then what the
// target must hold afterwards, all in one block.
Outcome RunExportCase(const Case& c) {
    int mode = 0, target_size = 0;
    const long source_length = ParseBytes(c.fields[1], nullptr);
    const long target_length = ParseBytes(c.fields[2], nullptr);
    const long expected_length = ParseBytes(c.fields[4], nullptr);
    if (!ParseInt(c.fields[0], &mode) || !ParseInt(c.fields[3], &target_size) || source_length < 0 ||
        target_length < 0 || expected_length != target_length) {
        return Outcome::malformed;
    }
    const auto length = static_cast<Size>(source_length);
    const auto buffer_length = static_cast<Size>(target_length);
    auto* source = static_cast<unsigned char*>(Allocate(length + 1 + 2 * buffer_length + kGuardLength));
    if (source == nullptr) return Outcome::malformed;
    unsigned char* target = source + length + 1;
    unsigned char* expected = target + buffer_length + kGuardLength;
    ParseBytes(c.fields[1], source);
    ParseBytes(c.fields[2], target);
    ParseBytes(c.fields[4], expected);
    FillGuard(target + buffer_length);

    CovQh315ZarnFunc(reinterpret_cast<char*>(source), reinterpret_cast<char*>(target), target_size, mode);

    const bool guard_intact = GuardIntact(target + buffer_length);
    const bool passed = guard_intact && SameBytes(target, expected, buffer_length);
    if (!passed) ReportFailure(c, source, length, expected, buffer_length, target, buffer_length, guard_intact);
    Release(source);
    return passed ? Outcome::passed : Outcome::failed;
}

// A text case of the C interface: the whole text through qhzarn_convert into room for the
// largest result, followed by guard bytes.
Outcome RunTextCase(const Case& c) {
    int flags = 0;
    const long source_length = ParseBytes(c.fields[1], nullptr);
    const long expected_length = ParseBytes(c.fields[2], nullptr);
    if (!ParseInt(c.fields[0], &flags) || flags < 0 || source_length < 0 || expected_length < 0) {
        return Outcome::malformed;
    }
    const auto length = static_cast<Size>(source_length);
    const auto result_length = static_cast<Size>(expected_length);
    const Size room = qhzarn_max_converted_size(length);
    auto* source = static_cast<unsigned char*>(Allocate(length + result_length + room + kGuardLength + 1));
    if (source == nullptr) return Outcome::malformed;
    unsigned char* expected = source + length;
    unsigned char* output = expected + result_length;
    ParseBytes(c.fields[1], source);
    ParseBytes(c.fields[2], expected);
    FillGuard(output + room);

    Size written = 0;
    const int status = qhzarn_convert(reinterpret_cast<const char*>(source), length, reinterpret_cast<char*>(output),
                                      room, &written, static_cast<unsigned>(flags));

    const bool guard_intact = GuardIntact(output + room);
    const bool passed = status == QHZARN_INPUT_EMPTY && guard_intact && written == result_length &&
                        SameBytes(output, expected, result_length);
    if (!passed) {
        if (status != QHZARN_INPUT_EMPTY) out << "    qhzarn_convert returned " << status << "\n";
        ReportFailure(c, source, length, expected, result_length, output, written <= room ? written : room,
                      guard_intact);
    }
    Release(source);
    return passed ? Outcome::passed : Outcome::failed;
}

Outcome RunCase(const Case& c) {
    switch (c.field_count) {
        case kExportFields:
            return RunExportCase(c);
        case kTextFields:
            return RunTextCase(c);
        default:
            return Outcome::malformed;
    }
}

// The whole file with a terminating zero, or null after saying why not.
char* ReadWholeFile(const char* path) {
    Handle file = CreateFileA(path, kGenericRead, kShareRead, nullptr, kOpenExisting, kNormalFile, nullptr);
    long long size = 0;
    char* text = nullptr;
    if (file != kInvalidHandle && GetFileSizeEx(file, &size)) {
        text = static_cast<char*>(Allocate(static_cast<Size>(size) + 1));
        Dword read = 0;
        if (text != nullptr && (!ReadFile(file, text, static_cast<Dword>(size), &read, nullptr) || static_cast<long long>(read) != size)) {
            Release(text);
            text = nullptr;
        }
    }
    if (file != kInvalidHandle) CloseHandle(file);
    if (text == nullptr) out << path << ": cannot read\n";
    return text;
}

struct Tally {
    unsigned long cases = 0;
    unsigned long failures = 0;
};

// Runs the cases of one file; false when it cannot be read or a line is malformed.
bool RunFile(const char* path, Tally* tally) {
    char* text = ReadWholeFile(path);
    if (text == nullptr) return false;
    bool usable = true;
    int number = 0;
    for (const char* line = text; usable && *line != 0;) {
        const char* end = line;
        while (*end != 0 && *end != '\n') ++end;
        ++number;
        const Text trimmed = Trim({line, end});
        line = *end == 0 ? end : end + 1;
        if (trimmed.begin == trimmed.end || *trimmed.begin == '#') continue;
        Case c;
        c.path = path;
        c.line = number;
        const Outcome outcome = SplitCase(trimmed, &c) ? RunCase(c) : Outcome::malformed;
        if (outcome == Outcome::malformed) {
            out << path << ":" << number << ": malformed case\n";
            usable = false;
        } else {
            ++tally->cases;
            if (outcome == Outcome::failed) ++tally->failures;
        }
    }
    Release(text);
    return usable;
}

// Cuts the next argument out of the command line in place: quotes group, and are dropped.
char* NextArgument(char** cursor) {
    char* p = *cursor;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == 0) return nullptr;
    char* argument = p;
    char* write = p;
    bool quoted = false;
    for (; *p != 0 && (quoted || (*p != ' ' && *p != '\t')); ++p) {
        if (*p == '"') {
            quoted = !quoted;
        } else {
            *write++ = *p;
        }
    }
    *cursor = *p == 0 ? p : p + 1;
    *write = 0;
    return argument;
}

unsigned RunAll() {
    char* cursor = GetCommandLineA();
    NextArgument(&cursor);  // the program
    Tally tally;
    bool usable = true, any = false;
    for (char* path; usable && (path = NextArgument(&cursor)) != nullptr; any = true) usable = RunFile(path, &tally);
    if (!any) {
        out << "usage: linked_host <case file>...\n";
        return kUnusable;
    }
    out << "linked host: " << tally.cases << " cases, " << tally.failures << " failures\n";
    if (!usable) return kUnusable;
    return tally.failures == 0 ? kAllPassed : kCaseFailed;
}

}  // namespace

extern "C" [[noreturn]] void HostMain() {
    const unsigned status = RunAll();
    out.flush();
    ExitProcess(status);
}
