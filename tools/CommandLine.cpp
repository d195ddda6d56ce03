/*
 * Turns the arguments into one of three results: options with their files, a request for help or
 * version, or a usage error. Parse goes through the arguments from left to right and hands those
 * that start with "--" to LongOption, which picks a setter and gets its value from ValueOf. Parse
 * and ValueOf advance the same index, so a value taken from the next argument is not read again as
 * a file or an option. The first error stops the parse and wins over the options gathered until
 * then.
 */
#include "tools/CommandLine.h"

#include <array>
#include <charconv>
#include <optional>

namespace Vastrel::Qzlex {

namespace {

constexpr std::string_view usageLine = "Usage: qzlex [OPTION]... [--] FILE...\n";

// Written by hand: the defaults named here, such as 20 errors, and the option values must be kept
// in step with the Options struct and the tables below.
constexpr std::string_view helpBody = R"(Tokenizes .qz source files and reports their lexical errors.

Options:
  --format=FORMAT   text (the default): one line per token; json: one JSON document for all files;
                    sarif: one SARIF 2.1.0 log of every lexical error of all files
  --check           print no tokens, only diagnostics
  --max-errors=N    report at most N lexical errors per file (default 20; 0 reports every one)
  --color=WHEN      colour in diagnostics: auto (the default), always or never
  --column-unit=UNIT  what the COL of a diagnostic counts: byte (the default) or display
  -h, --help        show this help and exit
  --version         show the version and exit
An option given twice takes its last value. "--" ends the options: a file whose name starts with '-'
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

// One of the named values that an option takes.
template <typename Value>
struct Choice {
    std::string_view name;
    Value value;
};

// An error message lists the names in the order of this table: "use text, json or sarif".
constexpr std::array<Choice<Options::Format>, 3> formats{{
    {"text", Options::Format::Text},
    {"json", Options::Format::Json},
    {"sarif", Options::Format::Sarif},
}};
constexpr std::array<Choice<Options::Colour>, 3> colours{{
    {"auto", Options::Colour::Auto},
    {"always", Options::Colour::Always},
    {"never", Options::Colour::Never},
}};
constexpr std::array<Choice<Options::ColumnUnit>, 2> columnUnits{{
    {"byte", Options::ColumnUnit::Byte},
    {"display", Options::ColumnUnit::Display},
}};

// "a, b or c"
template <typename Value, std::size_t count>
std::string Listed(const std::array<Choice<Value>, count>& choices) {
    std::string listed;
    for (std::size_t i = 0; i < count; ++i) {
        // Nothing goes before the first name, " or " before the last and a comma before those
        // between, so two choices give "byte or display" without a comma.
        listed += i == 0 ? "" : (i + 1 == count ? " or " : ", ");
        listed += choices[i].name;
    }
    return listed;
}

// Holds the state of one parse. `next` and `options` are not reset, so a Parser serves for a
// single call of Parse.
struct Parser {
    explicit Parser(const std::vector<std::string_view>& arguments) : arguments(arguments) {}

    // A reference, not a copy: the caller's vector must live as long as the parser.
    const std::vector<std::string_view>& arguments;
    // The index of the first argument not yet taken.
    std::size_t next = 0;
    Options options;
    std::optional<UsageError> error;

    void Fail(std::string message) {
        // The first failure is the one reported; a later one does not replace it.
        if (!error) {
            error = UsageError{std::move(message)};
        }
    }

    // The value after '=', or else the next argument.
    std::optional<std::string_view> ValueOf(std::string_view name, std::optional<std::string_view> attached) {
        // A value that is attached but empty, as in "--format=", still counts as given. The setter
        // then rejects it, and the next argument is left alone.
        if (attached) {
            return attached;
        }
        if (next < arguments.size()) {
            // The next argument is taken whatever it looks like: "--format --check" fails with
            // '--check' as an invalid format and does not turn the check on.
            return arguments[next++];
        }
        Fail("option '--" + std::string(name) + "' needs a value");
        return std::nullopt;
    }

    void InvalidValue(std::string_view name, std::string_view value, std::string_view expected) {
        Fail("invalid value '" + std::string(value) + "' for --" + std::string(name) + ": " + std::string(expected));
    }

    // Sets `target` to the value of the choice named `value`, or fails with the names of them all.
    template <typename Value, std::size_t count>
    void Choose(Value& target, std::string_view name, std::string_view value,
                const std::array<Choice<Value>, count>& choices) {
        // Names must match exactly, case included. On a failure `target` keeps the value it had.
        for (const Choice<Value>& choice : choices) {
            if (choice.name == value) {
                target = choice.value;
                return;
            }
        }
        InvalidValue(name, value, "use " + Listed(choices));
    }

