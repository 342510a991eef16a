// qh2zarn: converts Qh315 text to Zarn text, as iconv converts between character sets.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "conversion.h"
#include "destination.h"
#include "failure.h"
#include "file_io.h"
#include "progress.h"

namespace qh2zarn {
namespace {

void report(const std::exception& failed, progress_line& progress) {
    progress.clear();
    std::cerr << "qh2zarn: " << failed.what() << '\n';
}

// The size of all inputs, when every one is a regular file; an input that cannot be looked at
// counts as empty (its failure is reported when it is opened).
std::optional<std::uint64_t> total_size(const std::vector<std::string>& inputs) {
    std::uint64_t total = 0;
    for (const std::string& path : inputs) {
        struct stat info {};
        const int looked = path == kStandardInputPath ? ::fstat(STDIN_FILENO, &info) : ::stat(path.c_str(), &info);
        if (looked != 0) continue;
        if (!S_ISREG(info.st_mode)) return std::nullopt;
        total += static_cast<std::uint64_t>(info.st_size);
    }
    return total;
}

// Converts every input, in order; an input that fails is reported and sets input_failed.
void convert_all(const std::vector<std::string>& inputs, qhzarn::mode mode, byte_sink& sink, progress_line& progress,
                 bool& input_failed) {
    blocks buffers;
    for (const std::string& path : inputs) {
        try {
            input_file in(path);
            convert_input(in, mode, buffers, sink, progress);
        } catch (const input_failure& failed) {
            report(failed, progress);
            input_failed = true;
        }
    }
    sink.finish();
}

int run(const options& opts) {
    // A reader that went away and a file size limit show as errors of write().
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);

    const std::vector<std::string> inputs =
        opts.inputs.empty() ? std::vector<std::string>{kStandardInputPath} : opts.inputs;
    const qhzarn::mode mode = opts.strip ? qhzarn::mode::strip_brackets : qhzarn::mode::convert;
    progress_line progress(opts.progress.value_or(::isatty(STDERR_FILENO) == 1), total_size(inputs));
    bool input_failed = false;
    try {
        destination out = opts.output ? destination(*opts.output) : destination();
        const auto sink = make_sink(opts.hex, out);
        convert_all(inputs, mode, *sink, progress, input_failed);
        progress.clear();
        // With -o, an input that failed leaves the output file as it was.
        if (input_failed) return kIoError;
        out.commit();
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
}  // namespace qh2zarn

int main(int argc, char** argv) {
    qh2zarn::options opts;
    if (const auto status = qh2zarn::parse_command_line(argc, argv, opts)) return *status;
    return qh2zarn::run(opts);
}
