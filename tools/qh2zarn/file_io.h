// Reading and writing whole blocks through file descriptors.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace qh2zarn {

// The input path that stands for standard input, and its name in messages.
inline constexpr const char* kStandardInputPath = "-";
inline constexpr const char* kStandardInputName = "standard input";

// One input: a named file, or standard input for "-".
class input_file {
public:
    explicit input_file(const std::string& path);  // throws input_failure
    ~input_file();
    input_file(const input_file&) = delete;
    input_file& operator=(const input_file&) = delete;

    // Reads what is there, up to buffer.size() bytes; 0 at the end. Throws input_failure.
    [[nodiscard]] std::size_t read_some(std::span<char> buffer);

    [[nodiscard]] const std::string& name() const noexcept { return name_; }

private:
    std::string name_;
    int fd_;
    bool owned_;
};

// Writes all of data to fd. Throws output_failure, or output_closed when fd is a pipe without reader.
void write_all(int fd, std::span<const char> data, const std::string& name);

}  // namespace qh2zarn
