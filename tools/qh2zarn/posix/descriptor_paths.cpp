/*
 * Follows links one at a time, because realpath() would go straight past a descriptor's link to
 * the file it has open. Before each step follow_links() asks descriptor_named() whether the path
 * is already such a link. It ends at a descriptor, a path that is not a link, a missing file or an
 * error.
 */
#include "descriptor_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

namespace qh2zarn::posix {
namespace {

namespace fs = std::filesystem;

// As many links as the kernel follows before it gives up with ELOOP.
constexpr int kMostLinks = 40;

// Enough digits for any descriptor number.
constexpr std::size_t kMostDigits = 9;

std::optional<std::string> real_path(const fs::path& path) {
    std::array<char, PATH_MAX> resolved{};
    if (::realpath(path.c_str(), resolved.data()) == nullptr) return std::nullopt;
    return std::string(resolved.data());
}

// The folders in which this process's descriptors appear as links: /proc/PID/fd, and the
// same for its thread.
bool is_descriptor_folder(const std::string& folder) {
    // Resolving turns "self" into the process number, the form in which the caller's folder
    // arrives too. Without /proc the optional stays empty and equals no folder.
    static const std::optional<std::string> process = real_path("/proc/self/fd");
    static const std::optional<std::string> thread = real_path("/proc/thread-self/fd");
    return folder == process || folder == thread;
}

std::optional<int> descriptor_named(const fs::path& path) {
    const std::string name = path.filename().string();
    // Nine digits at most keep std::stoi in range, as 999999999 still fits a 32-bit int.
    if (name.empty() || name.size() > kMostDigits) return std::nullopt;
    if (!std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    const auto folder = real_path(path.has_parent_path() ? path.parent_path() : fs::path("."));
    if (!folder || !is_descriptor_folder(*folder)) return std::nullopt;
    return std::stoi(name);
}

}  // namespace

link_end follow_links(const std::string& given) {
    fs::path path = given;
    for (int links = 0;; ++links) {
        if (const auto fd = descriptor_named(path)) return {.descriptor = fd};
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            // A missing file is a valid end, returned as a path without an error.
            if (errno == ENOENT) return {.path = path.string()};
            return {.error = errno};
        }
        if (!S_ISLNK(info.st_mode)) return {.path = path.string()};
        // Links 1 to 40 are followed and one more gives ELOOP, which also ends a cycle.
        if (links == kMostLinks) return {.error = ELOOP};
        std::array<char, PATH_MAX> target{};
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0) return {.error = errno};
        // readlink() cuts a long target silently, so a completely filled buffer may hold only part
        // of it.
        if (static_cast<std::size_t>(length) == target.size()) return {.error = ENAMETOOLONG};
        const fs::path next(std::string(target.data(), static_cast<std::size_t>(length)));
        // A relative target counts from the link's own folder: /a/b pointing to c leads to /a/c.
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
}

}  // namespace qh2zarn::posix
