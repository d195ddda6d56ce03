#pragma once

// One piece of the scanning core; how the core works is told in README.md in this folder.

// The spelling tables of the scanning core, all derived at compile time from the token set of
// lexer/TokenTable.h: the operator table, the symbol table, the keyword table (a multiplicative hash
// of a word's first bytes and its length) and the lead table that the second stage looks a lexeme's
// first byte up in. Nothing here depends on how the first stage classifies.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "lexer/Scanner.h"
#include "lexer/Token.h"
#include "lexer/core/ByteKinds.h"

namespace Vastrel::QZV::Lexer::Internal {

// The longest text a token may have.
using Lexer::maxTokenLength;

// A constant map from short texts to token types in which no two keys share a slot: a lookup
// computes one slot from the text's length and its first and last bytes, and compares the one
// key stored there. Construction records whether the keys really fell into distinct slots.
class TextTable {
public:
    using Entry = std::pair<std::string_view, Token::TokenType>;

    template <std::size_t N>
    constexpr explicit TextTable(const std::array<Entry, N>& entries) {
        for (const auto& [key, type] : entries) {
            Slot& slot = slots[SlotOf(key)];
            collisionFree = collisionFree && slot.key.empty() && !key.empty();
            slot = {key, type};
        }
    }

    [[nodiscard]] constexpr bool CollisionFree() const { return collisionFree; }

    [[nodiscard]] constexpr std::optional<Token::TokenType> Find(std::string_view text) const {
        if (text.empty()) {
            return std::nullopt;
        }
        const Slot& slot = slots[SlotOf(text)];
        return SameText(slot.key, text) ? std::optional(slot.type) : std::nullopt;
    }

    static constexpr std::size_t slotCount = 32;

    // The one slot that a text of `size` bytes from `first` to `last` can have.
    static constexpr std::size_t SlotOf(std::size_t size, unsigned char first, unsigned char last) {
        return (4 * (size + first) + last) % slotCount;
    }

    static constexpr std::size_t SlotOf(std::string_view text) {
        return SlotOf(text.size(), static_cast<unsigned char>(text.front()), static_cast<unsigned char>(text.back()));
    }

private:
    struct Slot {
        std::string_view key;
        Token::TokenType type = Token::UNDEFINED;
    };

    // A byte loop: the keys are a few bytes long, too short to be worth a call of memcmp.
    static constexpr bool SameText(std::string_view key, std::string_view text) {
        if (key.size() != text.size()) {
            return false;
        }
        for (std::size_t i = 0; i < key.size(); ++i) {
            if (key[i] != text[i]) {
                return false;
            }
        }
        return true;
    }

    std::array<Slot, slotCount> slots{};
    bool collisionFree = true;
};

// A constant map from a byte to a token type: the byte is the slot.
class ByteTable {
public:
    using Entry = std::pair<char, Token::TokenType>;

    template <std::size_t N>
    constexpr explicit ByteTable(const std::array<Entry, N>& entries) {
        types.fill(Token::UNDEFINED);
        for (const auto& [key, type] : entries) {
            types[static_cast<unsigned char>(key)] = type;
        }
    }

