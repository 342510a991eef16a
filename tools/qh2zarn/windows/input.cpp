// Inputs as Windows file handles; names are UTF-8 and opened through the wide API.
#include "input.h"

#include <windows.h>

#include <cerrno>

#include "failure.h"
#include "handles.h"
#include "system_errors.h"
#include "wide_text.h"

namespace qh2zarn {
namespace {

class handle_input final : public input_file {
public:
    handle_input(std::string name, HANDLE file, bool owned) : input_file(std::move(name)), file_(file), owned_(owned) {}
    ~handle_input() override {
        if (owned_) CloseHandle(file_);
    }

    std::size_t read_some(std::span<char> buffer) override { return windows::read_some(file_, buffer, name()); }

private:
    HANDLE file_;
    bool owned_;  // false for standard input
};

bool is_folder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The size of a file on disk; nothing for a pipe, a console or a device.
std::optional<std::uint64_t> disk_file_size(HANDLE file) {
    LARGE_INTEGER size{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size)) return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
}

}  // namespace

std::unique_ptr<input_file> open_standard_input() {
    return std::make_unique<handle_input>(kStandardInputName, GetStdHandle(STD_INPUT_HANDLE), false);
}

std::unique_ptr<input_file> open_input_file(const std::string& path) {
    const std::wstring wide = windows::to_wide(path);
    // Windows does not open a folder as a file; the Linux tool reads one and fails the same way.
    if (is_folder(wide)) throw input_failure(path, reason(EISDIR));
    // Shared for deletion as well, so that -o can replace an input that is still open.
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw input_failure(path, windows::last_reason());
    return std::make_unique<handle_input>(path, file, true);
}

std::optional<std::uint64_t> standard_input_size() { return disk_file_size(GetStdHandle(STD_INPUT_HANDLE)); }

std::optional<std::uint64_t> input_file_size(const std::string& path) {
    const std::wstring wide = windows::to_wide(path);
    if (is_folder(wide)) return std::nullopt;
    const HANDLE file = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                    nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    const auto size = disk_file_size(file);
    CloseHandle(file);
    return size;
}

}  // namespace qh2zarn
