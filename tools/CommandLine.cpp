/*
 * Turns qzlex's raw arguments into one of three results: the Options of a run, a Request for help
 * or version, or a UsageError. ParseCommandLine hands the constant option table to the common
 * parser and translates what comes back, with OptionsOf filling the Options by looking up each
 * option by its name. CommandLineProgram gives out the same table, from which Main renders the
 * help text and usage errors, so parsing and help share one description. The names in the table
 * and the names looked up in OptionsOf are separate strings and must be changed together.
 */
#include "tools/CommandLine.h"

#include <array>
#include <charconv>
#include <optional>

namespace Vastrel::Qzlex {

namespace {

// In the order of the values of Options::Format, Options::Colour and Options::ColumnUnit.
constexpr std::array<std::string_view, 3> formats{"text", "json", "sarif"};
constexpr std::array<std::string_view, 3> colours{"auto", "always", "never"};
constexpr std::array<std::string_view, 2> columnUnits{"byte", "display"};

// The whole value must be decimal digits that fit std::size_t: "20" gives 20, while "20x" stops
// before its end, "-1" and "+1" do not start with a digit, and a number too large sets `failure`;
// these and an empty value give nullopt.
std::optional<std::size_t> Count(std::string_view value) {
    std::size_t count = 0;
    const char* end = value.data() + value.size();
    const auto [stop, failure] = std::from_chars(value.data(), end, count);
    if (value.empty() || failure != std::errc() || stop != end) {
        return std::nullopt;
    }
    return count;
}

// Shares Count with OptionsOf, so that the check and the later conversion agree on what a number
// is.
bool IsCount(std::string_view value) { return Count(value).has_value(); }

// The defaults named in these help texts repeat the member initializers of Options and must change
// with them. A new value option also needs its lookup in OptionsOf.
constexpr std::array<Common::Option, 7> options{{
    {.name = "format",
     .valueName = "FORMAT",
     .choices = formats,
     .help = "text (the default): one line per token; json: one JSON document for all files;\n"
             "sarif: one SARIF 2.1.0 log of every lexical error of all files"},
    {.name = "check", .help = "print no tokens, only diagnostics"},
    {.name = "max-errors",
     .valueName = "N",
     .help = "report at most N lexical errors per file (default 20; 0 reports every one)",
     .accepts = IsCount,
     .expected = "use a whole number, 0 for no limit"},
    {.name = "color",
     .valueName = "WHEN",
     .choices = colours,
     .help = "colour in diagnostics: auto (the default), always or never"},
    {.name = "column-unit",
     .valueName = "UNIT",
     .choices = columnUnits,
     .help = "what the COL of a diagnostic counts: byte (the default) or display"},
    {.name = "help", .shortName = 'h', .help = "show this help and exit", .endsParse = true},
    {.name = "version", .help = "show the version and exit", .endsParse = true},
}};

// This text restates behaviour coded elsewhere, such as the exit statuses of ExitStatus and the
// NO_COLOR rule of UseColour, so a change there needs one here.
constexpr std::string_view details =
    R"(An option given twice takes its last value. "--" ends the options: a file whose name starts with '-'
must come after it (qzlex -- -file.qz). FILE "-" reads standard input; pipes and devices are read too.

Text output: one line per token: LINE:COL, the token's type and its text, with control bytes escaped;
with several files, each file's tokens follow a line with its path. A file with a lexical error prints
nothing on standard output: its errors go to standard error.

JSON output: an array with an object per file: "path", "tokens" (null when the file has an error or
could not be read; absent with --check), "errors" and "error". A token has "type", "class", "line",
"column", "index", "length" and, for identifiers, numbers and strings, "text" (its source bytes).
"errors" lists every lexical error of the file ([] when it was tokenized, null when it could not be
read), each one {"kind": "lexical", "reason", "message", "line", "column", "index", "info"}, never
cut by --max-errors. "error" is the first of them, null, or for a file that could not be read
{"kind": "read", "reason", "message", "path"}. A text whose bytes are not valid UTF-8 has U+FFFD in
their place, and its exact bytes in hexadecimal in an extra field named after it with "_hex"
appended, such as "text_hex".

SARIF output: one log with one run: the tool and a rule for each lexical error reason, a result for
each lexical error (never cut by --max-errors) with its region in UTF-16 code units, and each file
that could not be read as a tool execution notification. Files under the working directory have URIs
relative to %SRCROOT% (the working directory), others absolute file: URIs.

Diagnostics go to standard error as PATH:LINE:COL: error: MESSAGE, then an excerpt of the source
line and a caret line. Lines and columns are 1-based; columns count bytes, or with
--column-unit=display the columns that a terminal shows (a tab to the next multiple of 8, a wide
character 2, a combining mark 0), as Emacs and GCC count them. --color=auto colours diagnostics only
on a terminal and only when NO_COLOR is unset or empty.

Exit status, the highest over all files:
  0  every file was tokenized
  1  a file has a lexical error
  2  a usage error, a file that cannot be read, or output that cannot be written
)";

constexpr Common::Program program{
    .name = "qzlex",
    .synopsis = "[OPTION]... [--] FILE...",
    .summary = "Tokenizes .qz source files and reports their lexical errors.\n",
    .options = options,
    .details = details,
    .operandNoun = "file",
};

// Leaves `target` at its default when there is no choice for `name`.
template <typename Value>
void SetChosen(Value& target, const Common::Arguments& arguments, std::string_view name) {
    if (const std::optional<std::size_t> index = arguments.Choice(name)) {
        // The index is cast unchecked, so the name arrays and the enums must keep the same order:
        // "never" is at index 2, which is Colour::Never.
        target = static_cast<Value>(*index);
    }
}

Options OptionsOf(Common::Arguments& arguments) {
    Options chosen;
    // Takes the operands out of `arguments`, which is why it is not const; the lookups below use
    // only the options.
    chosen.files = std::move(arguments.operands);
    SetChosen(chosen.format, arguments, "format");
    SetChosen(chosen.colour, arguments, "color");
    SetChosen(chosen.columnUnit, arguments, "column-unit");
    chosen.check = arguments.Has("check");
    if (const std::optional<std::string_view> maxErrors = arguments.Value("max-errors")) {
        // Without a usable number the default of 20 stays; an explicit 0 is kept, and means no
        // limit.
        chosen.maxErrors = Count(*maxErrors).value_or(chosen.maxErrors);
    }
    return chosen;
}

}  // namespace

// `arguments` excludes the program's name, which Main drops.
CommandLine ParseCommandLine(const std::vector<std::string_view>& arguments) {
    Common::ParsedCommandLine parsed = Common::ParseCommandLine(program, arguments);
    if (const auto* request = std::get_if<Common::Request>(&parsed)) {
        // A request by a name other than "help" counts as the version, so a third such option
        // would need its own branch here.
        return request->name == "help" ? Request::Help : Request::Version;
    }
    if (auto* error = std::get_if<UsageError>(&parsed)) {
        return std::move(*error);
    }
    Options chosen = OptionsOf(std::get<Common::Arguments>(parsed));
    // Checked only after requests have returned, so that --help and --version need no file.
    if (chosen.files.empty()) {
        return UsageError{"no input files"};
    }
    return chosen;
}

const Common::Program& CommandLineProgram() { return program; }

}  // namespace Vastrel::Qzlex