    // UNDEFINED for a byte that is no key.
    [[nodiscard]] constexpr Token::TokenType operator[](char c) const { return types[static_cast<unsigned char>(c)]; }

private:
    std::array<Token::TokenType, 256> types{};
};

// ---- The rows of the token set, checked and sorted into the tables ----

struct TypeRow {
    Token::TokenType type;
    TokenClass::ClassMask tokenClass;
    std::uint16_t offset;
    std::string_view spelling;
};

inline constexpr std::array typeRows{
#define VASTREL_QZ_TYPE_ROW(Type, Class, Offset, Spelling) TypeRow{Token::Type, TokenClass::Class, (Offset), Spelling},
    VASTREL_QZ_TOKEN_TYPES(VASTREL_QZ_TYPE_ROW)
#undef VASTREL_QZ_TYPE_ROW
};

// Within each class, the offsets count up from 0 in the order of the rows.
constexpr bool OffsetsCountUpWithinEachClass() {
    for (std::size_t i = 0; i < typeRows.size(); ++i) {
        std::size_t before = 0;
        for (std::size_t j = 0; j < i; ++j) {
            before += typeRows[j].tokenClass == typeRows[i].tokenClass ? 1 : 0;
        }
        if (typeRows[i].offset != before) {
            return false;
        }
    }
    return true;
}
static_assert(OffsetsCountUpWithinEachClass(), "a token type's offset must count up from 0 within its class");

template <bool (*InClass)(char)>
constexpr bool SpelledIn(std::string_view spelling) {
    if (spelling.empty()) {
        return false;
    }
    for (const char c : spelling) {
        if (!InClass(c)) {
            return false;
        }
    }
    return true;
}

constexpr bool IsSingleSymbol(std::string_view spelling) { return spelling.size() == 1 && IsSymbol(spelling[0]); }

// Every spelling goes into exactly one of the three tables.
constexpr bool EverySpellingHasOneTable() {
    for (const TypeRow& row : typeRows) {
        const int tables = (SpelledIn<IsOperator>(row.spelling) ? 1 : 0) + (IsSingleSymbol(row.spelling) ? 1 : 0) +
                           (SpelledIn<IsAlpha>(row.spelling) ? 1 : 0);
        if (tables != (row.spelling.empty() ? 0 : 1)) {
            return false;
        }
    }
    return true;
}
static_assert(EverySpellingHasOneTable(), "a spelling must be an operator run, one symbol or a word");

template <bool (*InTable)(std::string_view)>
constexpr std::size_t CountRows() {
    std::size_t count = 0;
    for (const TypeRow& row : typeRows) {
        count += InTable(row.spelling) ? 1 : 0;
    }
    return count;
}

template <bool (*InTable)(std::string_view)>
constexpr auto TextEntries() {
    std::array<TextTable::Entry, CountRows<InTable>()> entries{};
    std::size_t next = 0;
    for (const TypeRow& row : typeRows) {
        if (InTable(row.spelling)) {
            entries[next++] = {row.spelling, row.type};
        }
    }
    return entries;
}

constexpr auto SymbolEntries() {
    std::array<ByteTable::Entry, CountRows<IsSingleSymbol>()> entries{};
    std::size_t next = 0;
    for (const TypeRow& row : typeRows) {
        if (IsSingleSymbol(row.spelling)) {
            entries[next++] = {row.spelling[0], row.type};
        }
    }
    return entries;
}

inline constexpr auto operatorEntries = TextEntries<SpelledIn<IsOperator>>();
inline constexpr auto symbolEntries = SymbolEntries();
inline constexpr auto keywordEntries = TextEntries<SpelledIn<IsAlpha>>();

static_assert(TextTable(operatorEntries).CollisionFree(), "two operators share a slot; change TextTable::SlotOf");

inline constexpr TextTable operatorMap(operatorEntries);
inline constexpr ByteTable symbolMap(symbolEntries);

constexpr bool SymbolTableMatchesClass() {
    for (int c = 0; c < 256; ++c) {
        const bool isKey = symbolMap[static_cast<char>(c)] != Token::UNDEFINED;
        if (isKey != IsSymbol(static_cast<char>(c))) {
            return false;
        }
    }
    return true;
}
static_assert(SymbolTableMatchesClass(), "the keys of symbolMap must be exactly the symbol characters");

// ---- The keyword table ----

// The keywords as words: a word holds a text's first bytes as a load from memory gives them, up
// to 7, and in the byte that is left the text's length, or 7 for any longer text. Every keyword
// is shorter than 7 bytes, so one comparison of two words compares both text and length.
inline constexpr std::uint32_t wordBytes = 7;

// (Counts and lengths are 64 bits wide here: a 32-bit value that the compiler spills and reloads
// as 64 bits would stall the reload.)
constexpr std::uint64_t LeadingBytes(std::uint64_t count) {  // count <= wordBytes
    return std::endian::native == std::endian::little ? (std::uint64_t{1} << (8 * count)) - 1
                                                      : ~(~std::uint64_t{0} >> (8 * count));
}

constexpr std::uint64_t LengthByte(std::uint64_t length) {
    return std::endian::native == std::endian::little ? length << 56 : length;
}

// Where byte i of a word loaded from memory lies in it.
constexpr std::uint32_t ByteShift(std::uint32_t i) {
    return std::endian::native == std::endian::little ? 8 * i : 56 - 8 * i;
}

constexpr std::uint64_t WordOf(std::string_view text) {
    const std::uint64_t size = std::min<std::uint64_t>(text.size(), wordBytes);
    std::uint64_t word = LengthByte(size);
    for (std::uint32_t i = 0; i < size; ++i) {
        word |= std::uint64_t{static_cast<unsigned char>(text[i])} << ByteShift(i);
    }
    return word;
}

// The keywords by their words. A slot is the top bits of a word's product with a multiplier under
// which no two keywords share a slot, found when this compiles.
class KeywordTable {
public:
    static constexpr std::size_t slotBits = 5;

