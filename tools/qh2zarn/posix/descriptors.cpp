/*
 * Turns the results of read() and write() into byte counts or the tool's exceptions. The caller
 * opens and closes the descriptors; name serves only the messages.
 */
#include "descriptors.h"

#include <unistd.h>

#include <cerrno>

#include "failure.h"

namespace qh2zarn::posix {

std::size_t read_some(int fd, std::span<char> buffer, const std::string& name) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) throw input_failure(name, reason(errno));
    }
}

void write_all(int fd, std::span<const char> data, const std::string& name) {
    while (!data.empty()) {
        const ssize_t put = ::write(fd, data.data(), data.size());
        if (put >= 0) {
            data = data.subspan(static_cast<std::size_t>(put));
        } else if (errno == EPIPE) {
            // EPIPE arrives as an error because main() ignores SIGPIPE, which would otherwise end
            // the process inside write().
            throw output_closed{};
        } else if (errno != EINTR) {
            throw output_failure(name, reason(errno));
        }
    }
}

}  // namespace qh2zarn::posix
