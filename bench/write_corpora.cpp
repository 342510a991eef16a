// qhzarn_write_corpora: writes the benchmark's corpora to files, so that the benchmarks of the
// other faces (the Python module, ...) time the same bytes as qhzarn_bench.
//
//   qhzarn_write_corpora FOLDER [MIB]   writes glyph-dense.qh315, mixed.qh315 and ascii.qh315,
//                                       MIB MiB each (16 unless given), into FOLDER (made if
//                                       missing)
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>

#include "corpus.h"

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kDefaultMiB = 16;

struct Corpus {
    const char* file;
    std::string (*generate)(std::size_t size);
};

constexpr Corpus kCorpora[] = {
    {"glyph-dense.qh315", qhzarn_bench::GlyphDenseText},
    {"mixed.qh315", qhzarn_bench::MixedText},
    {"ascii.qh315", qhzarn_bench::AsciiText},
};

bool Write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (out) return true;
    std::cerr << "qhzarn_write_corpora: " << path.string() << ": " << std::strerror(errno) << '\n';
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    char* end = nullptr;
    const unsigned long mib = argc == 3 ? std::strtoul(argv[2], &end, 10) : kDefaultMiB;
    if (argc < 2 || argc > 3 || (end != nullptr && (*end != '\0' || mib == 0))) {
        std::cerr << "usage: qhzarn_write_corpora FOLDER [MIB]\n";
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::cerr << "qhzarn_write_corpora: " << folder.string() << ": " << error.message() << '\n';
        return 1;
    }
    for (const Corpus& corpus : kCorpora) {
        if (!Write(folder / corpus.file, corpus.generate(mib * kMiB))) return 1;
    }
    return 0;
}
