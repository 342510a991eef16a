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

// The converted text: the bytes before the output cursor at the end. A zero byte in the text is
// an ordinary byte, as in the C++ API; for a text without one this is what the export writes.
std::string Convert(std::string_view text);

// The text without its bracketed passages, as StripBracketed writes it (without the zero), and
// zero bytes as ordinary bytes.
std::string StripBracketed(std::string_view text);

// The text without its bracketed passages where brackets are units (A1 BC, A1 BD) of the text
// cut as the conversion cuts it: a byte of 0x80 or above takes the byte after it. A closing
// bracket with no open passage is text; an opening bracket that is never closed is kept with all
// that follows; a second opening bracket starts the passage anew.
std::string StripByUnits(std::string_view text);

}  // namespace qhzarn_reference
