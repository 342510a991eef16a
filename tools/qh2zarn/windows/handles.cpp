#include "handles.h"

#include <algorithm>

#include "failure.h"
#include "system_errors.h"

namespace qh2zarn::windows {
namespace {

// ReadFile and WriteFile count in DWORDs; larger blocks go in pieces of this size.
constexpr std::size_t kLargestTransfer = std::size_t{1} << 30;

DWORD transfer_size(std::size_t size) { return static_cast<DWORD>(std::min(size, kLargestTransfer)); }

// What a write to a pipe whose reader has closed it fails with: Windows says the pipe is being
// closed or broken, Wine that it is not connected.
bool reader_has_gone(DWORD error) {
    return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED;
}

}  // namespace

std::size_t read_some(HANDLE file, std::span<char> buffer, const std::string& name) {
    DWORD got = 0;
    if (ReadFile(file, buffer.data(), transfer_size(buffer.size()), &got, nullptr)) return got;
    const DWORD error = GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
    throw input_failure(name, reason_for(error));
}

void write_all(HANDLE file, std::span<const char> data, const std::string& name) {
    while (!data.empty()) {
        DWORD put = 0;
        if (!WriteFile(file, data.data(), transfer_size(data.size()), &put, nullptr)) {
            const DWORD error = GetLastError();
            if (reader_has_gone(error)) throw output_closed{};
            throw output_failure(name, reason_for(error));
        }
        data = data.subspan(put);
    }
}

}  // namespace qh2zarn::windows
