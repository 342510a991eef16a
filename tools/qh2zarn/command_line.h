// The command line of qh2zarn.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qh2zarn {

// An input or output argument that stands for standard input or standard output.
inline constexpr const char* kStandardStreamArgument = "-";

struct options {
    std::vector<std::string> inputs;    // "-" is standard input; none means standard input
    std::optional<std::string> output;  // standard output when not given, or "-"
    bool strip = false;
    bool hex = false;
    std::optional<bool> progress;  // when not given: shown when standard error is a terminal
};

// Exit status for a usage error.
inline constexpr int kUsageError = 2;

// Fills opts from the arguments (without the program's name). Returns the exit status when the
// program ends here: after --help or --version (0), or after reporting a usage error (kUsageError).
[[nodiscard]] std::optional<int> parse_command_line(const std::vector<std::string>& args, options& opts);

}  // namespace qh2zarn
