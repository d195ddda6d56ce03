// Printing rules and colour sequences, observed as the bytes a child process writes to descriptor 1.
// The child's descriptor 1 is a file: a pipe could fill and block, and the colour sequences bypass
// std::cout, so only the descriptor shows them in order.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <iostream>
#include <list>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Process.h"
#include "util/Log.h"
#include "util/Misc.h"

namespace {

using Vastrel::Testing::ChildResult;
using Vastrel::Testing::RunInChild;
namespace Util = Vastrel::Util;

// The bytes that `call` writes to descriptor 1 of a child process.
std::string Descriptor1Of(const std::function<void()>& call) {
    const ChildResult result = RunInChild([&] {
        call();
        return 0;
    });
    // This is an EXPECT because a fatal assertion can only be used in a function returning void.
    // The output gathered so far is still returned, so the caller's comparison also runs.
    EXPECT_TRUE(result.Exited(0)) << "signal " << result.signal;
    return result.out;
}

// It offers LogStr() and no stream operator, so its text can reach the output only through
// LogStr().
class Named {
public:
    explicit Named(std::string text) : text(std::move(text)) {}
    [[nodiscard]] std::string LogStr() const { return text; }

private:
    std::string text;
};

// `call` runs in the child, so nothing it changes in memory is seen by the test process. `name`
// becomes part of the test's name, so it must be unique and made of letters and digits.
struct PrintCase {
    const char* name;
    std::function<void()> call;
    std::string expected;
};

class PrintRules : public ::testing::TestWithParam<PrintCase> {};

TEST_P(PrintRules, WritesExactBytes) { EXPECT_EQ(Descriptor1Of(GetParam().call), GetParam().expected); }

// White adds no colour bytes, so rows that check the text alone use it. -5U wraps to 4294967296 -
// 5 = 4294967291. Since each value has its own stream, std::hex does not affect the 255 after it,
// nor std::boolalpha the true, which prints as 1. Text is cut at a NUL, and the line feed that
// would follow is lost with it.
const std::vector<PrintCase> printCases = {
    {"NullPointerToPointerNamesItsOwnType",
     [] {
         // The type name is the mangled one of the Itanium C++ ABI, where P is a pointer and i is
         // int, so int** reads PPi.
         int** pointer = nullptr;
         Util::PrintLn<Util::White>(pointer);
     },
     "Nullptr of type: [PPi]\n"},
    {"PointerToNullPointerNamesTheNullLevel",
     [] {
         // The outer pointer is valid and is followed once; the null found there is an int*, hence
         // Pi and not PPi.
         int* inner = nullptr;
         int** outer = &inner;
         Util::PrintLn<Util::White>(outer);
     },
     "Nullptr of type: [Pi]\n"},
    {"ThreeLevelsReachTheValue",
     [] {
         int value = -42;
         int* one = &value;
         int** two = &one;
         // Pointers are followed until something that is not a pointer is reached, here three
         // steps down to -42.
         int*** three = &two;
         Util::PrintLn<Util::White>(three);
     },
     "-42\n"},
    {"PointerToConstValue",
     [] {
         const long value = 7;
         const long* pointer = &value;
         Util::PrintLn<Util::White>(pointer);
     },
     "7\n"},
    {"PointerToCharPrintsItsFirstCharacter",
     [] {
         // A const char* is treated like any other pointer, so it is followed to a single char. A
         // literal passed directly, such as "alert" in a later row, prints in full.
         const char* text = "xyz";
         Util::PrintLn<Util::White>(text);
     },
     "x\n"},
    {"PrintLnWithoutArgumentsWritesALineFeed", [] { Util::PrintLn<Util::White>(); }, "\n"},
    {"UncolouredPrintWithoutArgumentsWritesNothing", [] { Util::Print<Util::White>(); }, ""},
    {"ColouredPrintWithoutArgumentsWritesSequenceAndReset", [] { Util::Print<Util::LightGreen>(); }, "\033[92m\033[0m"},
    {"ColouredPrintLnPutsTheLineFeedBeforeTheReset", [] { Util::PrintLn<Util::Red>("alert"); },
     "\033[31malert\n\033[0m"},
    {"GrayFramesWithTheResetSequence", [] { Util::Print<Util::Gray>("g"); }, "\033[0mg\033[0m"},
    {"ArgumentsJoinInOrder", [] { Util::PrintLn<Util::White>("a", 1, 'c', std::string("d"), -5U); },
     "a1cd4294967291\n"},
    {"EachValueGetsAFreshStream", [] { Util::PrintLn<Util::White>(std::hex, 255, std::boolalpha, true); }, "2551\n"},
    {"LogableValuePrintsItsTextAlone", [] { Util::PrintLn<Util::White>(Named("as is"), Named("")); }, "as is\n"},
    {"TextStopsAtANulCharacter", [] { Util::PrintLn<Util::White>(std::string("ab\0cd", 5)); }, "ab"},
    {"LogOfAnEmptyContainer", [] { Util::Log("Empty", std::vector<int>()); }, "[VL_Util::Log]: \"Empty\"\n{\n}\n"},
    {"LogOfLogableValues",
     [] {
         Util::Log("Names", std::list<Named>{Named("first"), Named("second")});
     },
     "[VL_Util::Log]: \"Names\"\n{\n\t0    | first\n\t1    | second\n}\n"},
    {"LogOfANullPointerElement",
     [] {
         // Elements follow the same pointer rules as printed values: the first is followed to 9,
         // and the null one is replaced by the text naming its type.
         int value = 9;
         Util::Log("Pointers", std::array<int*, 2>{&value, nullptr});
     },
     "[VL_Util::Log]: \"Pointers\"\n{\n\t0    | 9\n\t1    | Nullptr of type: [Pi]\n}\n"},
    {"LogNameIsConvertedAndQuotesStayUnescaped", [] { Util::Log(Named("say \"hi\""), std::vector<char>{'x'}); },
     "[VL_Util::Log]: \"say \"hi\"\"\n{\n\t0    | x\n}\n"},
    {"LogWithANonStringName", [] { Util::Log(12, std::vector<std::string>{"a b"}); },
     "[VL_Util::Log]: \"12\"\n{\n\t0    | a b\n}\n"},
};

// The lambda names each test after its row instead of its position, so inserting a row does not
// rename the others. GoogleTest rejects duplicate names.
INSTANTIATE_TEST_SUITE_P(Table, PrintRules, ::testing::ValuesIn(printCases),
                         [](const ::testing::TestParamInfo<PrintCase>& info) { return info.param.name; });

// The line of every element from counter 0 up to 10 000; the last one is wider than the others.
TEST(LogRecord, CounterOfFiveDigitsIsWrittenInFull) {
    // 10001 elements give the counters 0 to 10000, so the last one is the first with five digits.
    const std::string out = Descriptor1Of([] { Util::Log("Many", std::vector<int>(10001, 7)); });

    const std::string header = "[VL_Util::Log]: \"Many\"\n{\n";
    const std::string tail = "\t9998 | 7\n\t9999 | 7\n\t10000 | 7\n}\n";
    // A shorter output would make the subtraction in the tail check wrap around and substr throw,
    // so the test stops here first.
    ASSERT_GE(out.size(), header.size() + tail.size());
    // The counter is left-aligned in four places and followed by " | ", so each of the first two
    // lines takes 10 bytes, a tab, 4 places, 3 for the separator, the 7 and a line feed; together
    // that is 20.
    EXPECT_EQ(out.substr(0, header.size() + 20), header + "\t0    | 7\n\t1    | 7\n");
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    // The padding shrinks as the counter gains a digit, which keeps the bars in one column up to
    // 9999.
    EXPECT_NE(out.find("\t99   | 7\n\t100  | 7\n"), std::string::npos);
}

// The value is a plain number and not a Colour, so the table can also hold 16 and 65535, which lie
// outside the palette.
struct ColourCase {
    std::uint16_t value;
    std::string sequence;
};

class ColourSequences : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourSequences, WritesTheSequenceAndNothingElse) {
    const auto colour = static_cast<Util::Colour>(GetParam().value);
    EXPECT_EQ(Descriptor1Of([colour] { Util::SetConsoleColor(colour); }), GetParam().sequence);
}

