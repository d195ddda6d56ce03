// The parse of a command line, and its help and usage texts.

#include "common/CommandLine.h"

#include <algorithm>

#include "diagnostics/Diagnostic.h"

namespace Vastrel::Common {

namespace Internal {
namespace {

// Where the help of each option begins, and how far the names stand before it at least.
constexpr std::size_t helpColumn = 20;
constexpr std::size_t helpGap = 2;

// "a, b or c"
std::string Listed(std::span<const std::string_view> choices) {
    std::string listed;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        // The last choice gets " or " and the middle ones a comma: two choices give "a or b", one
        // stands alone, and none gives an empty string.
        listed += i == 0 ? "" : (i + 1 == choices.size() ? " or " : ", ");
        listed += choices[i];
    }
    return listed;
}

// "-h, --help" or "--format=FORMAT"
std::string OptionNames(const Option& option) {
    std::string names;
    if (option.shortName != '\0') {
        names.append("-").append(1, option.shortName).append(", ");
    }
    names.append("--").append(option.name);
    if (!option.valueName.empty()) {
        names.append("=").append(option.valueName);
    }
    return names;
}

void AppendOptionHelp(std::string& text, const Option& option) {
    const std::string names = OptionNames(option);
    // The help starts at the help column, or after the names where they reach it; its further lines
    // start where its first did.
    const std::size_t column = std::max(helpColumn, 2 + names.size() + helpGap);
    // The column is at least the indent, the names and the gap together, so this unsigned
    // subtraction cannot wrap. "-h, --help" has 10 characters and gets 20 - 2 - 10 = 8 spaces.
    text.append("  ").append(names).append(column - 2 - names.size(), ' ');
    std::string_view help = option.help;
    // Each pass copies one line with its line feed and indents the next one. What remains after
    // the last line feed is appended below the loop.
    for (std::size_t lineEnd = help.find('\n'); lineEnd != std::string_view::npos; lineEnd = help.find('\n')) {
        text.append(help.substr(0, lineEnd + 1)).append(column, ' ');
        help.remove_prefix(lineEnd + 1);
    }
    text.append(help).append("\n");
}

// Walks the arguments once with the cursor `next`, which the option handlers also advance when
// they consume a value. It serves a single Parse call, since the result is moved out of it.
class Parser {
public:
    Parser(const Program& program, const std::vector<std::string_view>& arguments)
        : program(program), arguments(arguments), parsed(program.options) {}

    ParsedCommandLine Parse() {
        bool optionsEnded = false;
        while (next < arguments.size() && !error) {
            // The cursor moves on before the argument is handled, so that Take finds a separate
            // value at `next`.
            const std::string_view argument = arguments[next++];
            std::optional<Request> request;
            // The empty test must come before the look at the first character. Once "--" has been
            // seen everything lands here, even a second "--".
            if (optionsEnded || argument == "-" || argument.empty() || argument[0] != '-') {
                Operand(argument);
            } else if (argument == "--") {
                optionsEnded = true;
            } else if (argument.substr(0, 2) == "--") {
                request = LongOption(argument);
            } else {
                request = ShortOption(argument);
            }
            // Returns at once, so mistakes further along go unseen: "--help --bogus" yields the
            // request, while "--bogus --help" stops at the error.
            if (request) {
                return *request;
            }
        }
        if (error) {
            return *error;
        }
        // A member is not moved implicitly on return; without the move, the operands and values
        // would be copied.
        return std::move(parsed);
    }

private:
    // Keeps the first error; Parse stops its loop once one is set.
    void Fail(std::string message) {
        if (!error) {
            error = UsageError{std::move(message)};
        }
    }

    void Operand(std::string_view argument) {
        if (program.operandNoun.empty()) {
            Fail("unexpected argument '" + std::string(argument) + "'");
            return;
        }
        // Operands are copied into strings, unlike option values, which stay views of the caller's
        // arguments.
        parsed.operands.emplace_back(argument);
    }

    // Gives an index rather than a pointer because Arguments stores its values by the option's
    // position. Of several matches the first wins.
    [[nodiscard]] std::optional<std::size_t> Find(auto matches) const {
        const auto found = std::find_if(program.options.begin(), program.options.end(), matches);
        if (found == program.options.end()) {
            return std::nullopt;
        }
        return static_cast<std::size_t>(found - program.options.begin());
    }

    std::optional<Request> LongOption(std::string_view argument) {
        const std::size_t equals = argument.find('=');
        // For "--format=json" the '=' is at 8, so the name is the 6 characters from 2, and "json"
        // is attached. Without '=' the count stays npos and takes the rest. Only the first '='
        // splits, so a value may contain more.
        const std::string_view name = argument.substr(2, equals == std::string_view::npos ? equals : equals - 2);
        std::optional<std::string_view> attached;
        if (equals != std::string_view::npos) {
            // "--format=" attaches an empty value, which is not the same as none: Take will then
            // not reach for the next argument.
            attached = argument.substr(equals + 1);
        }
        const std::optional<std::size_t> option = Find([name](const Option& known) { return known.name == name; });
        if (!option) {
            Fail("unknown option '--" + std::string(name) + "'");
            return std::nullopt;
        }
        return Take(*option, attached);
    }

