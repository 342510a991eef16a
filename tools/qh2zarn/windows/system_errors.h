// The reason that a failure message gives for a Windows error code.
#pragma once

#include <windows.h>

#include <string>

namespace qh2zarn::windows {

// The words of the Linux tool for the errors that have a POSIX counterpart ("No such file or
// directory", "Permission denied", ...), so that both tools say the same; the system's own
// message for the others.
[[nodiscard]] std::string reason_for(DWORD error);

// reason_for(GetLastError()).
[[nodiscard]] std::string last_reason();

}  // namespace qh2zarn::windows
