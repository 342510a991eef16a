// Reading and writing whole blocks through file descriptors.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace qh2zarn::posix {

// Reads what is there, up to buffer.size() bytes; 0 at the end. Throws input_failure.
[[nodiscard]] std::size_t read_some(int fd, std::span<char> buffer, const std::string& name);

// Writes all of data. Throws output_failure, or output_closed when fd is a pipe without reader.
void write_all(int fd, std::span<const char> data, const std::string& name);

}  // namespace qh2zarn::posix
