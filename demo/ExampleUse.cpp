// Runs the utility library once from end to end: coloured output, a Logable type, pointers, a log
// of an array, and a failed division that becomes the exit status.

#include <array>
#include <climits>
#include <string>

#include "util/Log.h"
#include "util/Misc.h"

class LogableExample {
public:
    [[nodiscard]] std::string LogStr() const { return "Custom Log method called"; }
};

namespace {

// Fails for a zero divisor, and for the one quotient that does not fit in an int (INT_MIN / -1).
Vastrel::Util::ReturnVal<int, Vastrel::Util::DefaultError> SafeDivide(int dividend, int divisor) {
    if (divisor == 0) {
        return Vastrel::Util::FunctionFail<Vastrel::Util::DefaultError>("");
    }
    if (dividend == INT_MIN && divisor == -1) {
        return Vastrel::Util::FunctionFail<Vastrel::Util::DefaultError>("quotient out of range");
    }
    return dividend / divisor;
}

}  // namespace

int main() {
    using Vastrel::Util::LightCyan;
    using Vastrel::Util::White;

    Vastrel::Util::Print<LightCyan>("Hello, World!\n");
    Vastrel::Util::PrintLn<White>(LogableExample());

    int value = 3;
    int* pointer = &value;
    Vastrel::Util::PrintLn<White>(pointer);
    int** pointerToPointer = &pointer;
    Vastrel::Util::PrintLn<White>("PointerRecursion: ", pointerToPointer);
    int* nullPointer = nullptr;
    Vastrel::Util::PrintLn<White>(nullPointer);

    const std::array<int, 5> numbers = {1, 2, 3, 4, 5};
    Vastrel::Util::Log("Example-Array", numbers);

    const auto quotient = SafeDivide(6, 0);
    return quotient.Failed() ? 1 : 0;
}
