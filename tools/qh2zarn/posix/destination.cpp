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
#include <filesystem>
#include <utility>

#include "descriptors.h"
#include "failure.h"
#include "fatal_signals.h"

namespace qh2zarn {
namespace {

constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kPermissionBits = 07777;

// A descriptor written as it comes: standard output, or a device or pipe opened by name.
class descriptor_output final : public destination {
public:
    descriptor_output(std::string name, int fd, bool owned) : destination(std::move(name)), fd_(fd), owned_(owned) {}
    ~descriptor_output() override {
        if (owned_ && fd_ >= 0) ::close(fd_);
    }

    void write(std::span<const char> bytes) override { posix::write_all(fd_, bytes, name()); }

    void commit() override {
        if (owned_ && ::close(std::exchange(fd_, -1)) != 0) throw output_failure(name(), reason(errno));
    }

private:
    int fd_;
    bool owned_;  // false for standard output
};

// A temporary file beside the target, renamed over it at commit().
class replaced_file final : public destination {
public:
    replaced_file(std::string name, std::string target, mode_t mode);
    ~replaced_file() override;

    void write(std::span<const char> bytes) override { posix::write_all(fd_, bytes, name()); }
    void commit() override;

private:
    std::string target_;
    std::string temporary_;  // empty once committed
    int fd_ = -1;
};

std::string temporary_template(const std::string& target) {
    const std::filesystem::path path(target);
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    std::string name = ".";
    name += path.filename().string();
    name += ".XXXXXX";
    return (folder / name).string();
}

replaced_file::replaced_file(std::string name, std::string target, mode_t mode)
    : destination(std::move(name)), target_(std::move(target)) {
    std::string temporary = temporary_template(target_);
    if (!posix::fits_removal_on_signal(temporary)) throw output_failure(this->name(), reason(ENAMETOOLONG));
    {
        const posix::fatal_signals_blocked blocked;
        fd_ = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (fd_ < 0) throw output_failure(this->name(), reason(errno));
        posix::remove_on_fatal_signal(temporary);
    }
    temporary_ = std::move(temporary);
    if (::fchmod(fd_, mode) != 0) throw output_failure(this->name(), reason(errno));
}

replaced_file::~replaced_file() {
    if (fd_ >= 0) ::close(fd_);
    if (temporary_.empty()) return;
    const posix::fatal_signals_blocked blocked;
    ::unlink(temporary_.c_str());
    posix::forget_removal_on_signal();
}

void replaced_file::commit() {
    if (::fsync(fd_) != 0) throw output_failure(name(), reason(errno));
    if (::close(std::exchange(fd_, -1)) != 0) throw output_failure(name(), reason(errno));
    const posix::fatal_signals_blocked blocked;
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) throw output_failure(name(), reason(errno));
    posix::forget_removal_on_signal();
    temporary_.clear();
}

mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return kNewFileMode & ~mask;
}

}  // namespace

std::unique_ptr<destination> open_standard_output() {
    return std::make_unique<descriptor_output>(kStandardOutputName, STDOUT_FILENO, false);
}

std::unique_ptr<destination> open_output_file(const std::string& path) {
    struct stat existing {};
    if (::stat(path.c_str(), &existing) != 0) {
        if (errno != ENOENT) throw output_failure(path, reason(errno));
        return std::make_unique<replaced_file>(path, path, new_file_mode());
    }
    if (S_ISDIR(existing.st_mode)) throw output_failure(path, reason(EISDIR));
    if (S_ISREG(existing.st_mode)) {
        // Through a symbolic link: the file it names is replaced, the link stays.
        std::array<char, PATH_MAX> resolved{};
        if (::realpath(path.c_str(), resolved.data()) == nullptr) throw output_failure(path, reason(errno));
        return std::make_unique<replaced_file>(path, resolved.data(), existing.st_mode & kPermissionBits);
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw output_failure(path, reason(errno));
    return std::make_unique<descriptor_output>(path, fd, true);
}

}  // namespace qh2zarn
