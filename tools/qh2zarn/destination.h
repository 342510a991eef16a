// Where the Zarn text goes: standard output, or a file that is replaced only on success.
#pragma once

#include <sys/types.h>

#include <string>

namespace qh2zarn {

class destination {
public:
    // Standard output, written as it comes.
    destination();

    // The file `path` (-o). A regular file, existing or new, is written as a temporary file
    // beside it and takes its place at commit(); a device or a pipe is written directly.
    // Throws output_failure.
    explicit destination(const std::string& path);

    // Removes the temporary file unless commit() has put it in place.
    ~destination();

    destination(const destination&) = delete;
    destination& operator=(const destination&) = delete;

    [[nodiscard]] int fd() const noexcept { return fd_; }
    [[nodiscard]] const std::string& name() const noexcept { return name_; }

    // Makes the written text the result: flushed to the disk and renamed over the file.
    // Throws output_failure.
    void commit();

private:
    void open_beside(const std::string& target, mode_t mode);

    std::string name_;
    int fd_;
    bool owned_;             // closed here; false for standard output
    std::string target_;     // the file to replace; empty when written directly
    std::string temporary_;  // the temporary file; empty once committed
};

}  // namespace qh2zarn
