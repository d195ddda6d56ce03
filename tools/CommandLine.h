#pragma once

// qzlex's command line: its options, their parsing and the help text.

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Vastrel::Qzlex {

struct Options {
    enum class Format { Text, Json, Sarif };
    enum class Colour { Auto, Always, Never };
    // What the column of a text diagnostic's PATH:LINE:COL counts: bytes, or display columns.
    enum class ColumnUnit { Byte, Display };

    std::vector<std::string> files;
    Format format = Format::Text;
    Colour colour = Colour::Auto;
    ColumnUnit columnUnit = ColumnUnit::Byte;
    bool check = false;
    std::size_t maxErrors = 20;  // lexical errors reported per file; 0 for all of them
};

// What the command line asks for, when it is not a run over files.
enum class Request { Help, Version };

struct UsageError {
    std::string message;  // e.g. "unknown option '--bogus'"
};

using CommandLine = std::variant<Options, Request, UsageError>;

// Options come before, after or between the files; "--" ends them, so that every later argument is a
// file. An option's value follows '=' or comes as the next argument. Given twice, an option's last
// value counts. A lone "-" is a file: standard input.
CommandLine ParseCommandLine(const std::vector<std::string_view>& arguments);

// "Usage: qzlex [OPTION]... [--] FILE...", with a line feed.
std::string_view UsageLine();

std::string HelpText();

}  // namespace Vastrel::Qzlex
