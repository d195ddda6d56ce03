#pragma once

// The token set, in one place. The class masks, the type enumeration, the printed names and the
// lexer's operator, symbol and keyword tables are all generated from these two lists, so that they
// cannot drift apart.

// X(Class, Mask): every token type carries exactly one class bit.
#define VASTREL_QZ_TOKEN_CLASSES(X) \
    X(Operator, 0x200)              \
    X(Keyword, 0x400)               \
    X(UserDefined, 0x800)           \
    X(Symbols, 0x1000)              \
    X(Misc, 0x2000)

// X(Type, Class, Offset, Spelling): the type's value is its class bit plus its offset, counted up
// from 0 within the class in this order. The spelling is the source text of the type, "" for the
// types whose text is the user's and for the end of the file. A spelling made of operator
// characters goes into the operator table ("=" among them, as operator runs are looked up whole),
// one symbol character into the symbol table, and letters into the keyword table.
#define VASTREL_QZ_TOKEN_TYPES(X)        \
    X(Add, Operator, 0, "+")             \
    X(Sub, Operator, 1, "-")             \
    X(Mul, Operator, 2, "*")             \
    X(Div, Operator, 3, "/")             \
    X(Mod, Operator, 4, "%")             \
    X(Eql, Operator, 5, "==")            \
    X(For, Keyword, 0, "for")            \
    X(While, Keyword, 1, "while")        \
    X(If, Keyword, 2, "if")              \
    X(ElseIf, Keyword, 3, "elif")        \
    X(Else, Keyword, 4, "else")          \
    X(Return, Keyword, 5, "return")      \
    X(FunctionDef, Keyword, 6, "func")   \
    X(StringLiteral, UserDefined, 0, "") \
    X(NumLiteral, UserDefined, 1, "")    \
    X(Identifier, UserDefined, 2, "")    \
    X(Assign, Symbols, 0, "=")           \
    X(Colon, Symbols, 1, ":")            \
    X(CloseBracket, Symbols, 2, "]")     \
    X(OpenBracket, Symbols, 3, "[")      \
    X(CloseBrace, Symbols, 4, "}")       \
    X(OpenBrace, Symbols, 5, "{")        \
    X(CloseParen, Symbols, 6, ")")       \
    X(OpenParen, Symbols, 7, "(")        \
    X(CloseCrocodile, Symbols, 8, ">")   \
    X(OpenCrocodile, Symbols, 9, "<")    \
    X(Comma, Symbols, 10, ",")           \
    X(End_of_file, Misc, 0, "")

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace Vastrel::QZV::Lexer::TypeLayout {

// A type's value is its class bit, from bit 9 up, plus its offset within the class, below bit 9.
inline constexpr unsigned classShift = 9;
inline constexpr std::uint32_t offsetMask = (std::uint32_t{1} << classShift) - 1;

namespace Internal {

// The class bits by name, for the type list below.
namespace ClassBit {
#define VASTREL_QZ_CLASS_BIT(Class, Mask) inline constexpr std::uint32_t Class = (Mask);
VASTREL_QZ_TOKEN_CLASSES(VASTREL_QZ_CLASS_BIT)
#undef VASTREL_QZ_CLASS_BIT
}  // namespace ClassBit

// The class bits in the order of the list.
inline constexpr std::uint32_t classBits[] = {
#define VASTREL_QZ_CLASS_BITS(Class, Mask) (Mask),
    VASTREL_QZ_TOKEN_CLASSES(VASTREL_QZ_CLASS_BITS)
#undef VASTREL_QZ_CLASS_BITS
};
inline constexpr std::size_t classCount = std::size(classBits);

// A class's ordinal is the position of its bit above bit 9, so the bits go up one at a time in the order
// of the list.
static_assert([] {
    for (std::size_t i = 0; i < classCount; ++i) {
        if (classBits[i] != std::uint32_t{1} << (classShift + i)) {
            return false;
        }
    }
    return true;
}());

// Every type's value, in the order of the list.
inline constexpr std::uint32_t typeValues[] = {
#define VASTREL_QZ_TYPE_VALUE(Type, Class, Offset, Spelling) ClassBit::Class + (Offset),
    VASTREL_QZ_TOKEN_TYPES(VASTREL_QZ_TYPE_VALUE)
#undef VASTREL_QZ_TYPE_VALUE
};

constexpr unsigned ClassOrdinal(std::uint32_t value) {
    return static_cast<unsigned>(std::countr_zero(value >> classShift));
}

// Where each class's types start in the list, and one past the last class.
constexpr std::array<std::size_t, classCount + 1> ClassStarts() {
    std::array<std::size_t, classCount + 1> starts{};
    for (const std::uint32_t value : typeValues) {
        ++starts[ClassOrdinal(value) + 1];
    }
    for (std::size_t i = 1; i <= classCount; ++i) {
        starts[i] += starts[i - 1];
    }
    return starts;
}
inline constexpr std::array<std::size_t, classCount + 1> classStarts = ClassStarts();

}  // namespace Internal

// How many types the table has.
inline constexpr std::size_t typeCount = std::size(Internal::typeValues);

// A type's position in the list, from 0 to typeCount - 1, without a search: what a table with an entry
// per type is indexed by. typeCount for a value that names no type.
constexpr std::size_t IndexOf(std::uint32_t value) {
    using namespace Internal;
    const std::uint32_t carried = value & ~offsetMask;  // the class bits the value carries
    // Exactly one, tested without a population count, which not every target has in one instruction.
    if (carried == 0 || (carried & (carried - 1)) != 0 || ClassOrdinal(value) >= classCount) {
        return typeCount;
    }
    const std::size_t index = classStarts[ClassOrdinal(value)] + (value & offsetMask);
    return index < classStarts[ClassOrdinal(value) + 1] ? index : typeCount;
}

// The index is the list's order: the list keeps each class's types together, in the order of the
// classes, with offsets counting up from 0.
static_assert([] {
    for (std::size_t i = 0; i < typeCount; ++i) {
        if (IndexOf(Internal::typeValues[i]) != i) {
            return false;
        }
    }
    return true;
}());

}  // namespace Vastrel::QZV::Lexer::TypeLayout
