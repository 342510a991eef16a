// Standard error as the user sees it: messages and the progress line. Implemented once for each
// platform (posix/).
#pragma once

#include <string_view>

namespace qh2zarn {

[[nodiscard]] bool standard_error_is_terminal() noexcept;

// Writes text to standard error; nothing is to be done when standard error cannot take it.
void write_to_standard_error(std::string_view text) noexcept;

}  // namespace qh2zarn
