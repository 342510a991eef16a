#include "standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace qh2zarn::posix {
namespace {

constexpr int kStandardDescriptors = 3;

std::array<bool, kStandardDescriptors> g_closed_at_start{};

}  // namespace

bool claim_standard_descriptors() noexcept {
    for (int fd = 0; fd < kStandardDescriptors; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free number is fd itself, as the ones below it are open.
        if (::open("/dev/null", O_RDWR) != fd) return false;
        g_closed_at_start[static_cast<std::size_t>(fd)] = true;
    }
    return true;
}

bool closed_at_start(int fd) noexcept {
    return fd >= 0 && fd < kStandardDescriptors && g_closed_at_start[static_cast<std::size_t>(fd)];
}

}  // namespace qh2zarn::posix
