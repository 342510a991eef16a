// A file on disk given to -o is written as ".NAME.XXXXXX" in its folder and moved over NAME
// with MoveFileExW only when the whole run succeeded, so that NAME is either the complete new
// text or left as it was, even when NAME is also one of the inputs. Until then Ctrl-C removes
// the temporary file.
#include "destination.h"

#include <windows.h>

#include <cerrno>
#include <filesystem>
#include <utility>

#include "failure.h"
#include "handles.h"
#include "interrupts.h"
#include "system_errors.h"
#include "wide_text.h"

namespace qh2zarn {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A handle written as it comes: standard output, or a device or pipe opened by name.
class handle_output final : public destination {
public:
    handle_output(std::string name, HANDLE file, bool owned) : destination(std::move(name)), file_(file), owned_(owned) {}
    ~handle_output() override {
        if (owned_ && file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    }

    void write(std::span<const char> bytes) override { windows::write_all(file_, bytes, name()); }

    void commit() override {
        if (owned_ && !CloseHandle(std::exchange(file_, INVALID_HANDLE_VALUE))) {
            throw output_failure(name(), windows::last_reason());
        }
    }

private:
    HANDLE file_;
    bool owned_;  // false for standard output
};

// A temporary file beside the target, moved over it at commit().
class replaced_file final : public destination {
public:
    explicit replaced_file(const std::string& path);
    ~replaced_file() override;

    void write(std::span<const char> bytes) override { windows::write_all(file_, bytes, name()); }
    void commit() override;

private:
    // Creates a temporary file of a new name; false when the name was taken.
    bool create_temporary(const std::filesystem::path& folder, const std::wstring& stem, unsigned long long seed);

    std::wstring target_;
    std::wstring temporary_;  // empty once committed
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

constexpr wchar_t kNameCharacters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kSuffixLength = 6;
constexpr int kNameAttempts = 100;

// Six characters from a seed; a name that is taken is tried again with another seed.
std::wstring name_suffix(unsigned long long seed) {
    constexpr unsigned long long kCount = sizeof kNameCharacters / sizeof kNameCharacters[0] - 1;
    std::wstring suffix;
    for (std::size_t k = 0; k < kSuffixLength; ++k, seed /= kCount) suffix += kNameCharacters[seed % kCount];
    return suffix;
}

unsigned long long first_seed() {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return static_cast<unsigned long long>(now.QuadPart) * 0x9E3779B97F4A7C15ull ^ GetCurrentProcessId();
}

replaced_file::replaced_file(const std::string& path) : destination(path), target_(windows::to_wide(path)) {
    const std::filesystem::path target(target_);
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : L".";
    const std::wstring stem = L"." + target.filename().wstring() + L".";
    unsigned long long seed = first_seed();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt, seed = seed * 6364136223846793005ull + 1) {
        if (create_temporary(folder, stem, seed)) return;
    }
    throw output_failure(name(), reason(EEXIST));
}

bool replaced_file::create_temporary(const std::filesystem::path& folder, const std::wstring& stem,
                                     unsigned long long seed) {
    const std::wstring temporary = (folder / (stem + name_suffix(seed))).wstring();
    const windows::interrupts_held held;
    // Shared for deletion, so that an interrupt can remove it while it is open.
    file_ = CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return false;
        throw output_failure(name(), windows::reason_for(error));
    }
    windows::remove_on_interrupt(temporary);
    temporary_ = temporary;
    return true;
}

replaced_file::~replaced_file() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    if (temporary_.empty()) return;
    const windows::interrupts_held held;
    DeleteFileW(temporary_.c_str());
    windows::forget_removal_on_interrupt();
}

void replaced_file::commit() {
    if (!FlushFileBuffers(file_)) throw output_failure(name(), windows::last_reason());
    if (!CloseHandle(std::exchange(file_, INVALID_HANDLE_VALUE))) throw output_failure(name(), windows::last_reason());
    const windows::interrupts_held held;
    if (!MoveFileExW(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        throw output_failure(name(), windows::last_reason());
    }
    windows::forget_removal_on_interrupt();
    temporary_.clear();
}

// What a path names: nothing yet, a folder, a file on disk, or something else (a console, a
// device such as NUL, a pipe), which is written through.
enum class kind { missing, folder, disk_file, other };

kind kind_of(const std::string& path) {
    const std::wstring wide = windows::to_wide(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return kind::folder;
    const HANDLE file = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return kind::missing;
        throw output_failure(path, windows::reason_for(error));
    }
    const DWORD type = GetFileType(file);
    CloseHandle(file);
    return type == FILE_TYPE_DISK ? kind::disk_file : kind::other;
}

}  // namespace

std::unique_ptr<destination> open_standard_output() {
    return std::make_unique<handle_output>(kStandardOutputName, GetStdHandle(STD_OUTPUT_HANDLE), false);
}

std::unique_ptr<destination> open_output_file(const std::string& path) {
    switch (kind_of(path)) {
        case kind::folder:
            throw output_failure(path, reason(EISDIR));
        case kind::missing:
        case kind::disk_file:
            // A missing folder on the way fails when the temporary file is created, as on Linux.
            return std::make_unique<replaced_file>(path);
        case kind::other:
            break;
    }
    const HANDLE file =
        CreateFileW(windows::to_wide(path).c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw output_failure(path, windows::last_reason());
    return std::make_unique<handle_output>(path, file, true);
}

}  // namespace qh2zarn
