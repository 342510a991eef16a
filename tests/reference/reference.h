// The plain, slow form of the converter: the oracle that the tests, fuzzers and benchmarks check
// the library against. It works unit by unit through zero-filled 7-byte key and result buffers,
// compares zero-terminated strings and scans the constant tables, and shares no code with the
// library beyond those tables.
#pragma once

#include <string>
#include <string_view>

namespace qhzarn_reference {

// The export in its plain form: same contract as CovQh315ZarnFunc.
void CovQh315ZarnFunc(char* source, char* target, int targetSize, int mode);

// The converted text (the bytes before the output cursor at the end) of a text without zero bytes.
std::string Convert(std::string_view text);

// The text without its bracketed passages, as StripBracketed writes it (without the zero).
std::string StripBracketed(std::string_view text);

}  // namespace qhzarn_reference
