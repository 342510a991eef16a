/*
 * Runs a program as a child process and gathers its output, how it ended and its peak memory.
 * run_tool makes three pipes and forks; the child sets up its streams and execs, while the
 * parent's exchange serves the pipes from one poll loop, so that a full pipe in one direction does
 * not stop the others. Only after both output streams are done does run_tool wait for the child. A
 * closed descriptor is kept as -1, and that state drives the loop.
 */
#include "tool_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace qh2zarn_test {
namespace {

constexpr std::size_t kReadChunk = std::size_t{64} << 10;
constexpr int kExecFailed = 127;

// Reads errno, so it must be called before anything else can change it.
[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

struct pipe_ends {
    int read = -1;
    int write = -1;
};

pipe_ends make_pipe() {
    int fds[2];
    // With O_CLOEXEC the child's spare copies of the pipe ends vanish at exec. Otherwise the tool
    // would hold the write end of its own standard input and never see it end. The copies that
    // dup2 makes lack the flag and stay open.
    if (::pipe2(fds, O_CLOEXEC) != 0) fail("pipe2");
    return {fds[0], fds[1]};
}

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

void set_nonblocking(int fd) {
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) fail("fcntl");
}

// In the child: the signals the tool handles start as they would from a shell.
void reset_signals() {
    // Ignored signals and the signal mask survive fork and exec, and exchange leaves SIGPIPE
    // ignored in the parent, so a later child would inherit that.
    for (const int s : {SIGPIPE, SIGXFSZ, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                        SIGPROF, SIGXCPU, SIGPWR}) {
        ::signal(s, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void exec_tool(const run_options& options, const pipe_ends& in, const pipe_ends& out,
                            const pipe_ends& err) {
    reset_signals();
    ::dup2(in.read, STDIN_FILENO);
    // Opened before the chdir below, so a relative stdout_path is resolved in the test's folder,
    // not in working_folder.
    if (options.stdout_path) {
        const int fd = ::open(options.stdout_path->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) ::_exit(kExecFailed);
        ::dup2(fd, STDOUT_FILENO);
    } else {
        ::dup2(out.write, STDOUT_FILENO);
    }
    ::dup2(err.write, STDERR_FILENO);
    if (!options.working_folder.empty() && ::chdir(options.working_folder.c_str()) != 0) ::_exit(kExecFailed);
    if (options.in_child) options.in_child();
    // A cross build starts the tool through the emulator that runs the tests (QH2ZARN_EMULATOR).
    std::vector<std::string> words = {QH2ZARN_EMULATOR};
    words.push_back(options.program);
    words.insert(words.end(), options.args.begin(), options.args.end());
    // These pointers lead into the strings of words, which must not change from here until execv.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(kExecFailed);
}

// Feeds the input, collects the output, until the child has closed both of its output streams.
class exchange {
public:
    exchange(const run_options& options, pid_t pid, int in, int out, int err)
        : options_(options), pid_(pid), in_(in), out_(out), err_(err) {
        ::signal(SIGPIPE, SIG_IGN);
        for (const int fd : {in_, out_, err_}) {
            if (fd >= 0) set_nonblocking(fd);
        }
        // With nothing to write, feed would never reach its end, so the input ends here, before
        // run starts.
        if (options_.input.empty() || options_.input_repeats == 0) end_input();
    }

    void run(run_result& result) {
        while (out_ >= 0 || err_ >= 0) {
            // poll skips negative descriptors and leaves their revents at 0, so a closed stream is
            // not served again.
            std::array<pollfd, 3> polled{{{in_, POLLOUT, 0}, {out_, POLLIN, 0}, {err_, POLLIN, 0}}};
            if (::poll(polled.data(), polled.size(), -1) < 0) {
                if (errno == EINTR) continue;
                fail("poll");
            }
            if (polled[0].revents != 0) feed();
            if (polled[1].revents != 0) take_output(result);
            if (polled[2].revents != 0) take_errors(result);
        }
        // The child may close its outputs without reading all its input; closing this end lets it
        // see the end of input before run_tool waits for it.
        close_fd(in_);
    }

private:
    void feed() {
        const std::string& input = options_.input;
        const ssize_t put = ::write(in_, input.data() + position_, input.size() - position_);
        if (put < 0) {
            if (errno == EAGAIN || errno == EINTR) return;
            close_fd(in_);  // the child stopped reading
            return;
        }
        position_ += static_cast<std::size_t>(put);
        if (position_ < input.size()) return;
        // One copy is written, so start again from its first byte: with 3 repeats, repeats_done_
        // goes 1, 2, 3 and the third ends the input.
        position_ = 0;
        if (++repeats_done_ == options_.input_repeats) end_input();
    }

    void end_input() {
        if (options_.before_input_ends) {
            // The callback may use write_fully, which throws on the EAGAIN of a nonblocking pipe.
            // Neither output pipe is drained while the callback runs.
            set_blocking_for_callback();
            options_.before_input_ends(pid_, in_);
        }
        close_fd(in_);
    }

    void set_blocking_for_callback() { ::fcntl(in_, F_SETFL, ::fcntl(in_, F_GETFL) & ~O_NONBLOCK); }

    void take_output(run_result& result) {
        char chunk[kReadChunk];
        std::size_t want = sizeof chunk;
        // Never reads past the limit, so the subtraction cannot wrap: with a limit of 100000, the
        // first read takes at most 65536 bytes and, if it gets them, the next at most 34464.
        if (options_.stdout_limit) want = std::min(want, *options_.stdout_limit - result.out_size);
        const ssize_t got = ::read(out_, chunk, want);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (got <= 0) {
            close_fd(out_);
            return;
        }
        result.out_size += static_cast<std::uint64_t>(got);
        if (options_.keep_stdout) result.out.append(chunk, static_cast<std::size_t>(got));
        if (options_.stdout_limit && result.out_size == *options_.stdout_limit) close_fd(out_);
    }

    void take_errors(run_result& result) {
        char chunk[kReadChunk];
        const ssize_t got = ::read(err_, chunk, sizeof chunk);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (got <= 0) {
            close_fd(err_);
            return;
        }
        result.err.append(chunk, static_cast<std::size_t>(got));
    }

    const run_options& options_;
    pid_t pid_;
    int in_;
    int out_;
    int err_;
    std::size_t position_ = 0;
    std::uint64_t repeats_done_ = 0;
};

}  // namespace

void write_fully(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t put = ::write(fd, data.data() + done, data.size() - done);
        if (put < 0 && errno != EINTR) fail("write");
        if (put > 0) done += static_cast<std::size_t>(put);
    }
}

run_result run_tool(const run_options& options) {
    pipe_ends in = make_pipe();
    pipe_ends out = make_pipe();
    pipe_ends err = make_pipe();
    const pid_t pid = ::fork();
    if (pid < 0) fail("fork");
    if (pid == 0) exec_tool(options, in, out, err);
    // While the parent held a write end, reads would never report the end of output; while it held
    // the read end, writes would not fail once the child is gone.
    close_fd(in.read);
    close_fd(out.write);
    close_fd(err.write);
    // No output comes through this pipe now, and the -1 leaves the loop waiting for standard error
    // alone.
    if (options.stdout_path) close_fd(out.read);

    run_result result;
    exchange(options, pid, in.write, out.read, err.read).run(result);

    int status = 0;
    rusage usage{};
    // Waits for this child alone, so usage holds its figures and not those of earlier runs.
    if (::wait4(pid, &status, 0, &usage) != pid) fail("wait4");
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.max_rss_kib = usage.ru_maxrss;
    return result;
}

}  // namespace qh2zarn_test
