#pragma once

// Value-or-error results, the one fatal stop of the library, and console colours.

#include <concepts>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

namespace Vastrel::Util {

// Selects how ReturnVal::Result() and ReturnVal::Error() reach the storage.
enum Result : std::uint8_t {
    Strict = 0,  // check the failure flag and end the process on misuse
};

// Debugger hook called by EndProcess; does nothing on Linux x86-64.
void TriggerBreakpoint();

// Ends the process with SIGABRT, printing nothing and running no exit handlers.
[[noreturn]] void EndProcess(bool triggerBreakpoint);

// A ready-made error: a message it does not own.
struct DefaultError {
    const char* message;

    DefaultError(const char* text) : message(text) {}  // NOLINT(google-explicit-constructor)
};

// What a producer returns to select the failed state of its ReturnVal.
template <typename E>
class FunctionFail {
public:
    template <typename... Args>
    requires std::constructible_from<E, Args...>
    explicit FunctionFail(Args&&... args) : error(std::forward<Args>(args)...) {}

    E error;
};

// Holds either a T (success) or an E (failure), inline, with a one-byte flag.
// Usually built in the caller's return slot; it can be moved on (a named result returned from a
// function, for one), which moves the value or the error and leaves the other side's state as it was.
template <typename T, typename E>
class ReturnVal {
public:
    ReturnVal(T&& value) : result(std::move(value)), failed(false) {}  // NOLINT(google-explicit-constructor)

    ReturnVal(FunctionFail<E>&& failure)  // NOLINT(google-explicit-constructor)
        : error(std::move(failure.error)), failed(true) {}

    ReturnVal(ReturnVal&& other) noexcept(
        std::is_nothrow_move_constructible_v<T>&& std::is_nothrow_move_constructible_v<E>)
        : failed(other.failed) {
        if (failed) {
            std::construct_at(&error, std::move(other.error));
        } else {
            std::construct_at(&result, std::move(other.result));
        }
    }

    ReturnVal(const ReturnVal&) = delete;
    ReturnVal& operator=(const ReturnVal&) = delete;
    ReturnVal& operator=(ReturnVal&&) = delete;

    ~ReturnVal() {
        if (failed) {
            error.~E();
        } else {
            result.~T();
        }
    }

    [[nodiscard]] bool Success() const { return !failed; }
    [[nodiscard]] bool Failed() const { return failed; }

    template <Util::Result Mode = Util::Strict>
    T& Result() {
        if (failed) {
            EndProcess(true);
        }
        return result;
    }

    template <Util::Result Mode = Util::Strict>
    E& Error() {
        if (!failed) {
            EndProcess(true);
        }
        return error;
    }

private:
    union {
        T result;
        E error;
    };
    bool failed;
};

// The sixteen colours of the classic text-console palette.
enum Colour : std::uint16_t {
    Black = 0,
    Blue = 1,
    Green = 2,
    Cyan = 3,
    Red = 4,
    Magenta = 5,
    Yellow = 6,
    White = 7,  // uncoloured: writes the terminal's reset sequence
    Gray = 8,
    LightBlue = 9,
    LightGreen = 10,
    LightCyan = 11,
    LightRed = 12,
    LightMagenta = 13,
    LightYellow = 14,
    BrightWhite = 15,
};

// Writes the colour's escape sequence straight to file descriptor 1, bypassing every stream buffer.
void SetConsoleColor(Colour colour);

}  // namespace Vastrel::Util
