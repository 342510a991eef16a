// qhzarn_corpus_bench: writes the glyph-dense, mixed and ascii corpora into a folder, with
// their results, and measures the native qhzarn_convert on them, for the benchmarks of the
// other faces (the WebAssembly module in Node), which time their own convert on the same bytes.
//
//   qhzarn_corpus_bench FOLDER [MIB]
//
// Writes FOLDER/<corpus>.qh315 (MIB MiB each, 16 by default; FOLDER is made if missing) and FOLDER/<corpus>.zarn, and prints
// one line per corpus: its name and the MB/s of qhzarn_convert, the fastest of kRuns calls.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "corpus.h"
#include "qhzarn/qhzarn_c.h"

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kDefaultMiB = 16;
constexpr int kRuns = 10;
constexpr double kMega = 1e6;

struct NamedCorpus {
    const char* name;
    std::function<std::string(std::size_t)> make;
};

const NamedCorpus kCorpora[] = {
    {"glyph-dense", qhzarn_bench::GlyphDenseText},
    {"mixed", qhzarn_bench::MixedText},
    {"ascii", qhzarn_bench::AsciiText},
};

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

// The fastest of kRuns conversions of the whole text, in MB/s of input; result gets the output.
double MeasureConvert(const std::string& text, std::string& result) {
    result.assign(qhzarn_max_converted_size(text.size()), '\0');
    double best = 0;
    std::size_t length = 0;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const int status = qhzarn_convert(text.data(), text.size(), result.data(), result.size(), &length, 0);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (status != QHZARN_INPUT_EMPTY) {
            std::cerr << "qhzarn_corpus_bench: qhzarn_convert returned " << status << '\n';
            std::exit(1);
        }
        best = std::max(best, static_cast<double>(text.size()) / kMega / took.count());
    }
    result.resize(length);
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: qhzarn_corpus_bench FOLDER [MIB]\n";
        return 2;
    }
    const std::string folder = argv[1];
    const std::size_t mib = argc == 3 ? std::strtoul(argv[2], nullptr, 10) : kDefaultMiB;
    if (mib == 0) {
        std::cerr << "qhzarn_corpus_bench: MIB must be a whole number above 0, not " << argv[2] << '\n';
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::cerr << "qhzarn_corpus_bench: " << folder << ": " << error.message() << '\n';
        return 1;
    }
    for (const NamedCorpus& corpus : kCorpora) {
        const std::string text = corpus.make(mib * kMiB);
        std::string result;
        const double speed = MeasureConvert(text, result);
        const std::string base = folder + "/" + corpus.name;
        if (!WriteFile(base + ".qh315", text) || !WriteFile(base + ".zarn", result)) {
            std::cerr << "qhzarn_corpus_bench: cannot write " << base << ".qh315 or .zarn\n";
            return 1;
        }
        std::printf("%s %.1f\n", corpus.name, speed);
    }
    return 0;
}
