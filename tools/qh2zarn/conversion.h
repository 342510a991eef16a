// Converting inputs block by block into a sink of Zarn bytes.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "qhzarn/qhzarn.h"

namespace qh2zarn {

class destination;
class input_file;
class progress_line;

// Takes the Zarn bytes of the whole run, in order.
class byte_sink {
public:
    virtual ~byte_sink() = default;
    virtual void put(std::span<const char> bytes) = 0;  // throws output_failure, output_closed
    virtual void finish() = 0;                          // after the last input
};

// The bytes themselves, or their hex dump, written to out.
[[nodiscard]] std::unique_ptr<byte_sink> make_sink(bool hex, destination& out);

// The buffers of one run, reused from input to input.
struct blocks {
    blocks();
    std::vector<char> input;
    std::vector<char> output;
};

// Converts one input as a text of its own. Throws input_failure, and what sink.put throws.
void convert_input(input_file& in, qhzarn::mode mode, blocks& buffers, byte_sink& sink, progress_line& progress);

}  // namespace qh2zarn
