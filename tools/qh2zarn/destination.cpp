// A regular output file is written as ".NAME.XXXXXX" in its folder and renamed over NAME
// only when the whole run succeeded, so that NAME is either the complete new text or left as
// it was, even when NAME is also one of the inputs. Until then a fatal signal removes the
// temporary file.
#include "destination.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "failure.h"

namespace qh2zarn {
namespace {

constexpr const char* kStandardOutputName = "standard output";
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kPermissionBits = 07777;
constexpr std::array kFatalSignals = {SIGINT, SIGTERM, SIGHUP};

// The temporary file that a fatal signal removes; empty when there is none.
std::array<char, PATH_MAX> g_removed_on_signal{};

void remove_and_die(int signal_number) {
    if (g_removed_on_signal[0] != '\0') ::unlink(g_removed_on_signal.data());
    ::raise(signal_number);  // the default action again, through SA_RESETHAND
}

// Catches the fatal signals that are not ignored (as nohup or a background job ignore some).
void remove_on_fatal_signal() {
    struct sigaction action {};
    action.sa_handler = remove_and_die;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int s : kFatalSignals) {
        struct sigaction current {};
        if (sigaction(s, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) sigaction(s, &action, nullptr);
    }
}

// Blocks the fatal signals while the temporary file comes and goes.
class fatal_signals_blocked {
public:
    fatal_signals_blocked() noexcept {
        sigset_t fatal;
        sigemptyset(&fatal);
        for (const int s : kFatalSignals) sigaddset(&fatal, s);
        sigprocmask(SIG_BLOCK, &fatal, &saved_);
    }
    ~fatal_signals_blocked() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
    fatal_signals_blocked(const fatal_signals_blocked&) = delete;
    fatal_signals_blocked& operator=(const fatal_signals_blocked&) = delete;

private:
    sigset_t saved_;
};

mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return kNewFileMode & ~mask;
}

std::string temporary_template(const std::string& target) {
    const std::filesystem::path path(target);
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    std::string name = ".";
    name += path.filename().string();
    name += ".XXXXXX";
    return (folder / name).string();
}

}  // namespace

destination::destination() : name_(kStandardOutputName), fd_(STDOUT_FILENO), owned_(false) {}

destination::destination(const std::string& path) : name_(path), fd_(-1), owned_(true) {
    struct stat existing {};
    if (::stat(path.c_str(), &existing) != 0) {
        if (errno != ENOENT) throw output_failure(name_, reason(errno));
        open_beside(path, new_file_mode());
    } else if (S_ISDIR(existing.st_mode)) {
        throw output_failure(name_, reason(EISDIR));
    } else if (S_ISREG(existing.st_mode)) {
        // Through a symbolic link: the file it names is replaced, the link stays.
        std::array<char, PATH_MAX> resolved{};
        if (::realpath(path.c_str(), resolved.data()) == nullptr) throw output_failure(name_, reason(errno));
        open_beside(resolved.data(), existing.st_mode & kPermissionBits);
    } else {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) throw output_failure(name_, reason(errno));
    }
}

void destination::open_beside(const std::string& target, mode_t mode) {
    std::string name = temporary_template(target);
    if (name.size() >= g_removed_on_signal.size()) throw output_failure(name_, reason(ENAMETOOLONG));
    {
        const fatal_signals_blocked blocked;
        fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd_ < 0) throw output_failure(name_, reason(errno));
        std::memcpy(g_removed_on_signal.data(), name.c_str(), name.size() + 1);
        remove_on_fatal_signal();
    }
    target_ = target;
    temporary_ = std::move(name);
    if (::fchmod(fd_, mode) != 0) throw output_failure(name_, reason(errno));
}

destination::~destination() {
    if (owned_ && fd_ >= 0) ::close(fd_);
    if (temporary_.empty()) return;
    const fatal_signals_blocked blocked;
    ::unlink(temporary_.c_str());
    g_removed_on_signal[0] = '\0';
}

void destination::commit() {
    if (!owned_) return;
    if (!temporary_.empty() && ::fsync(fd_) != 0) throw output_failure(name_, reason(errno));
    if (::close(std::exchange(fd_, -1)) != 0) throw output_failure(name_, reason(errno));
    if (temporary_.empty()) return;
    const fatal_signals_blocked blocked;
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) throw output_failure(name_, reason(errno));
    g_removed_on_signal[0] = '\0';
    temporary_.clear();
}

}  // namespace qh2zarn
