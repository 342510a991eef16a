// qh2zarn: converts Qh315 text to Zarn text, as iconv converts between character sets.
// The POSIX entry point: prepares the process, then runs the tool.
#include <signal.h>

#include <string>
#include <vector>

#include "tool.h"

int main(int argc, char** argv) {
    // A reader that went away and a file size limit show as errors of write().
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
    return qh2zarn::tool_main(std::vector<std::string>(argv + 1, argv + argc));
}