    // "-h", one letter alone; any other argument that starts with '-' may be an operand typed in the
    // wrong place.
    std::optional<Request> ShortOption(std::string_view argument) {
        std::optional<std::size_t> option;
        // Letters cannot be grouped, nor a value joined to one: "-hv" is reported as unknown.
        if (argument.size() == 2) {
            option = Find([letter = argument[1]](const Option& known) { return known.shortName == letter; });
        }
        if (!option) {
            std::string message = "unknown option '" + std::string(argument) + "'";
            if (!program.operandNoun.empty()) {
                message += " (a " + std::string(program.operandNoun) + " whose name starts with '-' goes after --)";
            }
            Fail(std::move(message));
            return std::nullopt;
        }
        return Take(*option, std::nullopt);
    }

    // Both spellings of an option end here, and messages name the long one whichever was typed.
    // `attached` is the text after '=', which a short option never has.
    std::optional<Request> Take(std::size_t index, std::optional<std::string_view> attached) {
        const Option& option = program.options[index];
        const std::string dashed = "--" + std::string(option.name);
        if (option.valueName.empty()) {
            if (attached) {
                Fail("option '" + dashed + "' takes no value");
                return std::nullopt;
            }
            // Looked at only for options without a value; on one that takes a value, endsParse has
            // no effect.
            if (option.endsParse) {
                return Request{option.name};
            }
            // The empty value marks the option as given, which is what Has tests.
            parsed.Set(index, {});
            return std::nullopt;
        }
        // The next argument is taken whatever it looks like, so after an option that needs a value
        // even "--" or "--help" becomes that value.
        if (!attached && next < arguments.size()) {
            attached = arguments[next++];
        }
        if (!attached) {
            Fail("option '" + dashed + "' needs a value");
            return std::nullopt;
        }
        if (const std::optional<std::string> expected = Refusal(option, *attached)) {
            Fail("invalid value '" + std::string(*attached) + "' for " + dashed + ": " + *expected);
            return std::nullopt;
        }
        // Overwrites any earlier value, which makes the last one count.
        parsed.Set(index, *attached);
        return std::nullopt;
    }

    // What to use instead of a value that the option does not take.
    static std::optional<std::string> Refusal(const Option& option, std::string_view value) {
        // The two tests add up: where an option has both choices and `accepts`, a value must pass
        // both.
        if (!option.choices.empty() &&
            std::find(option.choices.begin(), option.choices.end(), value) == option.choices.end()) {
            return "use " + Listed(option.choices);
        }
        if (option.accepts != nullptr && !option.accepts(value)) {
            return std::string(option.expected);
        }
        return std::nullopt;
    }

    const Program& program;
    const std::vector<std::string_view>& arguments;
    std::size_t next = 0;
    Arguments parsed;
    std::optional<UsageError> error;
};

}  // namespace
}  // namespace Internal

// An unknown name gives options.size(), one past the last index, so callers must compare the
// result with the size before using it.
std::size_t Arguments::IndexOf(std::string_view name) const {
    const auto found =
        std::find_if(options.begin(), options.end(), [name](const Option& option) { return option.name == name; });
    return static_cast<std::size_t>(found - options.begin());
}

std::optional<std::string_view> Arguments::Value(std::string_view name) const {
    // `values` has one entry per option, so the bound check makes an unknown name read as an
    // option that was not given.
    const std::size_t index = IndexOf(name);
    return index < values.size() ? values[index] : std::nullopt;
}

std::optional<std::size_t> Arguments::Choice(std::string_view name) const {
    const std::size_t index = IndexOf(name);
    if (index >= values.size() || !values[index]) {
        return std::nullopt;
    }
    const std::span<const std::string_view> choices = options[index].choices;
    const auto found = std::find(choices.begin(), choices.end(), *values[index]);
    // Reached for an option that has no named choices: its value is there, but it has no index.
    if (found == choices.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - choices.begin());
}

// The result holds views: the option table and the characters of the arguments must outlive it.
// The vector itself is needed only during the call.
ParsedCommandLine ParseCommandLine(const Program& program, const std::vector<std::string_view>& arguments) {
    return Internal::Parser(program, arguments).Parse();
}

std::string UsageLine(const Program& program) {
    return "Usage: " + std::string(program.name) + " " + std::string(program.synopsis) + "\n";
}

std::string HelpText(const Program& program) {
    std::string text = UsageLine(program);
    // The summary should not end in a line feed, as one is added here; the details get none and
    // must bring their own.
    text.append(program.summary).append("\nOptions:\n");
    for (const Option& option : program.options) {
        Internal::AppendOptionHelp(text, option);
    }
    text.append(program.details);
    return text;
}

// The closing hint assumes that the program lists an option named "help".
std::string UsageErrorText(const Program& program, std::string_view message) {
    return Diagnostics::RenderToolError(program.name, message, false) + UsageLine(program) + "Run '" +
           std::string(program.name) + " --help' for more information.\n";
}

}  // namespace Vastrel::Common
