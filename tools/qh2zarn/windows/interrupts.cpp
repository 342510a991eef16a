#include "interrupts.h"

#include <windows.h>

namespace qh2zarn::windows {
namespace {

SRWLOCK g_lock = SRWLOCK_INIT;

// The temporary file that an interrupt removes; empty when there is none.
std::wstring g_removed_on_interrupt;

// Runs on a thread that the system starts for the event, while the main thread goes on. The
// file is open there, shared for deletion: its name goes now, or when the process has ended.
// The lock, once taken, keeps the main thread from renaming the file. Then the process ends at
// once, as a signal ends the Linux tool, with the exit code that Windows gives a program that
// Ctrl-C ends (Wine's own handler would exit with 0).
BOOL WINAPI on_console_event(DWORD) {
    AcquireSRWLockExclusive(&g_lock);
    if (!g_removed_on_interrupt.empty()) DeleteFileW(g_removed_on_interrupt.c_str());
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

}  // namespace

void catch_interrupts() noexcept { SetConsoleCtrlHandler(on_console_event, TRUE); }

interrupts_held::interrupts_held() noexcept { AcquireSRWLockExclusive(&g_lock); }

interrupts_held::~interrupts_held() { ReleaseSRWLockExclusive(&g_lock); }

void remove_on_interrupt(const std::wstring& path) { g_removed_on_interrupt = path; }

void forget_removal_on_interrupt() noexcept { g_removed_on_interrupt.clear(); }

}  // namespace qh2zarn::windows
