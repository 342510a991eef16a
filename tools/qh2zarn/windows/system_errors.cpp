/*
 * Words a Windows error code in up to three steps: a table gives the POSIX number whose text
 * reason() supplies, a code not in the table gets the system's own message, and a code without a
 * message is shown as a number.
 */
#include "system_errors.h"

#include <cerrno>
#include <string_view>

#include "failure.h"
#include "wide_text.h"

namespace qh2zarn::windows {
namespace {

struct posix_counterpart {
    DWORD error;
    int posix;
};

constexpr posix_counterpart kCounterparts[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},      {ERROR_PATH_NOT_FOUND, ENOENT},      {ERROR_INVALID_DRIVE, ENOENT},
    {ERROR_BAD_NETPATH, ENOENT},         {ERROR_BAD_NET_NAME, ENOENT},        {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_SHARING_VIOLATION, EACCES},   {ERROR_LOCK_VIOLATION, EACCES},      {ERROR_WRITE_PROTECT, EACCES},
    {ERROR_DISK_FULL, ENOSPC},           {ERROR_HANDLE_DISK_FULL, ENOSPC},    {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},      {ERROR_DIRECTORY, ENOTDIR},          {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},   {ERROR_OUTOFMEMORY, ENOMEM},         {ERROR_INVALID_PARAMETER, EINVAL},
};

constexpr DWORD kMessageCapacity = 512;

// The system's message without its final full stop and line break, as the Linux words have none.
std::string system_message(DWORD error) {
    wchar_t text[kMessageCapacity];
    // No arguments are passed for placeholders in the message, so they must be left unexpanded. On
    // failure the length is 0, which leads to the numbered text below.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                        text, kMessageCapacity, nullptr);
    std::wstring_view message(text, length);
    // Strips from the end in whatever order the characters come: "Failed.\r\n" loses the line
    // feed, the carriage return, then the full stop.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.')) {
        message.remove_suffix(1);
    }
    if (message.empty()) return "error " + std::to_string(error);
    return to_utf8(message);
}

}  // namespace

std::string reason_for(DWORD error) {
    for (const posix_counterpart& c : kCounterparts) {
        if (c.error == error) return reason(c.posix);
    }
    return system_message(error);
}

// Call this before any other Windows call can replace the thread's last error.
std::string last_reason() { return reason_for(GetLastError()); }

}  // namespace qh2zarn::windows
