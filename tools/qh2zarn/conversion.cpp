#include "conversion.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <string>
#include <string_view>

#include "destination.h"
#include "failure.h"
#include "hex_dump.h"
#include "input.h"
#include "progress.h"

namespace qh2zarn {
namespace {

// Input read per call: large enough that the system calls cost little, small enough to stay resident.
constexpr std::size_t kInputBlock = std::size_t{1} << 20;

// Zarn bytes formatted per write in hex mode; the text is about five times as long.
constexpr std::size_t kHexSlice = std::size_t{64} << 10;

class raw_sink final : public byte_sink {
public:
    explicit raw_sink(destination& out) : out_(out) {}
    void put(std::span<const char> bytes) override { out_.write(bytes); }
    void finish() override {}

private:
    destination& out_;
};

class hex_sink final : public byte_sink {
public:
    explicit hex_sink(destination& out) : out_(out) {}

    void put(std::span<const char> bytes) override {
        while (!bytes.empty()) {
            const std::span<const char> slice = bytes.first(std::min(bytes.size(), kHexSlice));
            text_.clear();
            dump_.append(slice, text_);
            out_.write(text_);
            bytes = bytes.subspan(slice.size());
        }
    }

    void finish() override {
        text_.clear();
        dump_.finish(text_);
        out_.write(text_);
    }

private:
    destination& out_;
    hex_dump dump_;
    std::string text_;
};

// Converts one block, the last one when `last`, passing on all the output it gives.
void convert_block(qhzarn::converter& converter, std::string_view input, bool last, std::span<char> output,
                   byte_sink& sink) {
    for (;;) {
        const qhzarn::result r = converter.convert(input, output, last);
        sink.put(output.first(r.written));
        input.remove_prefix(r.read);
        if (r.status == qhzarn::status::input_empty) return;
    }
}

}  // namespace

std::unique_ptr<byte_sink> make_sink(bool hex, destination& out) {
    if (hex) return std::make_unique<hex_sink>(out);
    return std::make_unique<raw_sink>(out);
}

// Room for a whole block of output; what the converter held back from the block before may
// need a second call (convert_block loops on output_full).
blocks::blocks() : input(kInputBlock), output(*qhzarn::max_converted_size(kInputBlock)) {}

void convert_input(input_file& in, qhzarn::mode mode, blocks& buffers, byte_sink& sink, progress_line& progress) {
    qhzarn::converter converter(mode);
    for (;;) {
        const std::size_t got = in.read_some(buffers.input);
        const bool last = got == 0;
        try {
            convert_block(converter, {buffers.input.data(), got}, last, buffers.output, sink);
        } catch (const std::bad_alloc&) {
            // Stripping holds the text since the last bracket; a long stretch may not fit.
            throw input_failure(in.name(), reason(ENOMEM));
        }
        progress.advance(got);
        if (last) return;
    }
}

}  // namespace qh2zarn
