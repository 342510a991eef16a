/*
 * Reaches standard error directly through its descriptor, without buffering.
 */
#include "console.h"

#include <unistd.h>

namespace qh2zarn {

bool standard_error_is_terminal() noexcept { return ::isatty(STDERR_FILENO) == 1; }

void write_to_standard_error(std::string_view text) noexcept {
    // A short or failed write is neither retried nor reported.
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, text.data(), text.size());
}

}  // namespace qh2zarn
