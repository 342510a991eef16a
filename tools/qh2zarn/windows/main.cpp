// qh2zarn: converts Qh315 text to Zarn text, as iconv converts between character sets.
// The Windows entry point: takes the arguments as UTF-16 (wmain), so that file names in any
// language arrive whole, and hands them on in UTF-8, the encoding in which the Windows side's
// file functions take names; puts standard input and output in binary mode, so that no line
// break is translated; catches Ctrl-C; then runs the tool.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

#include "interrupts.h"
#include "tool.h"
#include "wide_text.h"

int wmain(int argc, wchar_t** argv) {
    // The text itself goes through the handles, which translate nothing; the run-time's streams
    // carry --help and --version.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    qh2zarn::windows::catch_interrupts();
    std::vector<std::string> args;
    for (int k = 1; k < argc; ++k) args.push_back(qh2zarn::windows::to_utf8(argv[k]));
    return qh2zarn::tool_main(args);
}
