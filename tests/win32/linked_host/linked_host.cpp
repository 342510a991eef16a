// A host that links QhToZarnDLL.dll the way applications do: through include/QhToZarnDLL.h and
// an import library, with no GetProcAddress. The same source is built by clang in MSVC mode
// (linked by lld-link against QhToZarnDLL.lib) and by MinGW's g++ (linked by ld against
// libQhToZarnDLL.dll.a). It uses no C or C++ run-time library, which the MSVC build could not
// have here: it declares the few kernel32 functions it calls itself and starts at HostMain.
//
// usage: linked_host <case file>...
//
// Runs every case of the files (format in tests/cases/case_file.h) through CovQh315ZarnFunc,
// with guard bytes after the target, prints each failing case and a summary line, and exits with
// 0 when every case passes, 1 when one fails and 2 when a file cannot be read or parsed.
#include "QhToZarnDLL.h"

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
constexpr int kFieldCount = 5;  // mode | source | target | targetSize | expected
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
    int mode = 0;
    int target_size = 0;
    Text fields[kFieldCount];
    Text name{nullptr, nullptr};
};

// Splits a case line into its fields and name; false when it has not five fields.
bool SplitCase(Text line, Case* c) {
    const char* comment = Find(line, '#');
    if (comment < line.end) c->name = Trim({comment + 1, line.end});
    line.end = comment;
    for (int k = 0; k < kFieldCount; ++k) {
        const char* bar = Find(line, '|');
        if ((bar == line.end) != (k + 1 == kFieldCount)) return false;
        c->fields[k] = Trim({line.begin, bar});
        line.begin = bar + 1;
    }
    return ParseInt(c->fields[0], &c->mode) && ParseInt(c->fields[3], &c->target_size);
}

bool SameBytes(const unsigned char* a, const unsigned char* b, Size length) {
    for (Size k = 0; k < length; ++k) {
        if (a[k] != b[k]) return false;
    }
    return true;
}

enum class Outcome { passed, failed, malformed };

// Runs one case: source with its zero, then the target followed by guard bytes, then what the
// target must hold afterwards, all in one block.
Outcome RunCase(const Case& c) {
    const long source_length = ParseBytes(c.fields[1], nullptr);
    const long target_length = ParseBytes(c.fields[2], nullptr);
    const long expected_length = ParseBytes(c.fields[4], nullptr);
    if (source_length < 0 || target_length < 0 || expected_length != target_length) return Outcome::malformed;
    const Size buffer_length = static_cast<Size>(target_length);
    auto* source = static_cast<unsigned char*>(Allocate(static_cast<Size>(source_length) + 1 + 2 * buffer_length +
                                                        kGuardLength));
    if (source == nullptr) return Outcome::malformed;
    unsigned char* target = source + source_length + 1;
    unsigned char* expected = target + buffer_length + kGuardLength;
    ParseBytes(c.fields[1], source);
    ParseBytes(c.fields[2], target);
    ParseBytes(c.fields[4], expected);
    for (Size k = 0; k < kGuardLength; ++k) target[buffer_length + k] = kGuardByte;

    CovQh315ZarnFunc(reinterpret_cast<char*>(source), reinterpret_cast<char*>(target), c.target_size, c.mode);

    bool guard_intact = true;
    for (Size k = 0; k < kGuardLength; ++k) guard_intact = guard_intact && target[buffer_length + k] == kGuardByte;
    const bool passed = guard_intact && SameBytes(target, expected, buffer_length);
    if (!passed) {
        out << c.path << ":" << c.line << ": ";
        out.text(c.name);
        out << ": FAILED (mode " << c.mode << ", targetSize " << c.target_size << ")\n    source   ";
        out.hex(source, static_cast<Size>(source_length));
        out << "\n    expected ";
        out.hex(expected, buffer_length);
        out << "\n    actual   ";
        out.hex(target, buffer_length);
        out << (guard_intact ? "\n" : "\n    wrote past the end of the target\n");
    }
    Release(source);
    return passed ? Outcome::passed : Outcome::failed;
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
