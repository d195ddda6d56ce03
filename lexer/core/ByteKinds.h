#pragma once

// One piece of the scanning core; how the core works is told in README.md in this folder.

// The byte kinds: what each of the 256 byte values is outside comments and string literals. Every
// stage of the scanning core and the spelling tables are written in terms of them.

#include <array>
#include <cstdint>
#include <string_view>

namespace Vastrel::QZV::Lexer::Internal {

// Every byte has exactly one kind.
enum class ByteKind : std::uint8_t {
    Invalid,  // NUL, bytes from 0x80 up, '_', '.', ';' and every other byte of no class
    Whitespace,
    Digit,
    Letter,
    Operator,
    Symbol,
    CommentMark,  // '#'
    Quote,        // '"'
};

constexpr std::size_t byteKindCount = 8;

constexpr std::array<ByteKind, 256> MakeKindTable() {
    std::array<ByteKind, 256> table{};
    const auto mark = [&table](std::string_view bytes, ByteKind kind) {
        for (const char c : bytes) {
            table[static_cast<unsigned char>(c)] = kind;
        }
    };
    mark("0123456789", ByteKind::Digit);
    mark("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", ByteKind::Letter);
    mark(" \t\n\r", ByteKind::Whitespace);
    mark("+-*/%=", ByteKind::Operator);
    mark(",:()[]{}<>", ByteKind::Symbol);
    mark("#", ByteKind::CommentMark);
    mark("\"", ByteKind::Quote);
    return table;
}

inline constexpr std::array<ByteKind, 256> byteKinds = MakeKindTable();

constexpr ByteKind KindOf(char c) { return byteKinds[static_cast<unsigned char>(c)]; }

constexpr std::size_t IndexOf(ByteKind kind) { return static_cast<std::size_t>(kind); }

// The byte classes by their names, for the tables; the stages work on whole masks of them.
constexpr bool IsAlpha(char c) { return KindOf(c) == ByteKind::Letter; }
constexpr bool IsOperator(char c) { return KindOf(c) == ByteKind::Operator; }
constexpr bool IsSymbol(char c) { return KindOf(c) == ByteKind::Symbol; }

}  // namespace Vastrel::QZV::Lexer::Internal
