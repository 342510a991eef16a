// Descriptors 0 to 2 as the process found them at start-up.
#pragma once

namespace qh2zarn::posix {

// Opens /dev/null on each of descriptors 0 to 2 that is closed, so that no file opened later
// takes its number (and is read as standard input, or gets the messages), and remembers which
// were closed. Call it first. False when /dev/null could not be opened (errno says why).
[[nodiscard]] bool claim_standard_descriptors() noexcept;

// Whether descriptor fd was one of 0 to 2 and closed at start-up: the tool's own stream then
// fails as a closed descriptor does.
[[nodiscard]] bool closed_at_start(int fd) noexcept;

}  // namespace qh2zarn::posix
