// The streaming converter against the one-shot conversion, and the one-shot conversion against
// the plain form.
//
// Input: a flags byte (bit 0: stripping mode; bit 1: `last` comes in an empty call of its own;
// bit 2: the exact strip rather than the unit strip),
// a piece-size byte, a span-size byte, four seed bytes, then the text (zero bytes included).
// Piece sizes run from 0 to 1 more than the piece-size byte, span sizes from 1 to 2 to the
// power of the span-size byte's low four bits, drawn from the seed. Every span is followed by
// canary bytes that must stay as they are; every report must be true to what the call did.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "qhzarn/qhzarn.h"
#include "reference.h"

namespace {

constexpr std::uint8_t kStripFlag = 1;
constexpr std::uint8_t kLastAloneFlag = 2;
constexpr std::uint8_t kExactFlag = 4;
constexpr unsigned kSpanBitsMask = 0xF;
constexpr std::size_t kCanaryBytes = 8;
constexpr char kCanary = '\x6B';

[[noreturn]] void Broken(const char* what, std::string_view text) { qhzarn_fuzz::Mismatch(what, text, {}, {}); }

std::uint64_t Seed(qhzarn_fuzz::FuzzInput& input) {
    std::uint64_t seed = 0;
    for (int k = 0; k < 4; ++k) seed = seed << 8 | input.Control();
    return seed;
}

struct Plan {
    std::size_t most_piece;
    std::size_t most_span;
    bool last_alone;
    qhzarn_fuzz::SizeSource sizes;
};

std::string Stream(std::string_view text, qhzarn::mode m, Plan plan) {
    qhzarn::converter c(m);
    std::string out;
    std::vector<char> buffer;
    std::size_t at = 0;
    std::size_t end = std::min(text.size(), plan.sizes.UpTo(plan.most_piece));
    bool last = end == text.size() && !plan.last_alone;
    const std::size_t most_calls = 16 * (text.size() + 8);
    for (std::size_t calls = 0; calls < most_calls; ++calls) {
        const std::size_t span = 1 + plan.sizes.UpTo(plan.most_span - 1);
        buffer.assign(span + kCanaryBytes, kCanary);
        // A copy of exactly the piece, so that a read past it is a read past an allocation.
        const std::string_view piece = text.substr(at, end - at);
        const std::vector<char> copy(piece.begin(), piece.end());
        const std::string_view input(copy.data(), copy.size());
        const qhzarn::result r = c.convert(input, std::span<char>(buffer.data(), span), last);
        if (r.read > input.size() || r.written > span) Broken("read or written beyond the call's buffers", text);
        for (std::size_t k = span; k < buffer.size(); ++k) {
            if (buffer[k] != kCanary) Broken("wrote past the output span", text);
        }
        out.append(buffer.data(), r.written);
        at += r.read;
        if (r.status == qhzarn::status::output_full) {
            if (r.read == 0 && r.written == 0) Broken("output_full without progress", text);
            continue;
        }
        if (at != end) Broken("input_empty with input left", text);
        if (last) return out;
        if (end == text.size()) {
            last = true;
        } else {
            end = std::min(text.size(), at + plan.sizes.UpTo(plan.most_piece));
            last = end == text.size() && !plan.last_alone;
        }
    }
    Broken("no end after many calls", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qhzarn_fuzz::FuzzInput input(data, size);
    const std::uint8_t flags = input.Control();
    const std::size_t most_piece = std::size_t{1} + input.Control();
    const std::size_t most_span = std::size_t{1} << (input.Control() & kSpanBitsMask);
    const std::uint64_t seed = Seed(input);
    const std::string_view text = input.Rest();
    const qhzarn::mode m = (flags & kStripFlag) == 0   ? qhzarn::mode::convert
                           : (flags & kExactFlag) != 0 ? qhzarn::mode::strip_exact
                                                       : qhzarn::mode::strip_brackets;

    const std::string whole = qhzarn::convert(text, m);
    const Plan plan{most_piece, most_span, (flags & kLastAloneFlag) != 0, qhzarn_fuzz::SizeSource(seed)};
    qhzarn_fuzz::ExpectEqual("streamed output", text, whole, Stream(text, m, plan));

    const std::string stripped = m == qhzarn::mode::convert       ? std::string(text)
                                 : m == qhzarn::mode::strip_exact ? qhzarn_reference::StripBracketed(text)
                                                                  : qhzarn_reference::StripByUnits(text);
    qhzarn_fuzz::ExpectEqual("one-shot output", text, qhzarn_reference::Convert(stripped), whole);
    return 0;
}