    void SetFormat(std::string_view value) { Choose(options.format, "format", value, formats); }
    void SetColour(std::string_view value) { Choose(options.colour, "color", value, colours); }
    void SetColumnUnit(std::string_view value) { Choose(options.columnUnit, "column-unit", value, columnUnits); }

    void SetMaxErrors(std::string_view value) {
        std::size_t count = 0;
        const char* end = value.data() + value.size();
        // from_chars skips no blanks and takes no sign for an unsigned type, so " 5", "+5" and
        // "-1" fail. "20x" stops before the end, and a number too large for size_t gives an error
        // code.
        const auto [stop, failure] = std::from_chars(value.data(), end, count);
        if (value.empty() || failure != std::errc() || stop != end) {
            InvalidValue("max-errors", value, "use a whole number, 0 for no limit");
            return;
        }
        options.maxErrors = count;
    }

    // Returns a request that ends the parse at once, such as --help.
    std::optional<Request> LongOption(std::string_view argument) {
        const std::size_t equals = argument.find('=');
        // In "--max-errors=5" the '=' is at 12, so the name is the 10 characters from 2 on. The
        // argument starts with "--", so `equals` is at least 2 and the subtraction cannot wrap;
        // npos as a count means the whole rest.
        const std::string_view name = argument.substr(2, equals == std::string_view::npos ? equals : equals - 2);
        std::optional<std::string_view> attached;
        if (equals != std::string_view::npos) {
            // Only the first '=' divides, so a value may hold further ones.
            attached = argument.substr(equals + 1);
        }
        if (name == "check" || name == "help" || name == "version") {
            if (attached) {
                Fail("option '--" + std::string(name) + "' takes no value");
                return std::nullopt;
            }
            if (name == "check") {
                options.check = true;
                return std::nullopt;
            }
            return name == "help" ? Request::Help : Request::Version;
        }
        using Setter = void (Parser::*)(std::string_view);
        // The setter is found before a value is taken, so that an unknown option is reported as
        // such and not as one that lacks a value.
        Setter setter = nullptr;
        if (name == "format") {
            setter = &Parser::SetFormat;
        } else if (name == "color") {
            setter = &Parser::SetColour;
        } else if (name == "max-errors") {
            setter = &Parser::SetMaxErrors;
        } else if (name == "column-unit") {
            setter = &Parser::SetColumnUnit;
        } else {
            Fail("unknown option '--" + std::string(name) + "'");
            return std::nullopt;
        }
        if (const auto value = ValueOf(name, attached)) {
            (this->*setter)(*value);
        }
        return std::nullopt;
    }

    CommandLine Parse() {
        bool optionsEnded = false;
        // An error stops the loop, so the order of arguments counts: "--bogus --help" is an error,
        // while "--help --bogus" shows the help.
        while (next < arguments.size() && !error) {
            const std::string_view argument = arguments[next++];
            // A lone "-" and an empty argument are files too. The test for empty must come before
            // argument[0], which an empty view does not have. After "--" the first condition
            // accepts whatever follows, a second "--" included.
            if (optionsEnded || argument == "-" || argument.empty() || argument[0] != '-') {
                options.files.emplace_back(argument);
            } else if (argument == "--") {
                optionsEnded = true;
            } else if (argument.substr(0, 2) == "--") {
                if (const auto request = LongOption(argument)) {
                    return *request;
                }
            } else if (argument == "-h") {
                return Request::Help;
            } else {
                Fail("unknown option '" + std::string(argument) +
                     "' (a file whose name starts with '-' goes after --)");
            }
        }
        // Checked only after the loop, so that --help and --version, which return from inside it,
        // need no file.
        if (!error && options.files.empty()) {
            Fail("no input files");
        }
        if (error) {
            return *error;
        }
        return options;
    }
};

}  // namespace

// The temporary parser lives until the end of this expression, and the result owns its strings, so
// nothing in it refers to the arguments afterwards.
CommandLine ParseCommandLine(const std::vector<std::string_view>& arguments) { return Parser(arguments).Parse(); }

std::string_view UsageLine() { return usageLine; }

std::string HelpText() { return std::string(usageLine) + std::string(helpBody); }

}  // namespace Vastrel::Qzlex
