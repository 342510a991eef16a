// Writes random cases in the case-file format (case_file.h) with the results of the native
// library, for the Windows DLL to be checked against under Wine:
//
//     make_diff_cases <path> <count> <seed>
//
// Texts come from random_text.h; modes 0 and 1 alternate, now and then another mode; targets are
// pre-filled with a non-zero byte and hold 4 x L + 1 bytes and some slack.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "QhToZarnDLL.h"
#include "random_text.h"

namespace {

constexpr std::size_t kShortLength = 64;
constexpr std::size_t kMediumLength = 600;
constexpr std::size_t kLongLength = 1500;  // the case reader takes lines of up to 64 KiB
constexpr unsigned kMediumOdds = 10;
constexpr unsigned kLongOdds = 50;
// One case in eight draws its mode from kOtherModes.
constexpr unsigned kOtherModeOdds = 8;
constexpr int kOtherModes[] = {7, -1};
constexpr std::size_t kMaxSlack = 8;
constexpr std::size_t kShortestRepeat = 4;  // runs at least this long are written "XX*N"

using Bytes = std::vector<unsigned char>;

// One roll out of 500 decides: 0 to 9 is long (1 in 50), 10 to 59 medium (1 in 10), and the other
// 440 short. The second bound has to include the first, or medium texts would lose the share
// already taken by long ones.
std::size_t PickLength(std::mt19937_64& rng) {
    const auto roll = std::uniform_int_distribution<unsigned>(0, kLongOdds * kMediumOdds - 1)(rng);
    if (roll < kMediumOdds) return kLongLength;
    if (roll < kLongOdds + kMediumOdds) return kMediumLength;
    return kShortLength;
}

// The parity of the index gives the mode, not the previous case, so a case with another mode
// doesn't shift the alternation behind it.
int PickMode(std::mt19937_64& rng, unsigned long index) {
    if (std::uniform_int_distribution<unsigned>(0, kOtherModeOdds - 1)(rng) == 0) {
        return kOtherModes[std::uniform_int_distribution<std::size_t>(0, std::size(kOtherModes) - 1)(rng)];
    }
    return static_cast<int>(index % 2);
}

// Writes hex bytes separated by spaces and shortens runs: 41 41 41 41 0A becomes "41*4 0A", while
// three equal bytes are written out singly. An empty input gives "-", so the field between the
// bars is never blank.
std::string FormatBytes(const unsigned char* bytes, std::size_t length) {
    if (length == 0) return "-";
    std::string text;
    char token[32];
    for (std::size_t k = 0; k < length;) {
        std::size_t run = 1;
        while (k + run < length && bytes[k + run] == bytes[k]) ++run;
        if (!text.empty()) text += ' ';
        if (run >= kShortestRepeat) {
            std::snprintf(token, sizeof token, "%02X*%zu", bytes[k], run);
            k += run;
        } else {
            std::snprintf(token, sizeof token, "%02X", bytes[k]);
            k += 1;
        }
        text += token;
    }
    return text;
}

std::string FormatBytes(const Bytes& bytes) { return FormatBytes(bytes.data(), bytes.size()); }

// All random draws come from the one generator, in the order of these statements. Adding, removing
// or reordering a draw changes this case and those after it for the same seed.
std::string FormatCase(std::mt19937_64& rng, unsigned long index, unsigned long long seed) {
    std::string source = RandomQh315Text(rng, PickLength(rng));
    const int mode = PickMode(rng, index);
    const std::size_t size = 4 * source.size() + 1 + std::uniform_int_distribution<std::size_t>(0, kMaxSlack)(rng);
    // The whole target has one value, so it is normally a single token in the file: 257 bytes of
    // 5A become "5A*257".
    const Bytes target(size, static_cast<unsigned char>(std::uniform_int_distribution<unsigned>(1, 0xFF)(rng)));
    // Only mode 0 gets a random targetSize, from 0 up to the buffer's size; the other modes are
    // told the full size.
    const int target_size =
        mode == 0 ? std::uniform_int_distribution<int>(0, static_cast<int>(size))(rng) : static_cast<int>(size);
    // Formatted before the call, because the export takes the source through a non-const pointer
    // and the file must hold the text as it went in.
    const std::string text = FormatBytes(reinterpret_cast<const unsigned char*>(source.data()), source.size());

    // Starts as a copy of the target, so bytes the export leaves alone are recorded with their
    // fill and are part of the expected result.
    Bytes result = target;
    CovQh315ZarnFunc(source.data(), reinterpret_cast<char*>(result.data()), target_size, mode);
    return std::to_string(mode) + " | " + text + " | " + FormatBytes(target) + " | " + std::to_string(target_size) +
           " | " + FormatBytes(result) + "    # random " + std::to_string(index) + " of seed " + std::to_string(seed) +
           "\n";
}

}  // namespace

// Returns 2 for a wrong number of arguments and 1 when the file can't be opened or closed
// properly.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <path> <count> <seed>\n", argv[0]);
        return 2;
    }
    const unsigned long count = std::strtoul(argv[2], nullptr, 10);
    const unsigned long long seed = std::strtoull(argv[3], nullptr, 10);
    std::FILE* file = std::fopen(argv[1], "w");
    if (file == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(file, "# %lu random cases of seed %llu, expected bytes from the native library.\n", count, seed);
    // Seeded once for the whole run, so a smaller count with the same seed gives the first cases
    // of a larger one. The standard leaves the distributions' algorithms open, so another standard
    // library may produce other cases.
    std::mt19937_64 rng(seed);
    for (unsigned long index = 0; index < count; ++index) {
        std::fputs(FormatCase(rng, index, seed).c_str(), file);
    }
    // Output is buffered, so a write error such as a full disk may only show when closing flushes
    // the rest.
    if (std::fclose(file) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
