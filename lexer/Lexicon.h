#pragma once

// The language's lexical facts, for callers that reason about text beside scanning it (an editor's
// quick fixes and completion, a reader that refuses what the lexer would): what kind each byte is, the
// spellings of the keywords, operators and symbols with their token types, and the limits on a token
// and on a source (maxTokenLength and maxSourceLength, from Limits.h). Every answer comes from the scanning core's own
// tables, so it is the lexer's answer.

#include <optional>
#include <string_view>

#include "lexer/Limits.h"
#include "lexer/Token.h"
#include "lexer/core/ByteKinds.h"
#include "lexer/core/SpellingTables.h"

namespace Vastrel::QZV::Lexer {

// What a byte is outside comments and string literals: Invalid, Whitespace, Digit, Letter, Operator,
// Symbol, CommentMark ('#') or Quote ('"'). A run of Letter bytes is a word, of Digit bytes a number,
// of Operator bytes an operator when its whole spelling is one; a Symbol byte is a token by itself.
using Internal::ByteKind;

constexpr ByteKind ByteKindOf(char byte) { return Internal::KindOf(byte); }

// Each keyword's, operator's and symbol's spelling with its token type, in the order of the token set
// (lexer/TokenTable.h), as {spelling, type} pairs; a symbol's spelling is its one byte. "=" is an
// operator spelling, as the lexer looks a run of operator bytes up whole, though its type is a symbol.
inline constexpr const auto& keywordSpellings = Internal::keywordEntries;
inline constexpr const auto& operatorSpellings = Internal::operatorEntries;
inline constexpr const auto& symbolSpellings = Internal::symbolEntries;

// The keyword that `word` spells, if it spells one.
constexpr std::optional<Token::TokenType> KeywordType(std::string_view word) { return Internal::keywords.Find(word); }

// The operator that the whole run `run` spells, if it spells one: a longer run that is no operator is
// an error, however it would split.
constexpr std::optional<Token::TokenType> OperatorType(std::string_view run) { return Internal::operatorMap.Find(run); }

}  // namespace Vastrel::QZV::Lexer
