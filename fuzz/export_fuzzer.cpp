// The export against its plain form, over the whole target buffer.
//
// Input: a mode byte, a fill byte, a targetSize byte, then the text (cut at its first zero).
// The target holds exactly 4 x L + 1 bytes, pre-filled with a non-zero byte, so that under
// AddressSanitizer a write past it faults; both forms must leave it byte for byte the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "QhToZarnDLL.h"
#include "fuzz_input.h"
#include "reference.h"

namespace {

constexpr int kModes[] = {0, 1, 7, -1};
constexpr char kDefaultFill = '\x5A';
constexpr std::uint8_t kNegativeSize = 0xFF;

// targetSize for mode 0 from its control byte: -1, or a share of the buffer up to all of it.
int TargetSize(std::uint8_t control, std::size_t buffer) {
    if (control == kNegativeSize) return -1;
    return static_cast<int>(buffer * control / (kNegativeSize - 1));
}

std::vector<char> Converted(void (*convert)(char*, char*, int, int), std::string_view text, char fill, int target_size,
                            int mode) {
    std::vector<char> source(text.begin(), text.end());
    source.push_back('\0');
    std::vector<char> target(4 * text.size() + 1, fill);
    convert(source.data(), target.data(), target_size, mode);
    return target;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qhzarn_fuzz::FuzzInput input(data, size);
    const int mode = kModes[input.Control() % std::size(kModes)];
    const char fill = static_cast<char>(input.Control());
    const std::uint8_t size_control = input.Control();
    const std::string_view text = qhzarn_fuzz::UpToFirstZero(input.Rest());
    const char target_fill = fill == '\0' ? kDefaultFill : fill;
    const int target_size = TargetSize(size_control, 4 * text.size() + 1);

    const std::vector<char> expected =
        Converted(qhzarn_reference::CovQh315ZarnFunc, text, target_fill, target_size, mode);
    const std::vector<char> actual = Converted(CovQh315ZarnFunc, text, target_fill, target_size, mode);
    if (expected != actual) {
        std::fprintf(stderr, "mode %d, targetSize %d, fill %02X\n", mode, target_size,
                     static_cast<unsigned>(static_cast<unsigned char>(target_fill)));
        qhzarn_fuzz::Mismatch("export target", text, {expected.data(), expected.size()},
                              {actual.data(), actual.size()});
    }
    return 0;
}
