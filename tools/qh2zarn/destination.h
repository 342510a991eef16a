// Where the Zarn text goes: standard output, or a file that is replaced only on success. The
// functions are implemented once for each platform (posix/).
#pragma once

#include <memory>
#include <span>
#include <string>

namespace qh2zarn {

// The name of standard output in messages.
inline constexpr const char* kStandardOutputName = "standard output";

class destination {
public:
    // Discards what was written unless commit() made it the result: a file that was to be
    // replaced stays as it was.
    virtual ~destination() = default;
    destination(const destination&) = delete;
    destination& operator=(const destination&) = delete;

    // Writes all of bytes. Throws output_failure, or output_closed when the reader has gone.
    virtual void write(std::span<const char> bytes) = 0;

    // Makes the written text the result, durably where it replaces a file. Throws output_failure.
    virtual void commit() = 0;

    [[nodiscard]] const std::string& name() const noexcept { return name_; }

protected:
    explicit destination(std::string name) : name_(std::move(name)) {}

private:
    std::string name_;
};

// Standard output, written as it comes. Throws output_failure.
[[nodiscard]] std::unique_ptr<destination> open_standard_output();

// The file at path (-o). A regular file, existing or new, is written as a temporary file and
// takes its place at commit(); what is not a regular file (a device, a pipe, a path that names
// an open descriptor) is written through. Throws output_failure.
[[nodiscard]] std::unique_ptr<destination> open_output_file(const std::string& path);

}  // namespace qh2zarn
