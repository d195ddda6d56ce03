#pragma once

// Printing of any mix of values to the console, optionally coloured, and structured logs of
// containers that go to the console and to the log file beside the executable.
//
// A program that links this part (target Vastrel::Log) creates or truncates that log file before
// main, whether or not it ever logs.

#include <concepts>
#include <cstdint>
#include <iomanip>
#include <ranges>
#include <sstream>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "util/Misc.h"

namespace Vastrel::Util {

// A type prints as exactly the text of its LogStr() member.
template <typename T>
concept Logable = requires(const T& value) {
    { value.LogStr() } -> std::same_as<std::string>;
};

namespace Internal {

// Inserts the text into std::cout and flushes it.
void WriteToConsole(const char* text);

// Inserts the text into the log file and flushes it; does nothing when the file could not be opened.
void WriteToLog(const char* text);

// The text of one value: a Logable's LogStr(), a pointer followed down to what it points at (a null
// level names its own type), anything else as a fresh std::ostringstream formats it.
template <typename T>
std::string ProcessArg(T&& value) {
    using Bare = std::remove_cvref_t<T>;  // no array-to-pointer decay: a string literal is no pointer
    if constexpr (Logable<Bare>) {
        return value.LogStr();
    } else if constexpr (std::is_pointer_v<Bare>) {
        if (value == nullptr) {
            return std::string("Nullptr of type: [") + typeid(Bare).name() + "]";
        }
        return ProcessArg(*value);
    } else {
        std::ostringstream stream;
        stream << value;
        return stream.str();
    }
}

// The texts of all values joined in argument order; no values give the empty text.
template <typename... Args>
std::string ProcessArgs(Args&&... args) {
    return (ProcessArg(std::forward<Args>(args)) + ... + std::string());
}

}  // namespace Internal

// Writes the values' text to the console in one flushed write. A colour other than White frames the
// text with its escape sequence and the reset sequence; White writes no sequence at all.
template <Colour colour = White, typename... Args>
void Print(Args&&... args) {
    if constexpr (colour != White) {
        SetConsoleColor(colour);
    }
    const std::string text = Internal::ProcessArgs(std::forward<Args>(args)...);
    Internal::WriteToConsole(text.c_str());
    if constexpr (colour != White) {
        SetConsoleColor(White);
    }
}

// Print with a line feed after the values, inside the same write and before any reset sequence.
template <Colour colour = White, typename... Args>
void PrintLn(Args&&... args) {
    Print<colour>(std::forward<Args>(args)..., '\n');
}

// Writes one record, a numbered line per element under the name, to the console and to the log file.
template <typename Name, typename Container, typename Element = std::ranges::range_value_t<const Container>>
void Log(Name&& name, const Container& container) {
    std::ostringstream record;
    record << "[VL_Util::Log]: \"" << Internal::ProcessArg(std::forward<Name>(name)) << "\"\n{\n";
    std::uint32_t counter = 0;
    for (const Element& element : container) {
        const std::string text = Internal::ProcessArg(element);
        record << '\t' << std::left << std::setw(4) << counter << " | " << text << '\n';
        ++counter;
    }
    record << "}\n";
    const std::string text = record.str();
    Internal::WriteToConsole(text.c_str());
    Internal::WriteToLog(text.c_str());
}

}  // namespace Vastrel::Util
