/*
 * Stops the process for callers such as ReturnVal's accessors, and colours terminal output by
 * mapping a Colour to an escape string and writing that to standard output.
 */
#include "util/Misc.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace Vastrel::Util {

void TriggerBreakpoint() {}

void EndProcess(bool triggerBreakpoint) {
    if (triggerBreakpoint) {
        TriggerBreakpoint();
    }
    // Control must not come back: ReturnVal's accessors would go on to return the union member
    // that was never constructed.
    std::abort();
}

namespace Internal {
namespace {

const char* GetAnsiCode(Colour colour) {
    // The palette's order is not ANSI's, so adding 30 would not do: Red is 4 but needs 31.
    switch (colour) {
        case Black: return "\033[30m";
        case Blue: return "\033[34m";
        case Green: return "\033[32m";
        case Cyan: return "\033[36m";
        case Red: return "\033[31m";
        case Magenta: return "\033[35m";
        case Yellow: return "\033[33m";
        case White: return "\033[0m";
        case LightBlue: return "\033[94m";
        case LightGreen: return "\033[92m";
        case LightCyan: return "\033[96m";
        case LightRed: return "\033[91m";
        case LightMagenta: return "\033[95m";
        case LightYellow: return "\033[93m";
        case BrightWhite: return "\033[97m";
        // Keeps the result non-null, as strlen in SetConsoleColor requires.
        default: return "\033[0m";  // Gray, and every value above 15
    }
}

}  // namespace
}  // namespace Internal

void SetConsoleColor(Colour colour) {
    const char* code = Internal::GetAnsiCode(colour);
    // Neither an error nor a short write is reported: colour is cosmetic.
    [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, code, std::strlen(code));
}

}  // namespace Vastrel::Util
