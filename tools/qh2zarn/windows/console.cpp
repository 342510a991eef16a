// Standard error on Windows: a console takes the UTF-8 messages as UTF-16, so that names in
// any language show; a file or a pipe gets the bytes themselves, as from the Linux tool.
#include "console.h"

#include <windows.h>

#include "wide_text.h"

namespace qh2zarn {
namespace {

HANDLE standard_error() { return GetStdHandle(STD_ERROR_HANDLE); }

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

bool standard_error_is_terminal() noexcept { return is_console(standard_error()); }

void write_to_standard_error(std::string_view text) noexcept {
    const HANDLE handle = standard_error();
    DWORD written = 0;
    try {
        if (is_console(handle)) {
            const std::wstring wide = windows::to_wide(text);
            WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
            return;
        }
    } catch (...) {
        // No memory for the wide text: the bytes themselves are better than nothing.
    }
    WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace qh2zarn
