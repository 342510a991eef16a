// Inputs as file descriptors.
#include "input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "descriptors.h"
#include "failure.h"

namespace qh2zarn {
namespace {

// Closes its descriptor on destruction only when it owns it, so standard input stays open.
class descriptor_input final : public input_file {
public:
    descriptor_input(std::string name, int fd, bool owned) : input_file(std::move(name)), fd_(fd), owned_(owned) {}
    ~descriptor_input() override {
        if (owned_) ::close(fd_);
    }

    std::size_t read_some(std::span<char> buffer) override { return posix::read_some(fd_, buffer, name()); }

private:
    int fd_;
    bool owned_;  // false for standard input
};

// Shared by both size functions: looked is the result of stat() or fstat(), and info is used only
// when that is 0.
std::optional<std::uint64_t> regular_file_size(int looked, const struct stat& info) {
    if (looked != 0) return 0;
    if (!S_ISREG(info.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

}  // namespace

std::unique_ptr<input_file> open_standard_input() {
    return std::make_unique<descriptor_input>(kStandardInputName, STDIN_FILENO, false);
}

std::unique_ptr<input_file> open_input_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // errno is passed on at once, before another call can change it.
    if (fd < 0) throw input_failure(path, reason(errno));
    return std::make_unique<descriptor_input>(path, fd, true);
}

std::optional<std::uint64_t> standard_input_size() {
    struct stat info {};
    // info is passed by reference, so the callee sees it filled in whichever argument is evaluated
    // first.
    return regular_file_size(::fstat(STDIN_FILENO, &info), info);
}

std::optional<std::uint64_t> input_file_size(const std::string& path) {
    struct stat info {};
    // stat() follows symbolic links as open() does, so the size is that of the file a link leads
    // to.
    return regular_file_size(::stat(path.c_str(), &info), info);
}

}  // namespace qh2zarn
