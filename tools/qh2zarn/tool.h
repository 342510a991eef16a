// qh2zarn without its platform: the command line, the conversion of every input, the messages.
#pragma once

#include <string>
#include <vector>

namespace qh2zarn {

// Runs the tool on its arguments (without the program's name), in the encoding that the
// platform's file functions take, and returns the exit status. The platform's entry point has
// prepared the process first (standard descriptors, signals).
[[nodiscard]] int tool_main(const std::vector<std::string>& args);

}  // namespace qh2zarn
