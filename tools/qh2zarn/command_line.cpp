#include "command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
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
    "  printf 'AB\\xd0\\xa1\\xbd\\xdaCD' | qh2zarn --strip --hex\n"
    "      keeps all 8 bytes, 小节 with its A1 BD; --strip=exact gives da 43 44\n"
    "\n"
    "See qh2zarn(1) for more.";

// Width of the option names in --help, so that the text fits 80 columns.
constexpr std::size_t kOptionColumn = 28;

// The argument that ends the options; CLI11 also lists it among the unknown arguments.
constexpr std::string_view kEndOfOptions = "--";
constexpr std::string_view kLongOptionPrefix = "--";

// The help's column of options: a flag by its names alone ("--no-progress", not
// "--no-progress{false}"), and an option's own text right after them ("--strip[=exact]").
class help_formatter : public CLI::Formatter {
public:
    std::string make_option_opts(const CLI::Option* opt) const override {
        if (!opt->get_option_text().empty()) return opt->get_option_text();
        return CLI::Formatter::make_option_opts(opt);
    }

    std::string make_option_name(const CLI::Option* opt, bool is_positional) const override {
        std::string name = CLI::Formatter::make_option_name(opt, is_positional);
        for (auto brace = name.find('{'); brace != std::string::npos; brace = name.find('{', brace)) {
            name.erase(brace, name.find('}', brace) + 1 - brace);
        }
        return name;
    }
};

// The ways of stripping: by units (-s, --strip), or as the DLL's mode 0 (--strip=exact).
const std::string kStripByUnits = "units";
const std::string kStripExact = "exact";

std::optional<qhzarn::mode> strip_mode(const std::string& way) {
    if (way == kStripByUnits) return qhzarn::mode::strip_brackets;
    if (way == kStripExact) return qhzarn::mode::strip_exact;
    return std::nullopt;
}

// Reports a usage error as "qh2zarn: NAME: reason" and gives its exit status.
int usage_error(const std::string& name, const std::string& reason) {
    write_to_standard_error("qh2zarn: " + name + ": " + reason + " (see qh2zarn --help)\n");
    return kUsageError;
}

struct usage_problem {
    std::string name;  // the option as given, or its long name
    std::string reason;
};

// Walks the options as CLI11 will take them, for what it accepts but the tool does not (a
// flag given a value: --hex=1, -h=1, --no-progress=false) and what it reports in words of its
// own (an option without its value, or given twice). Unknown options are left to CLI11.
class option_check {
public:
    // flag_with_ways takes a value after "=" (--strip=exact), checked after parsing.
    option_check(const CLI::App& app, const CLI::Option* flag_with_ways) : app_(app), flag_with_ways_(flag_with_ways) {}

    std::optional<usage_problem> run(const std::vector<std::string>& args) {
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& arg = args[i];
            if (arg == kEndOfOptions) break;
            const bool has_next = i + 1 < args.size();
            std::optional<usage_problem> problem;
            bool takes_next = false;
            if (arg.starts_with(kLongOptionPrefix)) {
                problem = check_long(arg, has_next, takes_next);
            } else if (arg.size() > 1 && arg.front() == '-') {
                problem = check_short(arg, has_next, takes_next);
            }
            if (problem) return problem;
            if (takes_next) ++i;
        }
        return std::nullopt;
    }

