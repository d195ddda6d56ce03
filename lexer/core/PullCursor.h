#pragma once

// One piece of the scanning core; how the core works is told in README.md in this folder.

// Internal to the scanning core, installed only because Scanner keeps one by value: where a pull
// scan stands. Nothing outside the core reads or writes it.

#include <array>
#include <cstddef>
#include <cstdint>

namespace Vastrel::QZV::Lexer::Internal {

// What a block passes on to the next: masks of it whose last bit the next block needs. Inside a
// comment or a literal, a run of letters, digits, operators or invalid bytes, or the last bytes of
// symbols, literals and comments.
enum Carry : std::size_t {
    commentOpen,
    literalOpen,
    letterRun,
    digitRun,
    operatorRun,
    invalidRun,
    lastBytes,
    carryCount,
};

// The masks that one block hands to the next, indexed by Carry.
struct Carries {
    std::uint64_t masks[carryCount];
};

enum class PullStage : std::uint8_t {
    BeforeFirstBlock,
    InsideSource,
    PastLastBlock,  // every block classified: only the lexeme still open, if any, remains
    TooLarge,       // a source of 2^32 bytes or more, whose one error has not been handed out yet
};

// The last block classified, as the lexeme starts and ends that have not been handed out yet, and
// what the scan of the next block needs.
struct PullCursor {
    // (The two masks lie apart: side by side, a compiler pairs their updates in a vector register,
    // which costs more than it saves.)
    std::uint64_t starts;  // its lexeme starts not handed out yet
    const char* text;
    std::uint32_t length;
    std::uint32_t base;          // position of the first byte of the last block classified
    std::uint64_t ends;          // its lexeme ends not handed out yet
    Carries carries;             // what the next block needs
    std::uint32_t pendingStart;  // where a lexeme starts whose end lies in a later block, if `pending`
    bool pending;
    PullStage stage;
};

// A Lexeme as the two words that return it from the core's Next(), which builds them by arithmetic:
// returned as a Lexeme, the compiler takes each lexeme apart into fields and puts it together
// again wherever two ways of making one meet.
using LexemeWords = std::array<std::uint64_t, 2>;

}  // namespace Vastrel::QZV::Lexer::Internal
