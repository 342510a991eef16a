// A hex dump in the layout of `hexdump -C`, without folding repeated lines:
//   00000000  f9 c5 f8 d7 20 f9 d4 f8  e9 20 f9 cb f9 fa f8 e9  |.... .... ......|
// an offset of at least 8 hex digits, 16 bytes in two groups of 8, the printable ASCII between
// bars, and after the last line the total length. Nothing at all for no bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace qh2zarn {

class hex_dump {
public:
    // Appends the lines that `bytes` completes to text; a partial line waits for more bytes.
    void append(std::span<const char> bytes, std::string& text);

    // Appends the partial line and the total length.
    void finish(std::string& text) const;

    static constexpr std::size_t kBytesPerLine = 16;

private:
    std::uint64_t line_offset_ = 0;
    unsigned char line_[kBytesPerLine] = {};
    std::size_t line_size_ = 0;
};

}  // namespace qh2zarn
