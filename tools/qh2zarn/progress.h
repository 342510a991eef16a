// A progress line on standard error, as pv draws one: bytes read so far, the percentage and
// the time left when the total is known, and the current rate; redrawn a few times a second,
// and at the end replaced by a summary line (size, time, average rate).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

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

    // Erases the line, as before a message.
    void clear() noexcept;

    // Erases the line and leaves the summary in its place, at the end of a run that succeeded.
    void finish();

private:
    using clock = std::chrono::steady_clock;

    struct sample {
        clock::time_point at;
        std::uint64_t done;
    };

    void draw(clock::time_point now);
    [[nodiscard]] double current_rate(clock::time_point now);
    [[nodiscard]] std::string status_text(clock::time_point now);

    bool shown_;
    std::optional<std::uint64_t> total_;
    std::uint64_t done_ = 0;
    clock::time_point start_;
    clock::time_point drawn_at_;
    std::deque<sample> recent_;    // the counts at the drawings of the last few seconds
    std::size_t drawn_width_ = 0;  // characters on screen, 0 when erased
};

}  // namespace qh2zarn
