// Runs qh2zarn as a real process, with pipes on its standard streams.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qh2zarn_test {

struct run_options {
    std::string program = QH2ZARN_PATH;  // the tool, or a copy of it
    std::vector<std::string> args{};
    std::string input{};                                  // written to standard input
    std::uint64_t input_repeats = 1;                      // ... this many times over
    std::optional<std::size_t> stdout_limit{};            // read this much output, then close the pipe
    bool keep_stdout = true;                              // false: only count the output bytes
    std::optional<std::string> stdout_path{};             // standard output goes to this file instead
    std::string working_folder{};                         // empty: the test's own
    std::function<void()> in_child{};                     // runs in the child just before exec,
                                                          // after its standard streams are set
    std::function<void(pid_t, int)> before_input_ends{};  // (pid, standard input) once the input is written
};

struct run_result {
    std::optional<int> exit_status;  // nothing when a signal ended the process
    int signal = 0;
    std::string out;
    std::uint64_t out_size = 0;
    std::string err;
    long max_rss_kib = 0;
};

[[nodiscard]] run_result run_tool(const run_options& options);

// Writes all of data to fd, which blocks.
void write_fully(int fd, const std::string& data);

}  // namespace qh2zarn_test
