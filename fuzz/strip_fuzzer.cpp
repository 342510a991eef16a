// The bracket-stripping pre-pass alone against its plain form. Input: the text, cut at its
// first zero.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "qhzarn/qhzarn.h"
#include "reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = qhzarn_fuzz::UpToFirstZero({reinterpret_cast<const char*>(data), size});
    qhzarn_fuzz::ExpectEqual("stripped text", text, qhzarn_reference::StripBracketed(text),
                             qhzarn::strip_brackets(text));
    return 0;
}
