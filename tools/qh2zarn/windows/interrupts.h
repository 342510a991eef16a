// The temporary output file that Ctrl-C, Ctrl-Break or closing the console removes before
// the process ends.
#pragma once

#include <string>

namespace qh2zarn::windows {

// Installs the console handler; the entry point calls it once. The handler ends the process,
// with or without a temporary file to remove first.
void catch_interrupts() noexcept;

// Holds the handler off while the temporary file comes and goes: it runs on a thread of its
// own, and would otherwise find a file half created, or already renamed.
class interrupts_held {
public:
    interrupts_held() noexcept;
    ~interrupts_held();
    interrupts_held(const interrupts_held&) = delete;
    interrupts_held& operator=(const interrupts_held&) = delete;
};

// From now on an interrupt removes the file at path, until forget_removal_on_interrupt().
// Call both while interrupts are held.
void remove_on_interrupt(const std::wstring& path);
void forget_removal_on_interrupt() noexcept;

}  // namespace qh2zarn::windows
