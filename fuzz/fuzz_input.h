// What the fuzz targets share: taking control bytes off the front of a fuzz input, and
// reporting a mismatch so that libFuzzer (or the replay driver) stops at the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace qhzarn_fuzz {

// A fuzz input as control bytes, taken one at a time from the front, and the text after them.
// Control bytes that the input is too short for read as 0.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

    std::uint8_t Control() {
        if (rest_.empty()) return 0;
        const auto byte = static_cast<std::uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return byte;
    }

    std::string_view Rest() const { return rest_; }

private:
    std::string_view rest_;
};

// The text up to its first zero byte: what the export and the plain form read of it.
inline std::string_view UpToFirstZero(std::string_view text) { return text.substr(0, text.find('\0')); }

// A small, fast generator of sizes, seeded from control bytes.
class SizeSource {
public:
    explicit SizeSource(std::uint64_t seed) : state_(seed) {}

    // A value from 0 to most.
    std::size_t UpTo(std::size_t most) { return static_cast<std::size_t>(Next() % (std::uint64_t{most} + 1)); }

private:
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }

    std::uint64_t state_;
};

inline void PrintHex(const char* label, std::string_view bytes) {
    std::fprintf(stderr, "%s (%zu bytes):", label, bytes.size());
    for (const char c : bytes) std::fprintf(stderr, " %02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
    std::fprintf(stderr, "\n");
}

// Prints what differs and stops the process, so that the fuzzer saves the input.
[[noreturn]] inline void Mismatch(const char* what, std::string_view text, std::string_view expected,
                                  std::string_view actual) {
    std::fprintf(stderr, "MISMATCH: %s\n", what);
    PrintHex("text", text);
    PrintHex("expected", expected);
    PrintHex("actual", actual);
    __builtin_trap();
}

inline void ExpectEqual(const char* what, std::string_view text, std::string_view expected, std::string_view actual) {
    if (expected != actual) Mismatch(what, text, expected, actual);
}

}  // namespace qhzarn_fuzz
