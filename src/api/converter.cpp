// The streaming converter.
//
// Conversion mode keeps the output that a back-step can still rewrite (the last 8 bytes) in
// held_, in front of which everything is final. With room in the output span, a piece of input
// is converted straight into it behind a copy of held_; with little room, one unit at a time is
// converted into held_, which then never exceeds 8 bytes plus one unit's output.
#include <algorithm>
#include <cstring>

#include "engine/bracket_scan.h"
#include "engine/pass.h"
#include "engine/pass_codes.h"
#include "qhzarn/qhzarn.h"

namespace qhzarn {
namespace {

using detail::kMaxBackStep;

// Output room from which a piece is converted in place rather than one unit at a time.
constexpr std::size_t kInPlaceUnits = 64;

// Stripping mode: input scanned per round, which bounds what a round keeps.
constexpr std::size_t kStripSlice = std::size_t{64} * 1024;

// The most source bytes that one unit takes.
constexpr std::size_t kUnitBytes = 2;

detail::Lookbehind LoadLookbehind(const std::uint8_t (&bytes)[4]) {
    detail::Lookbehind before{};
    std::memcpy(before.bytes, bytes, sizeof bytes);
    return before;
}

const std::uint8_t* Bytes(std::string_view text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }

std::optional<std::size_t> Add(std::optional<std::size_t> a, std::size_t b) {
    if (!a || *a > std::numeric_limits<std::size_t>::max() - b) return std::nullopt;
    return *a + b;
}

}  // namespace

converter::converter(qhzarn::mode m) noexcept : mode_(m) {}

void converter::start_text() noexcept {
    held_size_ = 0;
    std::memset(before_, 0, sizeof before_);
    pending_lead_ = 0;
    has_pending_lead_ = false;
}

void converter::reset() noexcept {
    start_text();
    strip_buffer_.clear();
    kept_size_ = 0;
    kept_converted_ = 0;
    scan_position_ = 0;
    strip_done_ = false;
}

std::optional<std::size_t> converter::max_output_size(std::size_t input_length) const noexcept {
    std::size_t unconverted = has_pending_lead_ ? 1 : 0;
    unconverted += strip_buffer_.size() - kept_converted_;
    if (input_length > std::numeric_limits<std::size_t>::max() - unconverted) return std::nullopt;
    return Add(max_converted_size(input_length + unconverted), held_size_);
}

result converter::convert(std::string_view input, std::span<char> output, bool last) {
    if (mode_ == mode::strip_brackets) return strip_and_convert(input, output, last);
    return convert_kept(Bytes(input), input.size(), output, last);
}

void converter::deliver(std::span<char> output, std::size_t& written, std::size_t keep) noexcept {
    if (held_size_ <= keep) return;
    const std::size_t give = std::min(held_size_ - keep, output.size() - written);
    if (give == 0) return;  // an empty output span may have no data pointer at all
    std::memcpy(output.data() + written, held_, give);
    std::memmove(held_, held_ + give, held_size_ - give);
    held_size_ -= give;
    written += give;
}

void converter::convert_unit(const std::uint8_t* unit, std::size_t length, bool text_ends) {
    std::uint8_t local[detail::RunRoom(kHeldCapacity, kUnitBytes)];
    detail::OutputCursor cursor;
    detail::Lookbehind before = LoadLookbehind(before_);
    detail::ConvertBehindHeld(held_, held_size_, 0, unit, length, text_ends, before, local, cursor);
    std::memcpy(before_, before.bytes, sizeof before_);
    std::memcpy(held_, local, cursor.position);
    held_size_ = cursor.position;
}

std::size_t converter::convert_in_place(const std::uint8_t* input, std::size_t n, bool text_ends, std::uint8_t* out,
                                        std::size_t room, std::size_t& written) {
    const std::size_t take = std::min(n, (room - held_size_ - detail::kScribbleBytes) / detail::kMaxGrowth);
    detail::OutputCursor cursor;
    detail::Lookbehind before = LoadLookbehind(before_);
    const std::size_t used =
        detail::ConvertBehindHeld(held_, held_size_, 0, input, take, text_ends && take == n, before, out, cursor);
    std::memcpy(before_, before.bytes, sizeof before_);
    held_size_ = std::min(cursor.position, kMaxBackStep);
    std::memcpy(held_, out + cursor.position - held_size_, held_size_);
    written += cursor.position - held_size_;
    return used;
}

result converter::convert_kept(const std::uint8_t* input, std::size_t n, std::span<char> output, bool last) {
    auto* const out = reinterpret_cast<std::uint8_t*>(output.data());
    std::size_t read = 0;
    std::size_t written = 0;
    for (;;) {
        deliver(output, written, kMaxBackStep);
        if (held_size_ > kMaxBackStep) return {status::output_full, read, written};

        if (has_pending_lead_) {
            if (read < n) {
                const std::uint8_t unit[kUnitBytes] = {pending_lead_, input[read++]};
                has_pending_lead_ = false;
                convert_unit(unit, kUnitBytes, true);
            } else if (last) {
                has_pending_lead_ = false;
                convert_unit(&pending_lead_, 1, true);
            } else {
                return {status::input_empty, read, written};
            }
            continue;
        }

        if (read == n) {
            if (!last) return {status::input_empty, read, written};
            deliver(output, written, 0);
            if (held_size_ > 0) return {status::output_full, read, written};
            start_text();
            return {status::input_empty, read, written};
        }

        if (read + 1 == n && input[read] >= detail::kFirstLeadByte) {
            // A lead byte ends the input: alone at the end of the text, else it waits for its trail.
            if (last) {
                convert_unit(input + read, 1, true);
            } else {
                pending_lead_ = input[read];
                has_pending_lead_ = true;
            }
            ++read;
            continue;
        }

        const std::size_t room = output.size() - written;
        if (room >= detail::RunRoom(held_size_, kInPlaceUnits)) {
            read += convert_in_place(input + read, n - read, last, out + written, room, written);
            continue;
        }
        const std::size_t unit = input[read] >= detail::kFirstLeadByte ? kUnitBytes : 1;
        convert_unit(input + read, unit, true);
        read += unit;
    }
}

result converter::strip_and_convert(std::string_view input, std::span<char> output, bool last) {
    std::size_t read = 0;
    std::size_t written = 0;
    for (;;) {
        const result kept = convert_kept(Bytes(strip_buffer_) + kept_converted_, kept_size_ - kept_converted_,
                                         output.subspan(written), strip_done_);
        kept_converted_ += kept.read;
        written += kept.written;
        if (kept.status == status::output_full) return {status::output_full, read, written};
        if (strip_done_) {
            reset();
            return {status::input_empty, read, written};
        }
        strip_buffer_.erase(0, kept_size_);
        scan_position_ -= kept_size_;
        kept_size_ = 0;
        kept_converted_ = 0;
        if (read == input.size() && !last) return {status::input_empty, read, written};

        // Scan a slice: kept stretches move to the front, dropped ones go, the run start stays.
        const std::size_t slice = std::min(input.size() - read, kStripSlice);
        strip_buffer_.append(input.substr(read, slice));
        read += slice;
        const bool text_ends = last && read == input.size();
        auto* const text = reinterpret_cast<std::uint8_t*>(strip_buffer_.data());
        detail::BracketScan scan{scan_position_, 0};
        detail::ScanBrackets(text, strip_buffer_.size(), text_ends, scan, [&](std::size_t begin, std::size_t end) {
            std::memmove(text + kept_size_, text + begin, end - begin);
            kept_size_ += end - begin;
        });
        strip_buffer_.erase(kept_size_, scan.run_start - kept_size_);
        scan_position_ = scan.position - (scan.run_start - kept_size_);
        strip_done_ = text_ends;
    }
}

}  // namespace qhzarn
