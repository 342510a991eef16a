/*
 * Wraps open(), read() and write() so that callers see a byte count, a finished write or an
 * exception. The input_file constructor obtains the descriptor that read_some() reads and the
 * destructor closes. Both loops repeat a call that a signal interrupted before it moved any data.
 */
#include "file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "failure.h"

namespace qh2zarn {
namespace {

int open_for_reading(const std::string& path) {
    if (path == kStandardInputPath) return STDIN_FILENO;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw input_failure(path, reason(errno));
    return fd;
}

}  // namespace

// fd_ is declared before owned_, so it is already set when owned_ is computed from it.
input_file::input_file(const std::string& path)
    : name_(path == kStandardInputPath ? kStandardInputName : path),
      fd_(open_for_reading(path)),
      owned_(fd_ != STDIN_FILENO) {}

input_file::~input_file() {
    if (owned_) ::close(fd_);
}

std::size_t input_file::read_some(std::span<char> buffer) {
    for (;;) {
        const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) throw input_failure(name_, reason(errno));
    }
}

void write_all(int fd, std::span<const char> data, const std::string& name) {
    while (!data.empty()) {
        const ssize_t put = ::write(fd, data.data(), data.size());
        if (put >= 0) {
            // One call may take only part: when 60 of 100 bytes went out, the next call offers the
            // last 40.
            data = data.subspan(static_cast<std::size_t>(put));
        } else if (errno == EPIPE) {
            throw output_closed{};
        } else if (errno != EINTR) {
            throw output_failure(name, reason(errno));
        }
    }
}

}  // namespace qh2zarn
