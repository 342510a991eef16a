// The hand-written strip cases (tests/cases/strip_cases.txt) for C++ tests: each text with what
// the unit strip and the exact strip leave of it. The file's path is QHZARN_STRIP_CASES.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "case_file.h"

namespace qhzarn_test {

struct StripCase {
    std::string name;
    std::string source;
    std::string by_units;
    std::string exact;
};

inline std::vector<StripCase> ReadStripCases(const char* path = QHZARN_STRIP_CASES) {
    enum { kSource, kByUnits, kExact };
    qz_row_list rows;
    char error[256];
    if (qz_read_rows(path, "xxx", &rows, error, sizeof error) != 0) throw std::runtime_error(error);
    const auto text = [](const qz_field& field) {
        return std::string(reinterpret_cast<const char*>(field.bytes), field.length);
    };
    std::vector<StripCase> cases;
    for (std::size_t k = 0; k < rows.count; ++k) {
        const qz_row& row = rows.rows[k];
        cases.push_back({row.name, text(row.fields[kSource]), text(row.fields[kByUnits]), text(row.fields[kExact])});
    }
    qz_free_rows(&rows);
    if (cases.empty()) throw std::runtime_error(std::string(path) + ": no cases");
    return cases;
}

}  // namespace qhzarn_test
