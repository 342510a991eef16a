// Writes the seed corpus of the fuzz targets: for each target a folder of small inputs, made
// of the tricky texts and of random texts, each behind the control bytes its target reads.
//
//     qhzarn_make_corpus FOLDER    writes FOLDER/export, FOLDER/stream and FOLDER/strip
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include "random_text.h"
#include "tricky_texts.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kSeed = 20240611;
constexpr std::size_t kTrickyStride = 2;  // every second tricky text
constexpr int kRandomTexts = 16;
constexpr std::size_t kMaxRandomLength = 160;
// A few texts longer than the part that the export converts through its small buffer.
constexpr int kLongTexts = 3;
constexpr std::size_t kLongLength = 1100;

using ControlBytes = std::string (*)(std::mt19937_64& rng, int k);

struct Target {
    const char* name;
    ControlBytes control;
};

char RandomByte(std::mt19937_64& rng) { return static_cast<char>(rng() & 0xFF); }

// Mode (cycling through all four), fill byte, targetSize byte.
std::string ExportControl(std::mt19937_64& rng, int k) {
    return {static_cast<char>(k % 4), RandomByte(rng), RandomByte(rng)};
}

// Flags (cycling through all eight), most piece size (1 to 32), span-size bits, four seed bytes.
std::string StreamControl(std::mt19937_64& rng, int k) {
    std::string control = {static_cast<char>(k % 8), static_cast<char>(1 + rng() % 32), RandomByte(rng)};
    for (int b = 0; b < 4; ++b) control += RandomByte(rng);
    return control;
}

std::string NoControl(std::mt19937_64&, int) { return {}; }

std::string LongText(std::mt19937_64& rng) {
    std::string text;
    while (text.size() < kLongLength) text += RandomQh315Text(rng, kMaxRandomLength);
    return text;
}

constexpr Target kTargets[] = {{"export", ExportControl}, {"stream", StreamControl}, {"strip", NoControl}};

void Write(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string Numbered(const char* kind, int k) {
    char name[32];
    std::snprintf(name, sizeof name, "%s-%02d", kind, k);
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    std::mt19937_64 rng(kSeed);
    const auto& tricky = qhzarn_test::TrickyTexts();
    for (const Target& target : kTargets) {
        const fs::path folder = fs::path(argv[1]) / target.name;
        fs::remove_all(folder);
        fs::create_directories(folder);
        int k = 0;
        for (std::size_t t = 0; t < tricky.size(); t += kTrickyStride, ++k) {
            Write(folder / Numbered("tricky", k), target.control(rng, k) + tricky[t].bytes);
        }
        for (int r = 0; r < kRandomTexts; ++r, ++k) {
            Write(folder / Numbered("random", r), target.control(rng, k) + RandomQh315Text(rng, kMaxRandomLength));
        }
        for (int l = 0; l < kLongTexts; ++l, ++k) {
            Write(folder / Numbered("long", l), target.control(rng, k) + LongText(rng));
        }
    }
    return 0;
}
