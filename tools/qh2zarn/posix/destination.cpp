// A regular output file is written as ".NAME.XXXXXX" in its folder and renamed over NAME
// only when the whole run succeeded, so that NAME is either the complete new text or left as
// it was, even when NAME is also one of the inputs. Until then a fatal signal removes the
// temporary file. The new file keeps the old one's owner, group and permission bits (not its
// set-user-ID, set-group-ID and sticky bits); where it could not keep the owner or group, or
// the user could not open the old file for writing, the file is left alone.
#include "destination.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "descriptor_paths.h"
#include "descriptors.h"
#include "failure.h"
#include "fatal_signals.h"
#include "standard_streams.h"

namespace qh2zarn {
namespace {

constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kKeptModeBits = 0777;

// A descriptor written as it comes: standard output, one that the path names, or a device or
// pipe opened by name.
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
    bool owned_;  // false for a descriptor that the process had at start-up
};

// What the new file takes over from the one it replaces.
struct file_identity {
    mode_t mode;
    std::optional<uid_t> owner{};  // nothing for a new file
    gid_t group = 0;
};

std::string folder_of(const std::string& file) {
    const std::filesystem::path path(file);
    return path.has_parent_path() ? path.parent_path().string() : ".";
}

// ".NAME.XXXXXX" in the folder of the file NAME, removed again unless renamed.
class temporary_file {
public:
    temporary_file(const std::string& name, const std::string& target, bool target_exists);
    ~temporary_file();
    temporary_file(const temporary_file&) = delete;
    temporary_file& operator=(const temporary_file&) = delete;

    [[nodiscard]] int fd() const noexcept { return fd_; }

    // Flushes the file to the disk, closes it and puts it in place of target.
    void rename_over(const std::string& name, const std::string& target);

private:
    std::string path_;  // empty once renamed
    int fd_ = -1;
};

std::string temporary_template(const std::string& target) {
    std::string name = ".";
    name += std::filesystem::path(target).filename().string();
    name += ".XXXXXX";
    return (std::filesystem::path(folder_of(target)) / name).string();
}

temporary_file::temporary_file(const std::string& name, const std::string& target, bool target_exists)
    : path_(temporary_template(target)) {
    if (!posix::fits_removal_on_signal(path_)) throw output_failure(name, reason(ENAMETOOLONG));
    const posix::fatal_signals_blocked blocked;
    fd_ = ::mkostemp(path_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        path_.clear();
        // The shell's "> FILE" could write such a file in place; say why this cannot.
        if (errno == EACCES && target_exists) {
            throw output_failure(name, "Permission denied in its folder, where the new text is written first");
        }
        throw output_failure(name, reason(errno));
    }
    posix::remove_on_fatal_signal(path_);
}

temporary_file::~temporary_file() {
    if (fd_ >= 0) ::close(fd_);
    if (path_.empty()) return;
    const posix::fatal_signals_blocked blocked;
    ::unlink(path_.c_str());
    posix::forget_removal_on_signal();
}

void temporary_file::rename_over(const std::string& name, const std::string& target) {
    if (::fsync(fd_) != 0) throw output_failure(name, reason(errno));
    if (::close(std::exchange(fd_, -1)) != 0) throw output_failure(name, reason(errno));
    const posix::fatal_signals_blocked blocked;
    if (::rename(path_.c_str(), target.c_str()) != 0) throw output_failure(name, reason(errno));
    posix::forget_removal_on_signal();
    path_.clear();
}

// A temporary file beside the target, renamed over it at commit().
class replaced_file final : public destination {
public:
    replaced_file(std::string name, std::string target, const file_identity& identity);

    void write(std::span<const char> bytes) override { posix::write_all(temporary_.fd(), bytes, name()); }
    void commit() override;

private:
    void take_identity(const file_identity& identity);
    void flush_folder() const;

    std::string target_;
    temporary_file temporary_;
};

replaced_file::replaced_file(std::string name, std::string target, const file_identity& identity)
    : destination(std::move(name)),
      target_(std::move(target)),
      temporary_(this->name(), target_, identity.owner.has_value()) {
    take_identity(identity);
}

void replaced_file::take_identity(const file_identity& identity) {
    const int fd = temporary_.fd();
    if (identity.owner) {
        struct stat created {};
        if (::fstat(fd, &created) != 0) throw output_failure(name(), reason(errno));
        const bool same_owner = created.st_uid == *identity.owner;
        if ((!same_owner || created.st_gid != identity.group) && ::fchown(fd, *identity.owner, identity.group) != 0) {
            if (errno != EPERM) throw output_failure(name(), reason(errno));
            throw output_failure(name(), same_owner
                                             ? "its group is one you are not in, and replacing it would change it"
                                             : "another user owns it, and replacing it would make it yours");
        }
    }
    // After fchown, which may clear the set-user-ID and set-group-ID bits in any case.
    if (::fchmod(fd, identity.mode) != 0) throw output_failure(name(), reason(errno));
}

void replaced_file::commit() {
    temporary_.rename_over(name(), target_);
    flush_folder();
}

// So that a crash cannot undo the rename. A file system that does not flush folders answers
// EINVAL; nothing more can be done there.
void replaced_file::flush_folder() const {
    const int folder = ::open(folder_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool flushed = folder >= 0 && (::fsync(folder) == 0 || errno == EINVAL);
    const int error = errno;
    if (folder >= 0) ::close(folder);
    if (!flushed) throw output_failure(name(), "replaced, but its folder could not be flushed: " + reason(error));
}

mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return kNewFileMode & ~mask;
}

// Fails as the shell's "> FILE" would, for a file that the user may not write.
void check_writable(const std::string& name, const std::string& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw output_failure(name, reason(errno));
    ::close(fd);
}

std::unique_ptr<destination> write_through_descriptor(const std::string& name, int fd) {
    if (posix::closed_at_start(fd) || ::fcntl(fd, F_GETFD) < 0) throw output_failure(name, reason(EBADF));
    return std::make_unique<descriptor_output>(name, fd, false);
}

}  // namespace

std::unique_ptr<destination> open_standard_output() {
    return write_through_descriptor(kStandardOutputName, STDOUT_FILENO);
}

std::unique_ptr<destination> open_output_file(const std::string& path) {
    const posix::link_end end = posix::follow_links(path);
    if (end.error != 0) throw output_failure(path, reason(end.error));
    if (end.descriptor) return write_through_descriptor(path, *end.descriptor);

    struct stat existing {};
    if (::stat(end.path.c_str(), &existing) != 0) {
        if (errno != ENOENT) throw output_failure(path, reason(errno));
        return std::make_unique<replaced_file>(path, end.path, file_identity{.mode = new_file_mode()});
    }
    if (S_ISDIR(existing.st_mode)) throw output_failure(path, reason(EISDIR));
    if (S_ISREG(existing.st_mode)) {
        check_writable(path, end.path);
        const file_identity identity{
            .mode = existing.st_mode & kKeptModeBits, .owner = existing.st_uid, .group = existing.st_gid};
        return std::make_unique<replaced_file>(path, end.path, identity);
    }
    const int fd = ::open(end.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw output_failure(path, reason(errno));
    return std::make_unique<descriptor_output>(path, fd, true);
}

}  // namespace qh2zarn
