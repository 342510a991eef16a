/*
 * Turns the parsed arguments into one conversion run: the inputs are read in order, through one
 * sink, into one destination, and the exit status tells how it went. An input that fails is
 * reported and the next one still gets its turn, while a failure of the output ends the run. The
 * destination is committed last, and only when no input has failed. The progress line is cleared
 * before a message is written.
 */
#include "tool.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "console.h"
#include "conversion.h"
#include "destination.h"
#include "failure.h"
#include "input.h"
#include "progress.h"

namespace qh2zarn {
namespace {

void report(const std::exception& failed, progress_line& progress) {
    progress.clear();
    write_to_standard_error(std::string("qh2zarn: ") + failed.what() + '\n');
}

std::unique_ptr<input_file> open_input(const std::string& path) {
    return path == kStandardStreamArgument ? open_standard_input() : open_input_file(path);
}

std::unique_ptr<destination> open_output(const std::optional<std::string>& path) {
    return !path || *path == kStandardStreamArgument ? open_standard_output() : open_output_file(*path);
}

// The size of all inputs, when every one has a size known in advance.
std::optional<std::uint64_t> total_size(const std::vector<std::string>& inputs) {
    std::uint64_t total = 0;
    for (const std::string& path : inputs) {
        const auto size = path == kStandardStreamArgument ? standard_input_size() : input_file_size(path);
        // One unknown size makes the whole total unknown: files of 100 and 50 bytes give 150, but
        // with a pipe between them the result is empty.
        if (!size) return std::nullopt;
        total += *size;
    }
    return total;
}

// Converts every input, in order; an input that fails is reported and sets input_failed.
void convert_all(const std::vector<std::string>& inputs, qhzarn::mode mode, byte_sink& sink, progress_line& progress,
                 bool& input_failed) {
    blocks buffers;
    for (const std::string& path : inputs) {
        try {
            const auto in = open_input(path);
            convert_input(*in, mode, buffers, sink, progress);
        } catch (const input_failure& failed) {
            // Only input failures stop here; a failed or closed output leaves the loop and skips
            // finish().
            report(failed, progress);
            input_failed = true;
        }
    }
    sink.finish();
}

int run(const options& opts) {
    const std::vector<std::string> inputs =
        opts.inputs.empty() ? std::vector<std::string>{kStandardStreamArgument} : opts.inputs;
    const qhzarn::mode mode = opts.strip ? qhzarn::mode::strip_brackets : qhzarn::mode::convert;
    progress_line progress(opts.progress.value_or(standard_error_is_terminal()), total_size(inputs));
    // Declared outside the try block and set through a reference, so that the output_closed
    // handler still knows of an input that failed earlier.
    bool input_failed = false;
    try {
        // Declared before the sink made from it, so that the sink is destroyed first.
        const auto out = open_output(opts.output);
        const auto sink = make_sink(opts.hex, *out);
        convert_all(inputs, mode, *sink, progress, input_failed);
        progress.clear();
        // With -o, an input that failed leaves the output file as it was.
        if (input_failed) return kIoError;
        out->commit();
        return 0;
    } catch (const output_closed&) {
        // Whoever reads standard output has all they wanted.
        return input_failed ? kIoError : 0;
    } catch (const std::exception& failed) {
        report(failed, progress);
        return kIoError;
    }
}

}  // namespace

int tool_main(const std::vector<std::string>& args) {
    options opts;
    if (const auto status = parse_command_line(args, opts)) return *status;
    return run(opts);
}

}  // namespace qh2zarn
