#include "fatal_signals.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstring>

namespace qh2zarn::posix {
namespace {

constexpr std::array kFatalSignals = {SIGINT, SIGTERM, SIGHUP};

// The temporary file that a fatal signal removes; empty when there is none.
std::array<char, PATH_MAX> g_removed_on_signal{};

void remove_and_die(int signal_number) {
    if (g_removed_on_signal[0] != '\0') ::unlink(g_removed_on_signal.data());
    ::raise(signal_number);  // the default action again, through SA_RESETHAND
}

// Catches the fatal signals that are not ignored (as nohup or a background job ignore some).
void catch_fatal_signals() noexcept {
    struct sigaction action {};
    action.sa_handler = remove_and_die;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int s : kFatalSignals) {
        struct sigaction current {};
        if (sigaction(s, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) sigaction(s, &action, nullptr);
    }
}

}  // namespace

fatal_signals_blocked::fatal_signals_blocked() noexcept {
    sigset_t fatal;
    sigemptyset(&fatal);
    for (const int s : kFatalSignals) sigaddset(&fatal, s);
    sigprocmask(SIG_BLOCK, &fatal, &saved_);
}

fatal_signals_blocked::~fatal_signals_blocked() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

bool fits_removal_on_signal(const std::string& path) noexcept { return path.size() < g_removed_on_signal.size(); }

void remove_on_fatal_signal(const std::string& path) noexcept {
    std::memcpy(g_removed_on_signal.data(), path.c_str(), path.size() + 1);
    catch_fatal_signals();
}

void forget_removal_on_signal() noexcept { g_removed_on_signal[0] = '\0'; }

}  // namespace qh2zarn::posix
