/*
 * Turns the arguments into options with CLI11, or into an exit status when the run ends here. Most
 * options are bound to fields of opts and filled by the parse itself; the progress flag goes
 * through a local, because "not given" must stay distinct from false. Help, version and parse
 * errors leave the parser as exceptions, while unknown options are collected and reported
 * afterwards.
 */
#include "command_line.h"

#include <CLI/CLI.hpp>
#include <string_view>

#include "console.h"
#include "qhzarn/qhzarn.h"

namespace qh2zarn {
namespace {

constexpr std::string_view kDescription =
    "Converts Qh315 text to Zarn text and writes the Zarn bytes to standard output.\n"
    "Each FILE is a text of its own, read in turn (standard input for -, or when\n"
    "no FILE is given); their results follow one another.\n";

constexpr std::string_view kFooter =
    "Exit status: 0 on success (also when the reader of the output stops early),\n"
    "1 when an input or the output failed, 2 for bad arguments.\n"
    "\n"
    "Examples:\n"
    "  qh2zarn text.qh315 > text.zarn\n"
    "  qh2zarn --hex text.qh315\n"
    "  qh2zarn --strip -o text.qh315 text.qh315    (converts the file in place)\n"
    "\n"
    "See qh2zarn(1) for more.";

// Width of the option names in --help, so that the text fits 80 columns.
constexpr std::size_t kOptionColumn = 28;

// What CLI11 lists among the unknown arguments for a "--" that ends the options.
constexpr std::string_view kEndOfOptions = "--";

// Lists a negated flag by its name alone ("--no-progress", not "--no-progress{false}").
class help_formatter : public CLI::Formatter {
public:
    std::string make_option_name(const CLI::Option* opt, bool is_positional) const override {
        std::string name = CLI::Formatter::make_option_name(opt, is_positional);
        for (auto brace = name.find('{'); brace != std::string::npos; brace = name.find('{', brace)) {
            // Erases from the opening brace through the closing one; the search then resumes at
            // the same position, where the rest of the name has moved up.
            name.erase(brace, name.find('}', brace) + 1 - brace);
        }
        return name;
    }
};

// Reports a usage error as "qh2zarn: NAME: reason" and gives its exit status.
int usage_error(const std::string& name, const std::string& reason) {
    write_to_standard_error("qh2zarn: " + name + ": " + reason + " (see qh2zarn --help)\n");
    return kUsageError;
}

}  // namespace

std::optional<int> parse_command_line(const std::vector<std::string>& args, options& opts) {
    CLI::App app{std::string(kDescription), "qh2zarn"};
    app.footer(std::string(kFooter));
    auto formatter = std::make_shared<help_formatter>();
    formatter->column_width(kOptionColumn);
    app.formatter(formatter);
    // Refuses a contrary value on a flag, such as --hex=false. New options copy these defaults, so
    // this must come before they are added.
    app.option_defaults()->disable_flag_override();
    // Unknown options then land in remaining() instead of throwing, and the loop after the parse
    // words the error.
    app.allow_extras();

    app.add_flag("-s,--strip", opts.strip,
                 "Remove every bracketed passage (A1 BC through\n"
                 "the next A1 BD) before converting. Holds the\n"
                 "text between two brackets in memory");
    app.add_option("-o,--output", opts.output,
                   "Write to FILE instead of standard output. FILE\n"
                   "is replaced only when everything succeeded, and\n"
                   "may be one of the inputs")
        ->type_name("FILE");
    app.add_flag("--hex", opts.hex, "Write a hex dump of the Zarn bytes, as hexdump -C");
    bool progress = false;
    const CLI::Option* progress_flag = app.add_flag("--progress,!--no-progress", progress,
                                                    "Show or hide a progress line on standard error\n"
                                                    "(default: shown when it is a terminal)");
    app.set_version_flag("-V,--version", "qh2zarn " + std::string(qhzarn::version), "Print the version and exit");
    app.add_option("FILE", opts.inputs, "Qh315 text to convert; - is standard input")->type_name("");

    try {
        // The parser takes arguments from the back of the vector, so "--hex a" must be passed as
        // "a", "--hex".
        std::vector<std::string> reversed(args.rbegin(), args.rend());  // as CLI11 takes them
        app.parse(reversed);
    } catch (const CLI::Success& done) {
        // Help and version requests arrive here; exit prints the text and returns 0. Success
        // derives from ParseError, so its handler has to come first.
        return app.exit(done);
    } catch (const CLI::ParseError& bad) {
        write_to_standard_error(std::string("qh2zarn: ") + bad.what() + " (see qh2zarn --help)\n");
        return kUsageError;
    }
    for (const std::string& unknown : app.remaining()) {
        if (unknown == kEndOfOptions) continue;
        // Only the first unknown option is reported. By now the parse has already filled opts.
        return usage_error(unknown, "unknown option");
    }
    // Copied only if either form was given; otherwise opts.progress stays empty and the terminal
    // decides.
    if (progress_flag->count() > 0) opts.progress = progress;
    return std::nullopt;
}

}  // namespace qh2zarn
