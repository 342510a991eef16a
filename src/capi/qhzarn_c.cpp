// The C interface over the C++ API: flags become modes, statuses become results, and a C
// converter is a C++ converter behind an opaque pointer.
#include "qhzarn/qhzarn_c.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string_view>

#include "api/kept_stretches.h"
#include "qhzarn/qhzarn.h"

struct qhzarn_converter {
    qhzarn::converter converter;
};

namespace {

// Output of qhzarn_convert that goes past out_cap is converted here only to be counted; this
// much room lets the converter take about a thousand input bytes a call.
constexpr std::size_t kSpillBytes = 4096;

// The mode of the flags; nothing for both strips at once or unknown bits.
std::optional<qhzarn::mode> ModeOf(unsigned flags) {
    switch (flags) {
    case 0:
        return qhzarn::mode::convert;
    case QHZARN_STRIP:
        return qhzarn::mode::strip_brackets;
    case QHZARN_STRIP_EXACT:
        return qhzarn::mode::strip_exact;
    default:
        return std::nullopt;
    }
}

bool IsBuffer(const void* data, std::size_t length) { return data != nullptr || length == 0; }

int ResultOf(qhzarn::status status) {
    return status == qhzarn::status::input_empty ? QHZARN_INPUT_EMPTY : QHZARN_OUTPUT_FULL;
}

// The conversion of a text given in consecutive pieces, written into out as far as out reaches
// and past that only counted, without heap memory: a converter in conversion mode holds none.
class BoundedOutput {
public:
    explicit BoundedOutput(std::span<char> out) : out_(out) {}

    void convert(std::string_view piece, bool last) {
        for (;;) {
            const std::size_t room = out_.size() - delivered_;
            const bool direct = room >= kSpillBytes;
            const std::span<char> span = direct ? out_.subspan(delivered_) : std::span<char>(spill_);
            const qhzarn::result r = converter_.convert(piece, span, last);
            const std::size_t kept = direct ? r.written : std::min(room, r.written);
            if (!direct && kept > 0) std::memcpy(out_.data() + delivered_, spill_, kept);
            delivered_ += kept;
            length_ += r.written;
            piece.remove_prefix(r.read);
            if (r.status == qhzarn::status::input_empty) return;
        }
    }

    std::size_t length() const { return length_; }

private:
    qhzarn::converter converter_{qhzarn::mode::convert};
    std::span<char> out_;
    std::size_t delivered_ = 0;  // bytes of the result in out
    std::size_t length_ = 0;     // bytes of the result so far
    char spill_[kSpillBytes];
};

}  // namespace

extern "C" {

size_t QHZARN_CALL qhzarn_max_converted_size(size_t n) { return qhzarn::max_converted_size(n).value_or(0); }

int QHZARN_CALL qhzarn_convert(const char* in, size_t in_len, char* out, size_t out_cap, size_t* out_len,
                               unsigned flags) {
    const std::optional<qhzarn::mode> m = ModeOf(flags);
    if (!m || out_len == nullptr || !IsBuffer(in, in_len) || !IsBuffer(out, out_cap)) return QHZARN_INVALID;
    const std::string_view text(in, in_len);
    BoundedOutput output({out, out_cap});
    if (*m == qhzarn::mode::convert) {
        output.convert(text, true);
    } else {
        qhzarn::detail::ForEachKeptStretch(text, *m, [&](std::string_view stretch) { output.convert(stretch, false); });
        output.convert({}, true);
    }
    *out_len = output.length();
    return output.length() <= out_cap ? QHZARN_INPUT_EMPTY : QHZARN_OUTPUT_FULL;
}

qhzarn_converter* QHZARN_CALL qhzarn_converter_new(unsigned flags) {
    const std::optional<qhzarn::mode> m = ModeOf(flags);
    if (!m) return nullptr;
    return new (std::nothrow) qhzarn_converter{qhzarn::converter(*m)};
}

void QHZARN_CALL qhzarn_converter_free(qhzarn_converter* c) { delete c; }

int QHZARN_CALL qhzarn_converter_convert(qhzarn_converter* c, const char* in, size_t in_len, size_t* in_read, char* out,
                                         size_t out_cap, size_t* out_written, int last) {
    if (c == nullptr || in_read == nullptr || out_written == nullptr || !IsBuffer(in, in_len) ||
        !IsBuffer(out, out_cap)) {
        return QHZARN_INVALID;
    }
    try {
        const qhzarn::result r = c->converter.convert({in, in_len}, {out, out_cap}, last != 0);
        *in_read = r.read;
        *out_written = r.written;
        return ResultOf(r.status);
    } catch (const std::bad_alloc&) {
        // The C++ converter throws only from a call that has moved nothing.
        *in_read = 0;
        *out_written = 0;
        return QHZARN_NO_MEMORY;
    }
}

void QHZARN_CALL qhzarn_converter_reset(qhzarn_converter* c) {
    if (c != nullptr) c->converter.reset();
}

// qhzarn::version views a string literal, so its bytes end with a zero.
const char* QHZARN_CALL qhzarn_version() { return qhzarn::version.data(); }

}  // extern "C"