private:
    // --name or --name=value.
    std::optional<usage_problem> check_long(const std::string& arg, bool has_next, bool& takes_next) {
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const CLI::Option* option = app_.get_option_no_throw(name);
        if (option == nullptr) return std::nullopt;
        if (!takes_value(option)) {
            if (equals == std::string::npos) return std::nullopt;
            if (option != flag_with_ways_) return usage_problem{name, "takes no value"};
            if (equals + 1 == arg.size()) return usage_problem{name, "needs a value after ="};
            return std::nullopt;
        }
        const bool inline_value = equals != std::string::npos && equals + 1 < arg.size();
        takes_next = equals == std::string::npos;
        if (!inline_value && !(takes_next && has_next)) return usage_problem{name, "needs a value"};
        return given(option);
    }

    // A cluster of short options, -sx; the first that takes a value takes the rest, or the next
    // argument.
    std::optional<usage_problem> check_short(const std::string& arg, bool has_next, bool& takes_next) {
        for (std::size_t j = 1; j < arg.size(); ++j) {
            const std::string name = std::string("-") + arg[j];
            const CLI::Option* option = app_.get_option_no_throw(name);
            if (option == nullptr) return std::nullopt;
            const bool more = j + 1 < arg.size();
            if (takes_value(option)) {
                takes_next = !more;
                if (takes_next && !has_next) return usage_problem{name, "needs a value"};
                return given(option);
            }
            if (more && arg[j + 1] == '=') return usage_problem{name, "takes no value"};
        }
        return std::nullopt;
    }

    static bool takes_value(const CLI::Option* option) { return option->get_expected_max() > 0; }

    std::optional<usage_problem> given(const CLI::Option* option) {
        if (std::find(given_.begin(), given_.end(), option) != given_.end()) {
            return usage_problem{option->get_name(), "given more than once"};
        }
        given_.push_back(option);
        return std::nullopt;
    }

    const CLI::App& app_;
    const CLI::Option* flag_with_ways_;
    std::vector<const CLI::Option*> given_;  // the options with a value seen so far
};

}  // namespace

std::optional<int> parse_command_line(const std::vector<std::string>& args, options& opts) {
    CLI::App app{std::string(kDescription), "qh2zarn"};
    app.footer(std::string(kFooter));
    auto formatter = std::make_shared<help_formatter>();
    formatter->column_width(kOptionColumn);
    app.formatter(formatter);
    app.option_defaults()->disable_flag_override();
    app.allow_extras();

    std::string strip_way;
    const CLI::Option* strip = app.add_flag("-s{" + kStripByUnits + "},--strip{" + kStripByUnits + "}", strip_way,
                                            "Remove every bracketed passage (A1 BC through the\n"
                                            "next A1 BD) before converting. Brackets are found\n"
                                            "unit by unit, as the conversion reads the text:\n"
                                            "the A1 BD inside 小节 (D0 A1 BD DA) is no bracket.\n"
                                            "--strip=exact finds them at any byte, as the\n"
                                            "DLL's mode 0 does, for results that must match\n"
                                            "the DLL's; it cuts 小节 in half")
                                   ->disable_flag_override(false)
                                   ->option_text("[=" + kStripExact + "]");
    app.add_option("-o,--output", opts.output,
                   "Write to FILE instead of standard output (- is\n"
                   "standard output). FILE is replaced only when\n"
                   "everything succeeded, and may be one of the inputs")
        ->type_name("FILE");
    app.add_flag("--hex", opts.hex, "Write a hex dump of the Zarn bytes, as hexdump -C");
    bool progress = false;
    const CLI::Option* progress_flag = app.add_flag("--progress,!--no-progress", progress,
                                                    "Show or hide a progress line on standard error,\n"
                                                    "as pv does (default: shown on a terminal)");
    app.set_version_flag("-V,--version", "qh2zarn " + std::string(qhzarn::version), "Print the version and exit");
    app.add_option("FILE", opts.inputs, "Qh315 text to convert; - is standard input")->type_name("");

    if (const auto problem = option_check(app, strip).run(args)) return usage_error(problem->name, problem->reason);
    try {
        std::vector<std::string> reversed(args.rbegin(), args.rend());  // as CLI11 takes them
        app.parse(reversed);
    } catch (const CLI::Success& done) {
        return app.exit(done);
    } catch (const CLI::ParseError& bad) {
        write_to_standard_error(std::string("qh2zarn: ") + bad.what() + " (see qh2zarn --help)\n");
        return kUsageError;
    }
    for (const std::string& unknown : app.remaining()) {
        if (unknown == kEndOfOptions) continue;
        return usage_error(unknown, "unknown option");
    }
    if (progress_flag->count() > 0) opts.progress = progress;
    if (!strip_way.empty()) {
        const auto mode = strip_mode(strip_way);
        if (!mode) {
            return usage_error("--strip",
                               "is " + kStripByUnits + " (the default) or " + kStripExact + ", not " + strip_way);
        }
        opts.mode = *mode;
    }
    return std::nullopt;
}

}  // namespace qh2zarn
