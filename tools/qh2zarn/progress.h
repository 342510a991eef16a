// A progress line on standard error: bytes read so far, the percentage when the total is
// known, and the speed; redrawn a few times a second, erased at the end.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace qh2zarn {

class progress_line {
public:
    // A hidden line does nothing. total is the size of all inputs, when every one has a size.
    progress_line(bool shown, std::optional<std::uint64_t> total);
    ~progress_line();
    progress_line(const progress_line&) = delete;
    progress_line& operator=(const progress_line&) = delete;

    // Counts bytes read; redraws the line when the last drawing is old enough.
    void advance(std::size_t bytes);

    // Erases the line, as before a message or at the end.
    void clear() noexcept;

private:
    using clock = std::chrono::steady_clock;

    void draw(clock::time_point now);

    bool shown_;
    std::optional<std::uint64_t> total_;
    std::uint64_t done_ = 0;
    clock::time_point start_;
    clock::time_point drawn_at_;
    std::size_t drawn_width_ = 0;  // characters on screen, 0 when erased
};

}  // namespace qh2zarn
