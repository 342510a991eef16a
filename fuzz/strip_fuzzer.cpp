// Both bracket strips alone against their plain forms. Input: the text, zero bytes included.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "qhzarn/qhzarn.h"
#include "reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    qhzarn_fuzz::ExpectEqual("text stripped by units", text, qhzarn_reference::StripByUnits(text),
                             qhzarn::strip_brackets(text));
    qhzarn_fuzz::ExpectEqual("text stripped exactly", text, qhzarn_reference::StripBracketed(text),
                             qhzarn::strip_exact(text));
    return 0;
}
