// The token model: values, classes, printed names, text ownership and the LogStr form.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "lexer/Lexer.h"
#include "lexer/Token.h"

namespace {

using namespace Vastrel::QZV::Lexer;

// Builds tokens over short source strings and checks their fields, text and printed form against
// hand-written values. Source keeps the string and a LexerContext over it, and its Make turns a
// span and a type into a Token, so the tests choose the span themselves and no scan is involved.
// typeTable is the shared list of expectations, walked by the value and class test and by the test
// of which types carry text. Expected log lines are put together from literals and Spaces: a name
// column of 25 characters, a three-character separator and a text column of 25.
std::string Spaces(std::size_t count) { return std::string(count, ' '); }

// A source string with a context over it, from which tokens are built.
struct Source {
    // The context must be built from this->text, because plain text would name the parameter that
    // has just been moved from. It also relies on text being declared before context, since
    // members are initialised in declaration order.
    explicit Source(std::string text) : text(std::move(text)), context(this->text) {}

    // Make does not check the span, so the caller keeps index + length inside text. The index
    // counts from the start of the whole source.
    [[nodiscard]] Token Make(unsigned index, unsigned short length, Token::TokenType type) const {
        return {context, index, length, type};
    }

    std::string text;
    LexerContext context;
};

// One expected token type: its number, the single class it belongs to and the two names printed
// for it.
struct TypeRow {
    Token::TokenType type;
    unsigned value;
    TokenClass::ClassMask tokenClass;
    const char* name;
    const char* className;
};

// A value is the class bit plus a position counted from zero within the class: CloseCrocodile is
// 0x1000 + 8 = 0x1008. The loops see just what is listed, so a new type needs a row here.
// UNDEFINED is left out because it matches all five classes and has a test of its own.
const std::vector<TypeRow> typeTable = {
    {Token::Add, 0x200, TokenClass::Operator, "Token::Add", "Operator"},
    {Token::Sub, 0x201, TokenClass::Operator, "Token::Sub", "Operator"},
    {Token::Mul, 0x202, TokenClass::Operator, "Token::Mul", "Operator"},
    {Token::Div, 0x203, TokenClass::Operator, "Token::Div", "Operator"},
    {Token::Mod, 0x204, TokenClass::Operator, "Token::Mod", "Operator"},
    {Token::Eql, 0x205, TokenClass::Operator, "Token::Eql", "Operator"},
    {Token::For, 0x400, TokenClass::Keyword, "Token::For", "Keyword"},
    {Token::While, 0x401, TokenClass::Keyword, "Token::While", "Keyword"},
    {Token::If, 0x402, TokenClass::Keyword, "Token::If", "Keyword"},
    {Token::ElseIf, 0x403, TokenClass::Keyword, "Token::ElseIf", "Keyword"},
    {Token::Else, 0x404, TokenClass::Keyword, "Token::Else", "Keyword"},
    {Token::Return, 0x405, TokenClass::Keyword, "Token::Return", "Keyword"},
    {Token::FunctionDef, 0x406, TokenClass::Keyword, "Token::FunctionDef", "Keyword"},
    {Token::StringLiteral, 0x800, TokenClass::UserDefined, "Token::StringLiteral", "UserDefined"},
    {Token::NumLiteral, 0x801, TokenClass::UserDefined, "Token::NumLiteral", "UserDefined"},
    {Token::Identifier, 0x802, TokenClass::UserDefined, "Token::Identifier", "UserDefined"},
    {Token::Assign, 0x1000, TokenClass::Symbols, "Token::Assign", "Symbols"},
    {Token::Colon, 0x1001, TokenClass::Symbols, "Token::Colon", "Symbols"},
    {Token::CloseBracket, 0x1002, TokenClass::Symbols, "Token::CloseBracket", "Symbols"},
    {Token::OpenBracket, 0x1003, TokenClass::Symbols, "Token::OpenBracket", "Symbols"},
    {Token::CloseBrace, 0x1004, TokenClass::Symbols, "Token::CloseBrace", "Symbols"},
    {Token::OpenBrace, 0x1005, TokenClass::Symbols, "Token::OpenBrace", "Symbols"},
    {Token::CloseParen, 0x1006, TokenClass::Symbols, "Token::CloseParen", "Symbols"},
    {Token::OpenParen, 0x1007, TokenClass::Symbols, "Token::OpenParen", "Symbols"},
    {Token::CloseCrocodile, 0x1008, TokenClass::Symbols, "Token::CloseCrocodile", "Symbols"},
    {Token::OpenCrocodile, 0x1009, TokenClass::Symbols, "Token::OpenCrocodile", "Symbols"},
    {Token::Comma, 0x100A, TokenClass::Symbols, "Token::Comma", "Symbols"},
    {Token::End_of_file, 0x2000, TokenClass::Misc, "Token::End_of_file", "Misc"},
};

// IsTypeClass takes the class as a template argument, so a mask known only at run time has to be
// mapped to one of the five instantiations.
bool InClass(Token::TokenType type, TokenClass::ClassMask mask) {
    switch (mask) {
        case TokenClass::Operator: return Token::IsTypeClass<TokenClass::Operator>(type);
        case TokenClass::Keyword: return Token::IsTypeClass<TokenClass::Keyword>(type);
        case TokenClass::UserDefined: return Token::IsTypeClass<TokenClass::UserDefined>(type);
        case TokenClass::Symbols: return Token::IsTypeClass<TokenClass::Symbols>(type);
        case TokenClass::Misc: return Token::IsTypeClass<TokenClass::Misc>(type);
    }
    // Reached for a mask that is none of the five single classes, such as two of them combined.
    return false;
}

// A new class needs an entry here and a case in InClass; without the case its own types would be
// reported as outside it.
const TokenClass::ClassMask allClasses[] = {TokenClass::Operator, TokenClass::Keyword, TokenClass::UserDefined,
                                            TokenClass::Symbols, TokenClass::Misc};

TEST(TokenTypeTests, ValuesClassesAndNames) {
    EXPECT_EQ(TokenClass::Operator, 0x200);
    EXPECT_EQ(TokenClass::Keyword, 0x400);
    EXPECT_EQ(TokenClass::UserDefined, 0x800);
    EXPECT_EQ(TokenClass::Symbols, 0x1000);
    EXPECT_EQ(TokenClass::Misc, 0x2000);
    // Two unsigned bytes let 0xFFFF widen to 0xFFFF; a signed type would turn it into 0xFFFFFFFF.
    static_assert(sizeof(Token::TokenType) == 2 && std::is_unsigned_v<std::underlying_type_t<Token::TokenType>>);

    for (const TypeRow& row : typeTable) {
        EXPECT_EQ(static_cast<unsigned>(row.type), row.value) << row.name;
        for (const TokenClass::ClassMask mask : allClasses) {
            // Checks both directions: For, 0x400, must be in Keyword and out of the other four
            // classes.
            EXPECT_EQ(InClass(row.type, mask), mask == row.tokenClass) << row.name << " in class " << mask;
        }
        EXPECT_STREQ(TokenTypeName(row.type), row.name);
        EXPECT_STREQ(TokenClassName(row.type), row.className) << row.name;
    }
}

// Assign is 0x1000 and Eql is 0x205, so code that asks for operators gets the comparison but not
// the assignment.
TEST(TokenTypeTests, AssignIsASymbolAndEqlAnOperator) {
    EXPECT_TRUE(Token::IsTypeClass<TokenClass::Symbols>(Token::Assign));
    EXPECT_FALSE(Token::IsTypeClass<TokenClass::Operator>(Token::Assign));
    EXPECT_TRUE(Token::IsTypeClass<TokenClass::Operator>(Token::Eql));
}

// 0xFFFF has all the class bits set, so a check for one class also lets UNDEFINED through, and no
// single class name fits it.
TEST(TokenTypeTests, UndefinedIsInEveryClass) {
    EXPECT_EQ(static_cast<unsigned>(Token::UNDEFINED), 0xFFFFu);
    for (const TokenClass::ClassMask mask : allClasses) {
        EXPECT_TRUE(InClass(Token::UNDEFINED, mask)) << mask;
    }
    EXPECT_STREQ(TokenTypeName(Token::UNDEFINED), "Token::UNDEFINED");
    EXPECT_STREQ(TokenClassName(Token::UNDEFINED), "UNKNOWN");
}

TEST(TokenTypeTests, UnlistedValuesAreUnknown) {
    // 0x206, 0x407, 0x803, 0x100B and 0x2001 each lie one past the last type of their class, and
    // 0xFFFE lies one below UNDEFINED.
    for (const unsigned value : {0x0u, 0x1u, 0x1FFu, 0x206u, 0x407u, 0x803u, 0x100Bu, 0x2001u, 0x4000u, 0xFFFEu}) {
        EXPECT_STREQ(TokenTypeName(static_cast<Token::TokenType>(value)), "UNKNOWN") << value;
    }
    // A class name needs exactly one class bit: 0x600 is Operator and Keyword together, 0x3000 is
    // Symbols and Misc together, and the other values here have none.
    for (const unsigned value : {0x0u, 0x1FFu, 0x600u, 0x4000u, 0x8000u, 0x3000u}) {
        EXPECT_STREQ(TokenClassName(static_cast<Token::TokenType>(value)), "UNKNOWN") << value;
    }
    // Membership is the class bit alone, whatever the rest of the value.
    EXPECT_TRUE(Token::IsTypeClass<TokenClass::Operator>(static_cast<Token::TokenType>(0x2FF)));
    // 0x1FF fills the nine bits below 0x200 and leaves the class bit itself clear.
    EXPECT_FALSE(Token::IsTypeClass<TokenClass::Operator>(static_cast<Token::TokenType>(0x1FF)));
    // 0xE000 is 0x8000 + 0x4000 + 0x2000, so the Misc bit is set beside two bits that belong to no
    // class.
    EXPECT_TRUE(Token::IsTypeClass<TokenClass::Misc>(static_cast<Token::TokenType>(0xE000)));
}

// The numbers are pinned along with the names, so a reason inserted in the middle shows up by
// shifting those after it.
TEST(LexerErrorTests, ReasonValuesAndNames) {
    EXPECT_EQ(LexerError::InvalidCharacter, 0u);
    EXPECT_EQ(LexerError::UnterminatedStringLiteral, 1u);
    EXPECT_EQ(LexerError::UnknownSymbolOrOperand, 2u);
    EXPECT_EQ(LexerError::TokenTooLong, 3u);
    EXPECT_EQ(LexerError::SourceTooLarge, 4u);
    EXPECT_STREQ(LexerErrorReasonName(LexerError::InvalidCharacter), "InvalidCharacter");
    EXPECT_STREQ(LexerErrorReasonName(LexerError::UnterminatedStringLiteral), "UnterminatedStringLiteral");
    EXPECT_STREQ(LexerErrorReasonName(LexerError::UnknownSymbolOrOperand), "UnknownSymbolOrOperand");
    EXPECT_STREQ(LexerErrorReasonName(LexerError::TokenTooLong), "TokenTooLong");
    EXPECT_STREQ(LexerErrorReasonName(LexerError::SourceTooLarge), "SourceTooLarge");
    // 5 is the first value past the last reason. Out-of-range values must still give a printable
    // string.
    EXPECT_STREQ(LexerErrorReasonName(static_cast<LexerError::Reason>(5)), "UNKNOWN");
    EXPECT_STREQ(LexerErrorReasonName(static_cast<LexerError::Reason>(0xFFFFFFFFu)), "UNKNOWN");
}

TEST(LexerErrorTests, InfoDefaultsToEmpty) {
    const LexerError error(LexerError::InvalidCharacter, 9);
    EXPECT_EQ(error.reason, LexerError::InvalidCharacter);
    EXPECT_EQ(error.index, 9u);
    EXPECT_EQ(error.info, "");
}

TEST(TokenTests, IdentifierOwnsItsTextAndPrintsIn53Characters) {
    const Source source("abc");
    const Token token = source.Make(0, 3, Token::Identifier);
    ASSERT_NE(token.contents, nullptr);
    EXPECT_STREQ(token.contents, "abc");
    // The span starts at 0, so a token that merely pointed into the source would have this very
    // address.
    EXPECT_NE(token.contents, source.text.data());
    EXPECT_EQ(token.index, 0u);
    EXPECT_EQ(token.length, 3u);
    // Token::Identifier has 17 characters and 8 spaces make it 25. The text with its quotes has 5
    // and 20 spaces make that 25, so the line is 25 + 3 + 25 = 53 long.
    const std::string expected = "Token::Identifier" + Spaces(8) + " | " + "\"abc\"" + Spaces(20);
    EXPECT_EQ(token.LogStr(), expected);
    EXPECT_EQ(token.LogStr().size(), 53u);
}

TEST(TokenTests, TextIsTakenFromTheSpanOnly) {
    const Source source("xy \"hello\" 42z");
    // The opening quote is at index 3, so the text starts at 4; neither quote belongs to the span.
    // The z after 42 must stay out of the number in the same way.
    const Token literal = source.Make(4, 5, Token::StringLiteral);
    EXPECT_STREQ(literal.contents, "hello");
    const Token number = source.Make(11, 2, Token::NumLiteral);
    EXPECT_STREQ(number.contents, "42");
    EXPECT_EQ(number.LogStr(), "Token::NumLiteral" + Spaces(8) + " | \"42\"" + Spaces(21));
}

// Without text the column shows the bare word EMPTY. The missing quotes tell it apart from a
// literal that contains that word.
TEST(TokenTests, OpenParenHasNoTextAndPrintsEmpty) {
    const Source source("(");
    const Token token = source.Make(0, 1, Token::OpenParen);
    EXPECT_EQ(token.contents, nullptr);
    EXPECT_EQ(token.LogStr(), "Token::OpenParen" + Spaces(9) + " | " + "EMPTY" + Spaces(20));
}

TEST(TokenTests, OnlyUserDefinedTypesCarryText) {
    const Source source("abcdef");
    for (const TypeRow& row : typeTable) {
        // The span is the same for all rows, so the type alone decides whether bcd is stored.
        const Token token = source.Make(1, 3, row.type);
        if (row.tokenClass == TokenClass::UserDefined) {
            EXPECT_STREQ(token.contents, "bcd") << row.name;
        } else {
            EXPECT_EQ(token.contents, nullptr) << row.name;
            // The subtraction is unsigned, so a type name must not exceed 25 characters. The
            // longest in the table, Token::CloseCrocodile, has 21 and gets 4 spaces.
            EXPECT_EQ(token.LogStr(),
                      std::string(row.name) + Spaces(25 - std::strlen(row.name)) + " | EMPTY" + Spaces(20));
        }
    }
}

TEST(TokenTests, EmptyLiteralShowsTwoQuotes) {
    const Source source("\"\"");
    // Index 1 with length 0 lies between the two quotes. An empty text is still a stored string,
    // so contents is not null and the log shows a pair of quotes instead of EMPTY.
    const Token token = source.Make(1, 0, Token::StringLiteral);
    ASSERT_NE(token.contents, nullptr);
    EXPECT_STREQ(token.contents, "");
    EXPECT_EQ(token.length, 0u);
    EXPECT_EQ(token.LogStr(), "Token::StringLiteral" + Spaces(5) + " | \"\"" + Spaces(23));
}

TEST(TokenTests, LongTextIsNeverCut) {
    const std::string word = "abcdefghijklmnopqrstuvwxyz";
    const Source source(word);
    // 26 letters and two quotes need 28 characters, more than the column of 25, so the line grows
    // and gets no padding.
    const Token token = source.Make(0, static_cast<unsigned short>(word.size()), Token::Identifier);
    EXPECT_EQ(token.LogStr(), "Token::Identifier" + Spaces(8) + " | \"" + word + "\"");

    // 23 characters fill the column exactly.
    const Token exact = source.Make(0, 23, Token::Identifier);
    EXPECT_EQ(exact.LogStr(), "Token::Identifier" + Spaces(8) + " | \"" + word.substr(0, 23) + "\"");
}

TEST(TokenTests, MovedFromTokenPrintsEmptyAndKeepsItsSpan) {
    const Source source("  name");
    Token original = source.Make(2, 4, Token::Identifier);
    // The pointer is saved before the move, because afterwards original no longer holds it.
    const char* text = original.contents;
    const Token moved(std::move(original));
    // The same address proves that the text was handed over, which equal characters alone would
    // not.
    EXPECT_EQ(moved.contents, text) << "the move takes over the text";
    EXPECT_STREQ(moved.contents, "name");
    // The source must give up the pointer; otherwise two tokens would own one buffer. Type, index
    // and length are plain values and stay readable.
    EXPECT_EQ(original.contents, nullptr);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(original.type, Token::Identifier);
    EXPECT_EQ(original.index, 2u);
    EXPECT_EQ(original.length, 4u);
    EXPECT_EQ(original.LogStr(), "Token::Identifier" + Spaces(8) + " | EMPTY" + Spaces(20));
    // A vector that grows moves its elements only if the move cannot throw; otherwise it copies
    // copyable ones.
    static_assert(std::is_nothrow_move_constructible_v<Token>);
}

TEST(TokenTests, CopyOwnsItsText) {
    const Source source("copy me");
    // Both tokens live on the heap so that the test can end the life of one while the other is
    // still in use.
    auto original = std::make_unique<Token>(source.Make(0, 4, Token::Identifier));
    auto copy = std::make_unique<Token>(*original);
    EXPECT_NE(copy->contents, original->contents);
    EXPECT_STREQ(copy->contents, "copy");
    EXPECT_EQ(copy->type, Token::Identifier);
    EXPECT_EQ(copy->index, 0u);
    EXPECT_EQ(copy->length, 4u);

    // If the copy shared the buffer, the next read would touch freed memory.
    original.reset();
    EXPECT_STREQ(copy->contents, "copy");
    // Repeats the check one step further, with a copy as the source of the next copy.
    auto second = std::make_unique<Token>(*copy);
    copy.reset();
    EXPECT_STREQ(second->contents, "copy");

    // Copying a token without text must keep contents null. Index 4 is really a space, but the
    // type given to Make decides, not the byte.
    const Token symbol = source.Make(4, 1, Token::Comma);
    const Token symbolCopy(symbol);
    EXPECT_EQ(symbolCopy.contents, nullptr);
}

// 0xFFFF includes the UserDefined bit 0x800, so this type keeps its text, and the copy must follow
// the same rule.
TEST(TokenTests, UndefinedCarriesAndCopiesItsText) {
    const Source source("??x");
    const Token token = source.Make(0, 3, Token::UNDEFINED);
    ASSERT_NE(token.contents, nullptr);
    EXPECT_STREQ(token.contents, "??x");
    const Token copy(token);
    ASSERT_NE(copy.contents, nullptr);
    EXPECT_NE(copy.contents, token.contents);
    EXPECT_STREQ(copy.contents, "??x");
    EXPECT_EQ(copy.LogStr(), "Token::UNDEFINED" + Spaces(9) + " | \"??x\"" + Spaces(20));
}

// Type 0 has no class bit, so no text is stored although the span covers three characters.
TEST(TokenTests, UnknownTypeValuePrintsUnknown) {
    const Source source("abc");
    const Token token = source.Make(0, 3, static_cast<Token::TokenType>(0));
    EXPECT_EQ(token.contents, nullptr);
    EXPECT_EQ(token.LogStr(), "UNKNOWN" + Spaces(18) + " | EMPTY" + Spaces(20));
}

TEST(TokenTests, NulInsideTheSpanEndsTheTextButNotTheLength) {
    // The explicit size of 5 is needed, because a string built from the bare literal would end at
    // the NUL.
    const Source source(std::string("ab\0cd", 5));
    const Token token = source.Make(0, 5, Token::StringLiteral);
    EXPECT_EQ(token.length, 5u);
    ASSERT_NE(token.contents, nullptr);
    // Six bytes are compared: the five of the span and the terminator after them.
    EXPECT_EQ(std::memcmp(token.contents, "ab\0cd\0", 6), 0) << "the whole span and a terminator";
    EXPECT_STREQ(token.contents, "ab");
    // The log reads contents as a C string, so it stops at the NUL and pads ab with its quotes, 4
    // characters, by 21.
    EXPECT_EQ(token.LogStr(), "Token::StringLiteral" + Spaces(5) + " | \"ab\"" + Spaces(21));

    const Token copy(token);
    EXPECT_EQ(copy.length, 5u);
    EXPECT_STREQ(copy.contents, "ab");
    EXPECT_EQ(copy.LogStr(), token.LogStr());
}

// A copy holds the whole span and its terminator, so that reading `length` bytes of it stays inside
// it (AddressSanitizer reports a copy cut at the first NUL) and shows the original's bytes.
TEST(TokenTests, CopyOfATextHoldingNulsEqualsItsOriginal) {
    using namespace std::string_literals;
    // The s suffix keeps embedded NULs. The cases put them first, last, in between and alone,
    // where a copy made by searching for the first NUL would go wrong.
    for (const std::string& text :
         {"\0"s, "\0\0\0"s, "\0abc"s, "ab\0cd"s, "abc\0"s, "a\0b\0c"s, std::string(300, '\0')}) {
        // The bracket after the text means that the source itself has no terminator there, so the
        // one checked below has to come from the token.
        const Source source("<" + text + ">");
        const auto length = static_cast<unsigned short>(text.size());
        const Token original = source.Make(1, length, Token::StringLiteral);
        const Token copy(original);
        const Token copyOfCopy(copy);
        for (const Token* token : {&copy, &copyOfCopy}) {
            ASSERT_NE(token->contents, nullptr);
            EXPECT_NE(token->contents, original.contents);
            EXPECT_EQ(token->length, text.size());
            // Building the string with an explicit length compares the bytes after a NUL too,
            // which the C-string comparison below does not reach.
            EXPECT_EQ(std::string(token->contents, token->length), text) << "length " << text.size();
            EXPECT_EQ(token->contents[token->length], '\0');
            EXPECT_STREQ(token->contents, original.contents);
        }
    }
}

TEST(TokenTests, GrowingVectorMovesTokensInsteadOfCopyingThem) {
    const Source source("word");
    std::vector<Token> tokens;
    tokens.emplace_back(source.context, 0u, 4, Token::Identifier);
    // The address of the first text is the witness: copying during a reallocation would put the
    // text in a new buffer while the old one still exists.
    const char* first = tokens.front().contents;
    for (int i = 0; i < 100; ++i) {
        tokens.emplace_back(source.context, 0u, 4, Token::Identifier);
    }
    EXPECT_EQ(tokens.front().contents, first);
    EXPECT_STREQ(tokens.front().contents, "word");
}

}  // namespace
