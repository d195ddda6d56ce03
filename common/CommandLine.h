#pragma once

// The command line of the project's programs: a program describes its options, and gets its
// arguments parsed, its help text laid out and its usage errors worded the same way as the others.
//
// Options come before, after or between the operands; "--" ends them, so that every later argument
// is an operand. An option's value follows '=' or comes as the next argument. Given twice, an
// option's last value counts. A lone "-" is an operand (standard input, by custom).

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Vastrel::Common {

struct Option {
    std::string_view name = {};       // the long name, "format" for --format
    char shortName = '\0';            // 'h' for -h, or none
    std::string_view valueName = {};  // "FORMAT" for --format=FORMAT; empty for an option that takes no value
    std::span<const std::string_view> choices = {};  // the values it takes, when they are named
    std::string_view help = {};                      // one line, or several separated by '\n', each set under the first
    // For a value that is no named choice: whether it will do, and what to use instead when it does not.
    bool (*accepts)(std::string_view value) = nullptr;
    std::string_view expected = {};  // "use a whole number"
    bool endsParse = false;          // --help and --version: asked for, the rest of the line is not read
};

struct Program {
    std::string_view name = {};      // "qzlex"
    std::string_view synopsis = {};  // what follows the name in the usage line: "[OPTION]... [--] FILE..."
    std::string_view summary = {};   // the help's first lines, before the options
    std::span<const Option> options = {};
    std::string_view details = {};  // the help's lines after the options
    // What an operand is, "file"; empty for a program that takes none.
    std::string_view operandNoun = {};
};

// The options given, with the last value of each, and the operands in their order.
class Arguments {
public:
    explicit Arguments(std::span<const Option> options) : options(options), values(options.size()) {}

    [[nodiscard]] bool Has(std::string_view name) const { return Value(name).has_value(); }
    // The option's last value (empty for one that takes none), or none when it was not given.
    [[nodiscard]] std::optional<std::string_view> Value(std::string_view name) const;
    // The index among its choices of the option's last value, or none when it was not given.
    [[nodiscard]] std::optional<std::size_t> Choice(std::string_view name) const;

    void Set(std::size_t option, std::string_view value) { values[option] = value; }

    std::vector<std::string> operands;

private:
    [[nodiscard]] std::size_t IndexOf(std::string_view name) const;

    std::span<const Option> options;
    std::vector<std::optional<std::string_view>> values;
};

// An option that ends the parse, such as --help.
struct Request {
    std::string_view name = {};
};

struct UsageError {
    std::string message;  // e.g. "unknown option '--bogus'"
};

using ParsedCommandLine = std::variant<Arguments, Request, UsageError>;

// The arguments after the program's name.
ParsedCommandLine ParseCommandLine(const Program& program, const std::vector<std::string_view>& arguments);

// "Usage: NAME SYNOPSIS", with a line feed.
std::string UsageLine(const Program& program);

// The usage line, the summary, "Options:" with each option and its help, and the details.
std::string HelpText(const Program& program);

// What a usage error shows on standard error: the message as the program's error, the usage line, and
// where to learn more.
std::string UsageErrorText(const Program& program, std::string_view message);

}  // namespace Vastrel::Common
