// The temporary output file that a fatal signal removes before the process ends.
#pragma once

#include <signal.h>

#include <string>

namespace qh2zarn::posix {

// Blocks the fatal signals while the temporary file comes and goes.
class fatal_signals_blocked {
public:
    fatal_signals_blocked() noexcept;
    ~fatal_signals_blocked();
    fatal_signals_blocked(const fatal_signals_blocked&) = delete;
    fatal_signals_blocked& operator=(const fatal_signals_blocked&) = delete;

private:
    sigset_t saved_;
};

// Whether a path fits the place that remove_on_fatal_signal keeps it in.
[[nodiscard]] bool fits_removal_on_signal(const std::string& path) noexcept;

// From now on a fatal signal removes the file at path (which fits), until
// forget_removal_on_signal(). Call both with the fatal signals blocked.
void remove_on_fatal_signal(const std::string& path) noexcept;
void forget_removal_on_signal() noexcept;

}  // namespace qh2zarn::posix
