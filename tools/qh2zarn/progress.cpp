/*
 * Draws one status line that overwrites itself. advance() counts bytes and calls draw() once the
 * last drawing is at least 250 ms old. draw() keeps the line's width in drawn_width_, from which
 * the next draw() or clear() knows how much to cover; at 0 clear() writes nothing, so calling it
 * again is harmless.
 */
#include "progress.h"

#include <array>
#include <cstdio>
#include <string>

#include "console.h"

namespace qh2zarn {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(250);
constexpr double kUnitStep = 1024.0;
constexpr int kPercent = 100;
constexpr std::array<const char*, 5> kUnits = {"B", "KiB", "MiB", "GiB", "TiB"};

std::string human_size(double bytes) {
    std::size_t unit = 0;
    // 1536 becomes "1.5 KiB"; at TiB the division stops and the number just grows.
    while (bytes >= kUnitStep && unit + 1 < kUnits.size()) {
        bytes /= kUnitStep;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
    return text;
}

}  // namespace

progress_line::progress_line(bool shown, std::optional<std::uint64_t> total)
    : shown_(shown), total_(total), start_(clock::now()), drawn_at_(start_) {}

progress_line::~progress_line() { clear(); }

void progress_line::advance(std::size_t bytes) {
    done_ += bytes;
    if (!shown_) return;
    const clock::time_point now = clock::now();
    if (now - drawn_at_ >= kRedrawInterval) draw(now);
}

void progress_line::draw(clock::time_point now) {
    const double seconds = std::chrono::duration<double>(now - start_).count();
    std::string text = "qh2zarn: " + human_size(static_cast<double>(done_));
    // A total of 0 gives 100% through the comparison and never reaches the division.
    if (total_) {
        // A file that grows while it is read could pass its size.
        const std::uint64_t percent = done_ >= *total_ ? kPercent : done_ * kPercent / *total_;
        text += " of " + human_size(static_cast<double>(*total_)) + " (" + std::to_string(percent) + "%)";
    }
    // advance() draws no sooner than 250 ms after start_, so seconds is not 0 here.
    text += ", " + human_size(static_cast<double>(done_) / seconds) + "/s";
    const std::size_t width = text.size();
    // After 40 characters, a line of 37 gets 3 spaces to cover the old tail.
    if (width < drawn_width_) text.append(drawn_width_ - width, ' ');
    text.insert(text.begin(), '\r');
    write_to_standard_error(text);
    drawn_width_ = width;
    drawn_at_ = now;
}

void progress_line::clear() noexcept {
    if (drawn_width_ == 0) return;
    // The two extra characters become carriage returns around exactly drawn_width_ blanks, leaving
    // the cursor at the line's start.
    std::string blank(drawn_width_ + 2, ' ');
    blank.front() = blank.back() = '\r';
    write_to_standard_error(blank);
    drawn_width_ = 0;
}

}  // namespace qh2zarn
