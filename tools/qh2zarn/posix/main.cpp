// qh2zarn: converts Qh315 text to Zarn text, as iconv converts between character sets.
// The POSIX entry point: prepares the process, then runs the tool.
#include <signal.h>

#include <cerrno>
#include <string>
#include <vector>

#include "console.h"
#include "failure.h"
#include "standard_streams.h"
#include "tool.h"

int main(int argc, char** argv) {
    if (!qh2zarn::posix::claim_standard_descriptors()) {
        qh2zarn::write_to_standard_error("qh2zarn: /dev/null: " + qh2zarn::reason(errno) + "\n");
        return qh2zarn::kIoError;
    }
    // A reader that went away and a file size limit show as errors of write().
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
    return qh2zarn::tool_main(std::vector<std::string>(argv + 1, argv + argc));
}
