// What can go wrong in a run of qh2zarn, and what it concerns.
#pragma once

#include <stdexcept>
#include <string>
#include <system_error>

namespace qh2zarn {

// Exit status for a failed input or output.
inline constexpr int kIoError = 1;

// A failure that the user reads as "qh2zarn: NAME: reason".
class failure : public std::runtime_error {
public:
    failure(const std::string& name, const std::string& reason) : std::runtime_error(name + ": " + reason) {}
};

// An input could not be read; the other inputs are still converted.
class input_failure : public failure {
public:
    using failure::failure;
};

// The output could not be written; the run stops.
class output_failure : public failure {
public:
    using failure::failure;
};

// The reader of standard output has gone; the run stops without a word.
struct output_closed {};

// The reason a system call gave, for the error number e.
inline std::string reason(int e) { return std::generic_category().message(e); }

}  // namespace qh2zarn
