// Checks every line of a text case file (written by make_text_cases) against the plain form:
//
//     check_text_cases FILE
//
// Each result must be the plain conversion of the source stripped as its flags say, and the
// file must hold the three kinds of cases ("table: ", "tricky: ", "random ") under every flag.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "case_file.h"
#include "qhzarn/qhzarn_c.h"
#include "reference.h"
#include "text_case_flags.h"
#include "tricky_texts.h"

namespace {

enum { kFlags, kSource, kResult };

constexpr std::string_view kKinds[] = {"table: ", "tricky: ", "random "};
constexpr std::size_t kFlagCount = std::size(qhzarn_test::kTextCaseFlags);
constexpr int kMostReported = 5;

std::string Text(const qz_field& field) { return {reinterpret_cast<const char*>(field.bytes), field.length}; }

// The plain result for the flags, or nothing for flags that no case may have.
std::optional<std::string> PlainResult(long flags, const std::string& source) {
    switch (flags) {
    case 0:
        return qhzarn_reference::Convert(source);
    case QHZARN_STRIP:
        return qhzarn_reference::Convert(qhzarn_reference::StripByUnits(source));
    case QHZARN_STRIP_EXACT:
        return qhzarn_reference::Convert(qhzarn_reference::StripBracketed(source));
    default:
        return std::nullopt;
    }
}

std::size_t FlagIndex(long flags) {
    std::size_t index = 0;
    while (qhzarn_test::kTextCaseFlags[index] != static_cast<unsigned>(flags)) ++index;
    return index;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    qz_row_list rows;
    char error[256];
    if (qz_read_rows(argv[1], "nxx", &rows, error, sizeof error) != 0) {
        std::fprintf(stderr, "check_text_cases: %s\n", error);
        return 2;
    }
    int faults = 0;
    bool seen[std::size(kKinds)][kFlagCount] = {};
    for (std::size_t k = 0; k < rows.count; ++k) {
        const qz_row& row = rows.rows[k];
        const long flags = row.fields[kFlags].number;
        const std::optional<std::string> plain = PlainResult(flags, Text(row.fields[kSource]));
        const std::string result = Text(row.fields[kResult]);
        if (!plain || *plain != result) {
            if (++faults <= kMostReported) {
                std::fprintf(stderr, "line %d (%s): %s\n", row.line, row.name,
                             plain ? qhzarn_test::Difference(*plain, result).c_str() : "unknown flags");
            }
            continue;
        }
        for (std::size_t kind = 0; kind < std::size(kKinds); ++kind) {
            if (std::string_view(row.name).starts_with(kKinds[kind])) {
                seen[kind][FlagIndex(flags)] = true;
            }
        }
    }
    for (std::size_t kind = 0; kind < std::size(kKinds); ++kind) {
        for (std::size_t f = 0; f < kFlagCount; ++f) {
            if (!seen[kind][f]) {
                std::fprintf(stderr, "no \"%.*s\" case with flags %u\n", static_cast<int>(kKinds[kind].size()),
                             kKinds[kind].data(), qhzarn_test::kTextCaseFlags[f]);
                ++faults;
            }
        }
    }
    std::printf("%zu text cases, %d faults\n", rows.count, faults);
    qz_free_rows(&rows);
    return faults == 0 ? 0 : 1;
}