    template <std::size_t N>
    constexpr explicit KeywordTable(const std::array<TextTable::Entry, N>& entries)
        : multiplier(FindMultiplier(entries)) {
        for (const auto& [key, type] : entries) {
            Slot& slot = slots[SlotOf(WordOf(key))];
            separated = separated && slot.word == 0 && key.size() < wordBytes;
            slot = {WordOf(key), type};
        }
    }

    // Whether every keyword has a slot of its own and fits a word.
    [[nodiscard]] constexpr bool Separated() const { return separated; }

    // The keyword whose word is `word`, or else `otherwise`; with no branch on the word. (A select
    // by arithmetic: as a branch it would follow the text, which no predictor can.)
    [[nodiscard]] constexpr Token::TokenType TypeOr(std::uint64_t word, Token::TokenType otherwise) const {
        const Slot& slot = slots[SlotOf(word)];
        const std::uint32_t match = 0U - static_cast<std::uint32_t>(slot.word == word);
        return static_cast<Token::TokenType>(otherwise ^ ((otherwise ^ slot.type) & match));
    }

    [[nodiscard]] constexpr std::optional<Token::TokenType> Find(std::string_view text) const {
        const Token::TokenType type = TypeOr(WordOf(text), Token::UNDEFINED);
        return type != Token::UNDEFINED ? std::optional(type) : std::nullopt;
    }

private:
    struct Slot {
        std::uint64_t word = 0;  // no text's word is 0: its length byte is not
        Token::TokenType type = Token::UNDEFINED;
    };

    [[nodiscard]] constexpr std::size_t SlotOf(std::uint64_t word) const { return SlotOf(word, multiplier); }

    static constexpr std::size_t SlotOf(std::uint64_t word, std::uint64_t multiplier) {
        return static_cast<std::size_t>((word * multiplier) >> (64 - slotBits));
    }

    template <std::size_t N>
    static constexpr bool Separates(const std::array<TextTable::Entry, N>& entries, std::uint64_t multiplier) {
        std::array<bool, std::size_t{1} << slotBits> taken{};
        for (const auto& entry : entries) {
            bool& slot = taken[SlotOf(WordOf(entry.first), multiplier)];
            if (slot) {
                return false;
            }
            slot = true;
        }
        return true;
    }

    template <std::size_t N>
    static constexpr std::uint64_t FindMultiplier(const std::array<TextTable::Entry, N>& entries) {
        std::uint64_t candidate = 0x9E3779B97F4A7C15;  // odd, with its bits well mixed
        for (int tries = 0; tries < 1000 && !Separates(entries, candidate); ++tries) {
            candidate += 0x2545F4914F6CDD1E;  // stays odd
        }
        return candidate;
    }

