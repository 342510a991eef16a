// Writes the text cases that every face of the C interface checks itself against:
//
//     make_text_cases OUT COUNT SEED
//
// One case a line, "flags | source | result    # name": flags 0 (convert), 1 (QHZARN_STRIP) or
// 2 (QHZARN_STRIP_EXACT), source and result as hex bytes as in cases.txt, result what this
// build's qhzarn_convert gives. First every source of cases.txt and strip_cases.txt under each
// flag ("table: ..."), then the tricky texts under each flag ("tricky: ..."), then COUNT random
// texts, some with a zero byte, each under one flag in turn ("random N"). The file is written
// beside OUT and renamed onto it when complete.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "case_file.h"
#include "qhzarn/qhzarn_c.h"
#include "random_text.h"
#include "text_case_flags.h"
#include "tricky_texts.h"

namespace {

// Random texts: lengths up to one of these; one in kZeroOdds gets a zero byte put in.
constexpr std::size_t kRandomLengths[] = {16, 64, 400};
constexpr unsigned kZeroOdds = 4;

// Runs of at least this many equal bytes are written as "XX*N".
constexpr std::size_t kLeastRun = 8;

struct NamedText {
    std::string name;
    std::string bytes;
};

std::string Hex(std::string_view bytes) {
    if (bytes.empty()) return "-";
    std::string hex;
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t run = 1;
        while (at + run < bytes.size() && bytes[at + run] == bytes[at]) ++run;
        char item[32];
        const unsigned byte = static_cast<unsigned char>(bytes[at]);
        if (run >= kLeastRun) {
            std::snprintf(item, sizeof item, "%02X*%zu", byte, run);
        } else {
            std::snprintf(item, sizeof item, "%02X", byte);
            run = 1;
        }
        if (!hex.empty()) hex += ' ';
        hex += item;
        at += run;
    }
    return hex;
}

std::string Converted(std::string_view text, unsigned flags) {
    std::size_t length = 0;
    if (qhzarn_convert(text.data(), text.size(), nullptr, 0, &length, flags) == QHZARN_INVALID) {
        throw std::runtime_error("qhzarn_convert refuses flags " + std::to_string(flags));
    }
    std::string out(length, '\0');
    if (qhzarn_convert(text.data(), text.size(), out.data(), out.size(), &length, flags) != QHZARN_INPUT_EMPTY) {
        throw std::runtime_error("qhzarn_convert did not fit the length it gave");
    }
    return out;
}

// The distinct sources of a case file whose first hex field (at `source`) is the text.
void AddTableSources(const char* path, const char* kinds, std::size_t source, std::vector<NamedText>& texts,
                     std::set<std::string>& seen) {
    qz_row_list rows;
    char error[256];
    if (qz_read_rows(path, kinds, &rows, error, sizeof error) != 0) throw std::runtime_error(error);
    for (std::size_t k = 0; k < rows.count; ++k) {
        const qz_field& field = rows.rows[k].fields[source];
        std::string bytes(reinterpret_cast<const char*>(field.bytes), field.length);
        if (seen.insert(bytes).second) texts.push_back({std::string("table: ") + rows.rows[k].name, std::move(bytes)});
    }
    qz_free_rows(&rows);
}

std::string RandomText(std::mt19937_64& rng) {
    std::string text = RandomQh315Text(rng, kRandomLengths[rng() % std::size(kRandomLengths)]);
    if (!text.empty() && rng() % kZeroOdds == 0) text[rng() % text.size()] = '\0';
    return text;
}

void WriteCase(std::FILE* out, unsigned flags, std::string_view text, const std::string& name) {
    std::fprintf(out, "%u | %s | %s    # %s\n", flags, Hex(text).c_str(), Hex(Converted(text, flags)).c_str(),
                 name.c_str());
}

void WriteCases(std::FILE* out, std::size_t count, std::uint64_t seed) {
    std::fprintf(out,
                 "# Text cases: flags | source | result    # name (written by make_text_cases, results of the\n"
                 "# native C interface; flags 0 convert, 1 QHZARN_STRIP, 2 QHZARN_STRIP_EXACT)\n");
    std::vector<NamedText> texts;
    std::set<std::string> seen;
    AddTableSources(QHZARN_CASES, "nxxnx", 1, texts, seen);
    AddTableSources(QHZARN_STRIP_CASES, "xxx", 0, texts, seen);
    for (const auto& tricky : qhzarn_test::TrickyTexts()) texts.push_back({"tricky: " + tricky.name, tricky.bytes});
    for (const NamedText& text : texts) {
        for (const unsigned flags : qhzarn_test::kTextCaseFlags) WriteCase(out, flags, text.bytes, text.name);
    }
    std::mt19937_64 rng(seed);
    for (std::size_t k = 0; k < count; ++k) {
        const unsigned flags = qhzarn_test::kTextCaseFlags[k % std::size(qhzarn_test::kTextCaseFlags)];
        WriteCase(out, flags, RandomText(rng), "random " + std::to_string(k));
    }
}

// A decimal number, or nothing.
std::optional<std::uint64_t> Number(const char* text) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (*text == 0 || *end != 0) return std::nullopt;
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<std::uint64_t> count = argc == 4 ? Number(argv[2]) : std::nullopt;
    const std::optional<std::uint64_t> seed = argc == 4 ? Number(argv[3]) : std::nullopt;
    if (!count || !seed) {
        std::fprintf(stderr, "usage: %s OUT COUNT SEED\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const std::string part = path + ".part";
    std::FILE* out = std::fopen(part.c_str(), "w");
    if (out == nullptr) {
        std::perror(part.c_str());
        return 1;
    }
    try {
        WriteCases(out, *count, *seed);
    } catch (const std::exception& failed) {
        std::fclose(out);
        std::remove(part.c_str());
        std::fprintf(stderr, "make_text_cases: %s\n", failed.what());
        return 1;
    }
    if (std::fclose(out) != 0 || std::rename(part.c_str(), path.c_str()) != 0) {
        std::perror(path.c_str());
        std::remove(part.c_str());
        return 1;
    }
    return 0;
}
