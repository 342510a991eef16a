// Reading and writing whole blocks through Windows file handles.
#pragma once

#include <windows.h>

#include <cstddef>
#include <span>
#include <string>

namespace qh2zarn::windows {

// Reads what is there, up to buffer.size() bytes; 0 at the end, also of a pipe whose writer
// has gone. Throws input_failure.
[[nodiscard]] std::size_t read_some(HANDLE file, std::span<char> buffer, const std::string& name);

// Writes all of data. Throws output_failure, or output_closed when file is a pipe without reader.
void write_all(HANDLE file, std::span<const char> data, const std::string& name);

}  // namespace qh2zarn::windows