    std::array<Slot, std::size_t{1} << slotBits> slots{};
    std::uint64_t multiplier;
    bool separated = true;
};

// ---- What a lexeme's first byte says ----

// What the first byte of a lexeme says about it in the common case.
struct LeadInfo {
    Token::TokenType type = Token::UNDEFINED;  // Identifier for a letter, unless it is a keyword
    Lexeme::Kind kind = Lexeme::Kind::Token;   // Comment for '#'
    std::uint8_t quoted = 0;                   // 1 for a quote: the token's text lies inside
    std::uint32_t plainSize = 0;               // longer lexemes are careful, as are those open at the end
};
static_assert(sizeof(LeadInfo) == 8, "one load, and an index scaled by 8");

inline constexpr std::uint32_t anySize = std::numeric_limits<std::uint32_t>::max();

constexpr std::array<LeadInfo, 256> MakeLeadTable() {
    std::array<LeadInfo, 256> table{};
    const ByteTable symbols(symbolEntries);
    for (int c = 0; c < 256; ++c) {
        LeadInfo info;
        switch (KindOf(static_cast<char>(c))) {
            case ByteKind::Letter:
                info.type = Token::Identifier;
                info.plainSize = maxTokenLength;
                break;
            case ByteKind::Digit:
                info.type = Token::NumLiteral;
                info.plainSize = maxTokenLength;
                break;
            case ByteKind::Quote:
                info.type = Token::StringLiteral;
                info.quoted = 1;
                info.plainSize = maxTokenLength + 2;
                break;
            case ByteKind::Symbol:
                info.type = symbols[static_cast<char>(c)];
                info.plainSize = 1;
                break;
            case ByteKind::Operator: info.plainSize = 1; break;
            case ByteKind::CommentMark:
                info.kind = Lexeme::Kind::Comment;
                info.plainSize = anySize;
                break;
            case ByteKind::Whitespace:  // never the first byte of a lexeme
            case ByteKind::Invalid: break;
        }
        table[static_cast<std::size_t>(c)] = info;
    }
    for (const auto& [key, type] : operatorEntries) {
        if (key.size() == 1) {
            table[static_cast<unsigned char>(key.front())].type = type;
        }
    }
    return table;
}

// A byte that starts no token has no type. (The table above is filled entry by entry: g++ 12 has
// been seen to evaluate default member initializers of a value-initialized std::array of them
// wrongly at compile time.)
constexpr bool OnlyTokenLeadsHaveATypeIn(const std::array<LeadInfo, 256>& table) {
    for (int c = 0; c < 256; ++c) {
        const ByteKind kind = KindOf(static_cast<char>(c));
        const bool startsAToken =
            kind != ByteKind::Invalid && kind != ByteKind::Whitespace && kind != ByteKind::CommentMark;
        if ((table[static_cast<std::size_t>(c)].type != Token::UNDEFINED) != startsAToken) {
            return false;
        }
    }
    return true;
}

// Both tables of the second stage side by side, so that one register addresses them.
struct SecondStageTables {
    std::array<LeadInfo, 256> lead;
    KeywordTable keywords;
};

inline constexpr SecondStageTables tables{MakeLeadTable(), KeywordTable(keywordEntries)};

// The keyword table of the token set.
inline constexpr const KeywordTable& keywords = tables.keywords;

static_assert(OnlyTokenLeadsHaveATypeIn(tables.lead), "a byte that starts no token has a type in the lead table");
static_assert(keywords.Separated(), "no multiplier tried gives every keyword a slot of its own in one word");

constexpr bool KeywordTableFindsEachKeywordAndNoOtherWord() {
    for (const auto& [key, type] : keywordEntries) {
        if (keywords.Find(key) != type) {
            return false;
        }
    }
    return !keywords.Find("If") && !keywords.Find("fo") && !keywords.Find("forx") && !keywords.Find("returns") &&
           !keywords.Find("returnx");
}
static_assert(KeywordTableFindsEachKeywordAndNoOtherWord(), "the keyword table answers a word wrongly");

}  // namespace Vastrel::QZV::Lexer::Internal
