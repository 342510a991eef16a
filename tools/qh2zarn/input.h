// Where the Qh315 text comes from: standard input or a named file. The functions are
// implemented once for each platform (posix/).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace qh2zarn {

// The name of standard input in messages.
inline constexpr const char* kStandardInputName = "standard input";

class input_file {
public:
    virtual ~input_file() = default;
    input_file(const input_file&) = delete;
    input_file& operator=(const input_file&) = delete;

    // Reads what is there, up to buffer.size() bytes; 0 at the end. Throws input_failure.
    [[nodiscard]] virtual std::size_t read_some(std::span<char> buffer) = 0;

    [[nodiscard]] const std::string& name() const noexcept { return name_; }

protected:
    explicit input_file(std::string name) : name_(std::move(name)) {}

private:
    std::string name_;
};

// Both throw input_failure.
[[nodiscard]] std::unique_ptr<input_file> open_standard_input();
[[nodiscard]] std::unique_ptr<input_file> open_input_file(const std::string& path);

// The size of an input known before reading it: that of a regular file, 0 for one that cannot
// be looked at (its failure is reported when it is opened), nothing for a pipe, a terminal or
// a device.
[[nodiscard]] std::optional<std::uint64_t> standard_input_size();
[[nodiscard]] std::optional<std::uint64_t> input_file_size(const std::string& path);

}  // namespace qh2zarn
