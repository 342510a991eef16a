// Where a path given on the command line leads through the symbolic links of its last part: to
// a descriptor of this process that it names (/dev/stdout, /dev/fd/N, /proc/self/fd/N lead
// through /proc/self/fd), or to the file at the end of the links, which need not exist.
#pragma once

#include <optional>
#include <string>

namespace qh2zarn::posix {

struct link_end {
    int error = 0;                    // errno when the links could not be followed
    std::optional<int> descriptor{};  // the descriptor that the path names
    std::string path{};               // otherwise: the file at the end of the links
};

[[nodiscard]] link_end follow_links(const std::string& path);

}  // namespace qh2zarn::posix
