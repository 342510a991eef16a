/*
 * Turns a byte stream that arrives in pieces of any size into lines of 16 bytes. append() gathers
 * bytes in line_ and formats it whenever it is full, so the lines do not depend on how the input
 * was cut. finish() formats what is left and the closing offset; it resets nothing, so it belongs
 * once, after the last append().
 */
#include "hex_dump.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace qh2zarn {
namespace {

constexpr std::size_t kGroupSize = 8;
constexpr char kHexDigits[] = "0123456789abcdef";

// One line: the offset, two spaces, 16 columns "xx " with a space between the groups, a space,
// then the bytes as ASCII between bars.
constexpr std::size_t kHexColumns = 2 + hex_dump::kBytesPerLine * 3 + 1 + 1;
// 52 hex columns, a bar, 16 characters, a bar and the newline make 71; the offset is appended
// separately because its width varies.
constexpr std::size_t kLineLength = kHexColumns + 1 + hex_dump::kBytesPerLine + 1 + 1;  // bars, newline
constexpr std::size_t kOffsetDigits = 16;

void append_offset(std::uint64_t offset, std::string& text) {
    char digits[kOffsetDigits + 1];
    const int n = std::snprintf(digits, sizeof digits, "%08" PRIx64, offset);
    text.append(digits, static_cast<std::size_t>(n));
}

char printable(unsigned char byte) { return byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '.'; }

void append_line(std::uint64_t offset, std::span<const unsigned char> bytes, std::string& text) {
    append_offset(offset, text);
    char line[kLineLength];
    // Blanks first, so that a short last line keeps its opening bar in the same column.
    std::fill_n(line, kHexColumns, ' ');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Byte 7 starts at column 2 + 21 = 23, byte 8 at 2 + 24 + 1 = 27, one further for the gap
        // between the groups.
        char* const column = line + 2 + 3 * i + (i < kGroupSize ? 0 : 1);
        column[0] = kHexDigits[bytes[i] >> 4];
        column[1] = kHexDigits[bytes[i] & 0xF];
    }
    char* end = line + kHexColumns;
    *end++ = '|';
    for (const unsigned char byte : bytes) *end++ = printable(byte);
    *end++ = '|';
    *end++ = '\n';
    text.append(line, end);
}

}  // namespace

void hex_dump::append(std::span<const char> bytes, std::string& text) {
    while (!bytes.empty()) {
        // With 10 bytes waiting and 20 arriving, 6 complete the line and the next round stores the
        // other 14.
        const std::size_t take = std::min(bytes.size(), kBytesPerLine - line_size_);
        std::copy_n(bytes.begin(), take, line_ + line_size_);
        line_size_ += take;
        bytes = bytes.subspan(take);
        if (line_size_ == kBytesPerLine) {
            append_line(line_offset_, line_, text);
            line_offset_ += kBytesPerLine;
            line_size_ = 0;
        }
    }
}

void hex_dump::finish(std::string& text) const {
    if (line_offset_ + line_size_ == 0) return;
    if (line_size_ > 0) append_line(line_offset_, {line_, line_size_}, text);
    append_offset(line_offset_ + line_size_, text);
    text += '\n';
}

}  // namespace qh2zarn
