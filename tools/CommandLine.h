#pragma once

// qzlex's command line: its options, their parse and the help text.

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/CommandLine.h"

namespace Vastrel::Qzlex {

struct Options {
    // Each in the order of its values' names on the command line.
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

using Common::UsageError;

using CommandLine = std::variant<Options, Request, UsageError>;

// The files are the operands; there must be one at least. See Common::ParseCommandLine for the rest.
CommandLine ParseCommandLine(const std::vector<std::string_view>& arguments);

// qzlex's options, usage line ("Usage: qzlex [OPTION]... [--] FILE...") and help.
const Common::Program& CommandLineProgram();

}  // namespace Vastrel::Qzlex