// The palette numbers are not in ANSI order: 1 is blue and gives 34, while 4 is red and gives 31.
// Values 9 to 15 use the bright codes in the nineties. 7, 8 and everything tried above 15 give the
// reset sequence.
INSTANTIATE_TEST_SUITE_P(
    EveryValue, ColourSequences,
    ::testing::Values(ColourCase{0, "\033[30m"}, ColourCase{1, "\033[34m"}, ColourCase{2, "\033[32m"},
                      ColourCase{3, "\033[36m"}, ColourCase{4, "\033[31m"}, ColourCase{5, "\033[35m"},
                      ColourCase{6, "\033[33m"}, ColourCase{7, "\033[0m"}, ColourCase{8, "\033[0m"},
                      ColourCase{9, "\033[94m"}, ColourCase{10, "\033[92m"}, ColourCase{11, "\033[96m"},
                      ColourCase{12, "\033[91m"}, ColourCase{13, "\033[95m"}, ColourCase{14, "\033[93m"},
                      ColourCase{15, "\033[97m"}, ColourCase{16, "\033[0m"}, ColourCase{65535, "\033[0m"}),
    [](const ::testing::TestParamInfo<ColourCase>& info) { return "Value" + std::to_string(info.param.value); });

// The table above works with raw numbers, so these checks tie the names to them. The 16-bit
// underlying type also lets 65535 pass through the cast unchanged.
TEST(ColourSequences, EnumeratorsHaveThePaletteValues) {
    EXPECT_EQ(Util::Black, 0);
    EXPECT_EQ(Util::White, 7);
    EXPECT_EQ(Util::Gray, 8);
    EXPECT_EQ(Util::LightCyan, 11);
    EXPECT_EQ(Util::BrightWhite, 15);
    EXPECT_TRUE((std::is_same_v<std::underlying_type_t<Util::Colour>, std::uint16_t>));
}

// The sequence bypasses the stream buffers, so buffered text reaches the descriptor after it;
// the flush in every print keeps printed text and sequences in call order.
TEST(ColourSequences, BufferedTextComesAfterTheSequence) {
    EXPECT_EQ(Descriptor1Of([] {
                  std::cout << "held";
                  Util::SetConsoleColor(Util::Blue);
              }),
              "\033[34mheld");
    // Blue is replaced by yellow before any text is written in it. The yellow print ends with a
    // reset, so " three" follows in the default colour; the two White prints add no sequence.
    EXPECT_EQ(Descriptor1Of([] {
                  Util::Print<Util::White>("one ");
                  Util::SetConsoleColor(Util::Blue);
                  Util::Print<Util::Yellow>("two");
                  Util::PrintLn<Util::White>(" three");
              }),
              "one \033[34m\033[33mtwo\033[0m three\n");
}

}  // namespace
