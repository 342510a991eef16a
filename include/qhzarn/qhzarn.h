// qhzarn: bounded, streaming conversion of Qh315 text to Zarn text.
//
// The same conversion as the export CovQh315ZarnFunc, over length-delimited input: a zero byte
// is an ordinary byte here, copied through, and reads as 0x00 where the conversion looks at the
// bytes before a unit. For input without a zero byte every function below gives exactly the
// bytes of the export's converted text.
//
// Buffer contract of `converter::convert` (as in encoding_rs):
//  - Output is written only inside the span given, from its first byte; `written` says how many
//    bytes of it are converted text. Bytes of the span after `written` are unspecified.
//  - Input is consumed from the front; `read` says how much. `status::input_empty` means all
//    input was consumed; `status::output_full` means the output span could take no more, and
//    the caller calls again with the unread input and fresh output space.
//  - Input may be cut anywhere, into pieces of any size, even one byte; output spans may be of
//    any size, even one byte. The concatenated output is the same for every way of cutting.
//  - Output is final when written, but the converter holds some back until it knows it is
//    final: in conversion mode at most 14 bytes (the last 8 can still be rewritten by a marked
//    glyph that follows) and a lead byte whose unit continues in the next piece. Memory does
//    not grow with the text.
//  - With mode::strip_brackets it also holds an open passage: the text from an opening bracket
//    that is not closed yet. Memory grows only with such a passage, not with the text.
//  - With mode::strip_exact it holds the text since the last bracket decision instead: a
//    closing bracket A1 BD drops everything back to the last opening bracket, or to the last
//    closing bracket, or to the start of the text. Text without brackets is therefore held (in
//    memory, growing) until the text ends; text with brackets is held from one bracket to the next.
//    In both stripping modes `convert` throws std::bad_alloc when memory for held text runs out;
//    it has then read and written nothing in that call.
//  - `last` marks the end of the text. The call that returns `status::input_empty` with
//    `last` set has delivered everything; the converter then starts a new text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qhzarn {

// The version of the converter, as the Windows DLL's version resource gives it.
inline constexpr std::string_view version = "1.0.0.1";

// Bracket stripping removes every passage from an opening bracket A1 BC through the next closing
// bracket A1 BD before converting. mode::strip_brackets finds brackets unit by unit, as the
// conversion sees the text: a byte of 0x80 or above takes the byte after it with it, so the
// A1 BD inside the characters D0 A1 BD DA (xiao jie) is no bracket, and a closing bracket without
// an opening one before it is kept as text. mode::strip_exact is the export's mode 0, for results
// that must match the Windows DLL's: it finds brackets at any byte offset, also across two
// characters, and a closing bracket without an opening one drops all the text before it. In both,
// an opening bracket that is never closed is kept with all that follows, and of two opening
// brackets before a closing one, the later starts the passage.
enum class mode : unsigned char {
    convert,         // convert the whole text (the export's modes other than 0)
    strip_brackets,  // first remove bracketed passages found unit by unit
    strip_exact,     // first remove them as the export's mode 0 does (byte offsets)
};

// The most bytes a text of n bytes converts to: 4 x n, or nothing when that overflows.
[[nodiscard]] constexpr std::optional<std::size_t> max_converted_size(std::size_t n) noexcept {
    constexpr std::size_t kGrowth = 4;
    if (n > std::numeric_limits<std::size_t>::max() / kGrowth) return std::nullopt;
    return kGrowth * n;
}

// Converts a whole text. Throws std::length_error when the result could not be sized.
[[nodiscard]] std::string convert(std::string_view text, mode m = mode::convert);

// The text without its bracketed passages (the first step of mode::strip_brackets).
[[nodiscard]] std::string strip_brackets(std::string_view text);

// The text without its bracketed passages as the export's mode 0 finds them (the first step of
// mode::strip_exact).
[[nodiscard]] std::string strip_exact(std::string_view text);

enum class status : unsigned char {
    input_empty,  // all input consumed; give more, or it was the end
    output_full,  // the output span is used up; call again with the rest of the input
};

struct result {
    qhzarn::status status;
    std::size_t read;     // input bytes consumed
    std::size_t written;  // output bytes written, from the start of the output span
};

// Converts a text fed in pieces into output spans of any size (see the contract above).
class converter {
public:
    explicit converter(mode m = mode::convert) noexcept;

    // Converts as much of input into output as fits; `last` says that input ends the text.
    [[nodiscard]] result convert(std::string_view input, std::span<char> output, bool last);

    // Output space that the next call with `last` set and input_length more input bytes needs
    // at most to return status::input_empty; nothing when that overflows.
    [[nodiscard]] std::optional<std::size_t> max_output_size(std::size_t input_length) const noexcept;

    // Forgets the current text; the next call starts a new one.
    void reset() noexcept;

private:
    void start_text() noexcept;
    result convert_kept(const std::uint8_t* input, std::size_t n, std::span<char> output, bool last);
    result strip_and_convert(std::string_view input, std::span<char> output, bool last);
    bool hold(std::string_view slice, bool moved);
    void scan_held(bool text_ends);
    void deliver(std::span<char> output, std::size_t& written, std::size_t keep) noexcept;
    void convert_unit(const std::uint8_t* unit, std::size_t length, bool text_ends);
    std::size_t convert_in_place(const std::uint8_t* input, std::size_t n, bool text_ends, std::uint8_t* out,
                                 std::size_t room, std::size_t& written);

    static constexpr std::size_t kHeldCapacity = 16;

    qhzarn::mode mode_;
    std::uint8_t held_[kHeldCapacity];  // output not yet delivered; its last 8 bytes can change
    std::size_t held_size_ = 0;
    std::uint8_t before_[4] = {};    // the raw bytes before the next unit
    std::uint8_t pending_lead_ = 0;  // a lead byte whose unit continues in the next piece
    bool has_pending_lead_ = false;

    // Stripping mode: bytes kept but not yet converted, then the text from the run start on.
    std::string strip_buffer_;
    std::size_t kept_size_ = 0;
    std::size_t kept_converted_ = 0;
    std::size_t scan_position_ = 0;
    bool passage_open_ = false;  // mode::strip_brackets: the run start is an open passage's bracket
    bool strip_done_ = false;
};

}  // namespace qhzarn
