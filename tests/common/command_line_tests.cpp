// The command line that the programs share: the parse of options and operands, its usage errors, and
// the layout of the help.

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/CommandLine.h"

namespace {

using namespace Vastrel;
using Common::Option;

// Runs argument lists through ParseCommandLine against two fixed programs and checks which
// alternative comes back: Arguments, a UsageError or a Request. Both programs share one options
// table; only withOperands has an operandNoun, and that decides whether bare arguments are
// accepted and how an unknown option with one dash is worded. The parse tests walk tables of cases
// and print the arguments of a case that fails. The last test compares whole help and error texts,
// so a change to a name or help text here must be made there too. The order of the shapes counts
// as well, since Choice answers with an index into them.
constexpr std::array<std::string_view, 2> shapes{"round", "square"};

// The empty check is needed because find_first_not_of finds nothing in an empty string, so
// `--size=` would otherwise pass as digits.
bool IsDigits(std::string_view value) {
    return !value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos;
}

// The help lists the options in this order. `shape` is checked against its choices and `size` by
// its function, whose `expected` text ends the error message. The long name is there to overflow
// the help's column.
constexpr std::array<Option, 5> options{{
    {.name = "shape", .valueName = "SHAPE", .choices = shapes, .help = "round or square"},
    {.name = "quiet", .shortName = 'q', .help = "say nothing"},
    {.name = "size",
     .shortName = 's',
     .valueName = "N",
     .help = "how big",
     .accepts = IsDigits,
     .expected = "use digits"},
    {.name = "a-very-long-option-name",
     .help = "its help stands two spaces after it\nand goes on under its first line"},
    {.name = "help", .shortName = 'h', .help = "show this help and exit", .endsParse = true},
}};

// The summary and details carry their own line breaks: the blank line before "More words." comes
// from the leading one in `details`.
constexpr Common::Program withOperands{.name = "prog",
                                       .synopsis = "[OPTION]... [--] FILE...",
                                       .summary = "Does things to files.\n",
                                       .options = options,
                                       .details = "\nMore words.\n",
                                       .operandNoun = "file"};
constexpr Common::Program withoutOperands{.name = "server", .synopsis = "[OPTION]...", .options = options};

// The views point into the caller's strings, so the vector must outlive the parse and its use. The
// tests pass the arguments of a case, which stay in place for the whole loop.
std::vector<std::string_view> Views(const std::vector<std::string>& arguments) {
    return {arguments.begin(), arguments.end()};
}

TEST(CommandLine, TakesOptionsAnywhereTheirLastValuesAndEverythingAfterADoubleDash) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> operands;
        std::optional<std::string> shape;
        std::optional<std::size_t> shapeIndex;
        std::optional<std::string> size;
        bool quiet;
    };
    // A repeated option keeps its last value: round, then square, gives "square" and index 1. A
    // lone "-" and an empty argument are operands. After "--" nothing is checked, so `--shape=x`
    // passes there although x is no shape.
    const std::vector<Case> cases = {
        {{}, {}, std::nullopt, std::nullopt, std::nullopt, false},
        {{"a", "--shape=round", "b"}, {"a", "b"}, "round", 0, std::nullopt, false},
        {{"--shape", "round", "--shape=square"}, {}, "square", 1, std::nullopt, false},
        {{"-s", "12", "--size=3", "-q"}, {}, std::nullopt, std::nullopt, "3", true},
        {{"-", "", "--", "--quiet", "-q", "--shape=x"},
         {"-", "", "--quiet", "-q", "--shape=x"},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         false},
        {{"--quiet", "--", "-"}, {"-"}, std::nullopt, std::nullopt, std::nullopt, true},
    };
    for (const Case& test : cases) {
        const Common::ParsedCommandLine parsed = Common::ParseCommandLine(withOperands, Views(test.arguments));
        const auto* arguments = std::get_if<Common::Arguments>(&parsed);
        // An ASSERT, because the lines below dereference the pointer; a failure ends the test, and
        // the later cases do not run.
        ASSERT_NE(arguments, nullptr) << testing::PrintToString(test.arguments);
        EXPECT_EQ(arguments->operands, test.operands) << testing::PrintToString(test.arguments);
        EXPECT_EQ(arguments->Value("shape"), test.shape) << testing::PrintToString(test.arguments);
        EXPECT_EQ(arguments->Choice("shape"), test.shapeIndex) << testing::PrintToString(test.arguments);
        EXPECT_EQ(arguments->Has("quiet"), test.quiet) << testing::PrintToString(test.arguments);
        // Has must agree with Value for an option that takes a value: both report `size` in the
        // fourth case and neither does in the others.
        EXPECT_EQ(arguments->Has("size"), test.size.has_value()) << testing::PrintToString(test.arguments);
        EXPECT_EQ(arguments->Value("size"), test.size) << testing::PrintToString(test.arguments);
    }
}

