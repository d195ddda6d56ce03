#pragma once

// Questions about the names of a document, answered from the lexer's Scanner alone: the token at a
// position, completion, the occurrences of a name, the check of a new name and selection ranges. The
// language has no scopes, so a name is its text: its occurrences are the identifier tokens of the
// document with that text, and comments and literals never hold one.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lexer/Scanner.h"
#include "qzls/Document.h"

namespace Vastrel::Qzls {

// The identifier or keyword token whose bytes hold `index` or end at it (a cursor just after a word is
// on it); a word wins over a symbol or operator that `index` also touches.
std::optional<QZV::Lexer::Lexeme> NameTokenAt(std::string_view text, std::uint32_t index);

struct CompletionItem {
    std::string_view label;  // into the document's text or the keyword table
    bool keyword;
};

struct Completion {
    std::vector<CompletionItem> items;
    TextRange replaced;  // the letters from the start of the run that ends at the cursor to the cursor
};

// Every keyword and every distinct identifier of the document, except the word under the cursor
// when its text occurs nowhere else; nothing inside a comment or a literal. Items are left out once
// their answer would pass maxAnswerSize.
Completion CollectCompletion(const Document& document, ColumnUnit unit, std::uint32_t index);

// The tokens of the same type and text as the name token at `index`, as ranges; none when there is
// no such token, or when it is a keyword and `keywordsToo` is false. At most `limit` of them.
std::vector<TextRange> CollectOccurrences(const Document& document, ColumnUnit unit, std::uint32_t index,
                                          bool keywordsToo, std::size_t limit);

struct NamedRange {
    TextRange range;
    std::string_view text;
};

// The identifier at `index` and its range; nothing on a keyword or elsewhere.
std::optional<NamedRange> IdentifierAt(const Document& document, ColumnUnit unit, std::uint32_t index);

// What makes `name` unfit to replace an identifier: it must lex as exactly one identifier. Nothing
// when it fits.
std::optional<std::string> ProblemWithNewName(std::string_view name);

// For each byte index, the ranges around it, innermost first: the token that holds it (an empty range
// between tokens), the text inside each enclosing pair of brackets and the pair itself, and the whole
// document; each strictly larger than the one before. An enclosing bracket without its partner ends
// the chain at the document. About `rangeLimit` ranges in all (at least 2 a chain): a chain cut short
// keeps its innermost ranges and the document.
std::vector<std::vector<TextRange>> CollectSelectionChains(const Document& document, ColumnUnit unit,
                                                           std::span<const std::uint32_t> indexes,
                                                           std::size_t rangeLimit);

}  // namespace Vastrel::Qzls
