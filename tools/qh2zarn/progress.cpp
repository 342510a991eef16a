#include "progress.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "console.h"

namespace qh2zarn {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(250);
// The current rate is that of the last few seconds, steady enough to read.
constexpr auto kRateWindow = std::chrono::seconds(3);
constexpr double kUnitStep = 1024.0;
constexpr int kPercent = 100;
constexpr std::array<const char*, 5> kUnits = {"B", "KiB", "MiB", "GiB", "TiB"};
constexpr long kSecondsPerMinute = 60;
constexpr long kSecondsPerHour = 60 * kSecondsPerMinute;

std::string human_size(double bytes) {
    std::size_t unit = 0;
    while (bytes >= kUnitStep && unit + 1 < kUnits.size()) {
        bytes /= kUnitStep;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
    return text;
}

// "4.2 s" below a minute, then "3:07" and "1:03:07".
std::string human_duration(double seconds) {
    char text[32];
    if (seconds < kSecondsPerMinute) {
        std::snprintf(text, sizeof text, "%.1f s", seconds);
        return text;
    }
    const long whole = std::lround(seconds);
    const long minutes = whole / kSecondsPerMinute % kSecondsPerMinute;
    if (whole < kSecondsPerHour) {
        std::snprintf(text, sizeof text, "%ld:%02ld", minutes, whole % kSecondsPerMinute);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / kSecondsPerHour, minutes,
                      whole % kSecondsPerMinute);
    }
    return text;
}

double seconds_between(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace

progress_line::progress_line(bool shown, std::optional<std::uint64_t> total)
    : shown_(shown), total_(total), start_(clock::now()), drawn_at_(start_), recent_{{start_, 0}} {}

progress_line::~progress_line() { clear(); }

void progress_line::advance(std::size_t bytes) {
    done_ += bytes;
    if (!shown_) return;
    const clock::time_point now = clock::now();
    if (now - drawn_at_ >= kRedrawInterval) draw(now);
}

double progress_line::current_rate(clock::time_point now) {
    while (recent_.size() > 1 && now - recent_[1].at >= kRateWindow) recent_.pop_front();
    const sample& oldest = recent_.front();
    const double rate = static_cast<double>(done_ - oldest.done) / seconds_between(oldest.at, now);
    recent_.push_back({now, done_});
    return rate;
}

std::string progress_line::status_text(clock::time_point now) {
    const double rate = current_rate(now);
    std::string text = "qh2zarn: " + human_size(static_cast<double>(done_));
    if (total_) {
        // A file that grows while it is read could pass its size.
        const std::uint64_t left = done_ >= *total_ ? 0 : *total_ - done_;
        const std::uint64_t percent = left == 0 ? kPercent : done_ * kPercent / *total_;
        text += " of " + human_size(static_cast<double>(*total_)) + " (" + std::to_string(percent) + "%)";
        text += ", " + human_size(rate) + "/s";
        if (rate > 0) text += ", " + human_duration(static_cast<double>(left) / rate) + " left";
        return text;
    }
    return text + ", " + human_size(rate) + "/s";
}

void progress_line::draw(clock::time_point now) {
    std::string text = status_text(now);
    const std::size_t width = text.size();
    if (width < drawn_width_) text.append(drawn_width_ - width, ' ');
    text.insert(text.begin(), '\r');
    write_to_standard_error(text);
    drawn_width_ = width;
    drawn_at_ = now;
}

void progress_line::clear() noexcept {
    if (drawn_width_ == 0) return;
    std::string blank(drawn_width_ + 2, ' ');
    blank.front() = blank.back() = '\r';
    write_to_standard_error(blank);
    drawn_width_ = 0;
}

void progress_line::finish() {
    if (!shown_) return;
    clear();
    const double seconds = seconds_between(start_, clock::now());
    write_to_standard_error("qh2zarn: " + human_size(static_cast<double>(done_)) + " in " + human_duration(seconds) +
                            ", " + human_size(static_cast<double>(done_) / seconds) + "/s\n");
}

}  // namespace qh2zarn