TEST(CommandLine, WordsEachUsageErrorAfterTheFirstWrongArgument) {
    struct Case {
        const Common::Program* program;
        std::vector<std::string> arguments;
        std::string message;
    };
    // Where two arguments are wrong, the message is about the first. `-qs` is not split into `-q`
    // and `-s`. A value option takes the next argument whatever it is, so `--size -- 7` fails on
    // "--" rather than ending the options. `--size=` has an empty value, while a final `-s` has
    // none, and its error uses the long name.
    const std::vector<Case> cases = {
        {&withOperands, {"--bogus"}, "unknown option '--bogus'"},
        {&withOperands, {"--bogus=1", "--shape=x"}, "unknown option '--bogus'"},
        {&withOperands, {"-x", "--bogus"}, "unknown option '-x' (a file whose name starts with '-' goes after --)"},
        {&withOperands, {"-qs"}, "unknown option '-qs' (a file whose name starts with '-' goes after --)"},
        {&withoutOperands, {"-x"}, "unknown option '-x'"},
        {&withoutOperands, {"--quiet", "file"}, "unexpected argument 'file'"},
        {&withOperands, {"--shape=oval"}, "invalid value 'oval' for --shape: use round or square"},
        {&withOperands, {"--shape", "Round"}, "invalid value 'Round' for --shape: use round or square"},
        {&withOperands, {"--size=1x"}, "invalid value '1x' for --size: use digits"},
        {&withOperands, {"--size="}, "invalid value '' for --size: use digits"},
        {&withOperands, {"--size", "--", "7"}, "invalid value '--' for --size: use digits"},
        {&withOperands, {"--quiet=yes"}, "option '--quiet' takes no value"},
        {&withOperands, {"--help=1"}, "option '--help' takes no value"},
        {&withOperands, {"a", "--shape"}, "option '--shape' needs a value"},
        {&withOperands, {"-s"}, "option '--size' needs a value"},
    };
    for (const Case& test : cases) {
        const Common::ParsedCommandLine parsed = Common::ParseCommandLine(*test.program, Views(test.arguments));
        const auto* error = std::get_if<Common::UsageError>(&parsed);
        ASSERT_NE(error, nullptr) << testing::PrintToString(test.arguments);
        EXPECT_EQ(error->message, test.message) << testing::PrintToString(test.arguments);
    }
}

TEST(CommandLine, StopsAtAnOptionThatEndsTheParseUnlessAnArgumentBeforeItIsWrong) {
    struct Case {
        const Common::Program* program;
        std::vector<std::string> arguments;
        bool asksForHelp;
    };
    // Arguments after the help option are not judged: `--bogus` and `--shape=oval` go unreported
    // there. Before it they are, so `--bogus --help` is an error, as is the operand "a" for a
    // program that takes none.
    const std::vector<Case> cases = {
        {&withOperands, {"--help"}, true},
        {&withOperands, {"a", "-h", "--bogus"}, true},
        {&withOperands, {"--shape=round", "--help", "--shape=oval"}, true},
        {&withOperands, {"--bogus", "--help"}, false},
        {&withoutOperands, {"a", "-h"}, false},
    };
    for (const Case& test : cases) {
        const Common::ParsedCommandLine parsed = Common::ParseCommandLine(*test.program, Views(test.arguments));
        const auto* request = std::get_if<Common::Request>(&parsed);
        EXPECT_EQ(request != nullptr, test.asksForHelp) << testing::PrintToString(test.arguments);
        // Checked apart from the request, so that a case without one must be a usage error and
        // cannot pass as plain Arguments.
        EXPECT_EQ(std::holds_alternative<Common::UsageError>(parsed), !test.asksForHelp)
            << testing::PrintToString(test.arguments);
        if (request != nullptr) {
            // The request has the option's long name even when `-h` asked for it.
            EXPECT_EQ(request->name, "help");
        }
    }
}

TEST(CommandLine, LaysOutTheHelpAndTheUsageError) {
    // Help texts start at column 20, counted from zero, when the option fits before it. The long
    // name ends at column 27, so its help starts two spaces on, at 29, and its second line is
    // indented to match without moving the other options.
    EXPECT_EQ(Common::HelpText(withOperands),
              "Usage: prog [OPTION]... [--] FILE...\n"
              "Does things to files.\n"
              "\n"
              "Options:\n"
              "  --shape=SHAPE     round or square\n"
              "  -q, --quiet       say nothing\n"
              "  -s, --size=N      how big\n"
              "  --a-very-long-option-name  its help stands two spaces after it\n"
              "                             and goes on under its first line\n"
              "  -h, --help        show this help and exit\n"
              "\n"
              "More words.\n");
    EXPECT_EQ(Common::UsageLine(withoutOperands), "Usage: server [OPTION]...\n");
    // The error text is the program's name and the message, then the same usage line as above,
    // then the pointer to `--help`.
    EXPECT_EQ(Common::UsageErrorText(withoutOperands, "unknown option '-x'"),
              "server: error: unknown option '-x'\nUsage: server [OPTION]...\n"
              "Run 'server --help' for more information.\n");
}

}  // namespace
