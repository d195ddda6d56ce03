// The token at a position, completion, occurrences, the new-name check and selection ranges, all over
// the Scanner's lexemes.

#include "qzls/Navigation.h"

#include <algorithm>
#include <map>

#include "diagnostics/Diagnostic.h"
#include "lexer/Lexicon.h"
#include "qzls/LexemePositions.h"

namespace Vastrel::Qzls {

using Diagnostics::PositionCursor;
using QZV::Lexer::ByteKind;
using QZV::Lexer::ByteKindOf;
using QZV::Lexer::Lexeme;
using QZV::Lexer::Scanner;
using QZV::Lexer::Token;

namespace Internal {
namespace {

std::string_view TextOf(std::string_view text, const Lexeme& lexeme) {
    return text.substr(lexeme.index, lexeme.length);
}

bool IsLetter(char c) { return ByteKindOf(c) == ByteKind::Letter; }

bool IsKeyword(Token::TokenType type) { return Token::IsTypeClass<QZV::Lexer::TokenClass::Keyword>(type); }

bool IsName(const Lexeme& lexeme) {
    return lexeme.kind == Lexeme::Kind::Token && (lexeme.type == Token::Identifier || IsKeyword(lexeme.type));
}

// A comment or a literal, closed or not (an unterminated or too long literal is an error lexeme that
// starts at its quote).
bool IsCommentOrLiteral(std::string_view text, const Lexeme& lexeme) {
    return lexeme.kind == Lexeme::Kind::Comment || (lexeme.kind != Lexeme::Kind::End && lexeme.length != 0 &&
                                                    QZV::Lexer::RunTypeOf(text[lexeme.index]) == Token::StringLiteral);
}

// Whether the lexeme runs to the end of the text without being closed, so that a cursor at the very
// end is still inside it: a comment whose one '#' opened it, or a literal that no quote closes.
bool OpenAtTheEnd(std::string_view text, const Lexeme& lexeme) {
    if (EndOf(lexeme) != text.size()) {
        return false;
    }
    if (lexeme.kind == Lexeme::Kind::Comment) {
        return lexeme.length == 1 || ByteKindOf(text[EndOf(lexeme) - 1]) != ByteKind::CommentMark;
    }
    return lexeme.kind == Lexeme::Kind::Error && lexeme.reason == QZV::Lexer::LexerError::UnterminatedStringLiteral;
}

bool InsideCommentOrLiteral(std::string_view text, const Lexeme& lexeme, std::uint32_t index) {
    return IsCommentOrLiteral(text, lexeme) && lexeme.index < index &&
           (index < EndOf(lexeme) || (index == EndOf(lexeme) && OpenAtTheEnd(text, lexeme)));
}

TextRange EditorRange(PositionCursor& cursor, std::uint32_t begin, std::uint32_t end) {
    const LinePosition start = EditorPosition(cursor, begin);
    return {start, EditorPosition(cursor, end)};
}

std::uint32_t LetterRunStart(std::string_view text, std::uint32_t index) {
    while (index > 0 && IsLetter(text[index - 1])) {
        --index;
    }
    return index;
}

// What an item of a completion answer costs at most, beside its label written twice.
constexpr std::size_t completionItemOverhead = 160;

// The brackets of a document, each paired with its partner where it has one: what selection ranges
// climb through.
class BracketTree {
public:
    explicit BracketTree(std::string_view text) {
        std::vector<std::size_t> open;  // positions in `brackets`
        Scanner scanner(text);
        for (Lexeme lexeme = scanner.Next(); lexeme.kind != Lexeme::Kind::End; lexeme = scanner.Next()) {
            const std::optional<Shape> shape = ShapeOf(lexeme);
            if (!shape) {
                continue;
            }
            const std::size_t at = brackets.size();
            brackets.push_back({lexeme.index, *shape, none, open.empty() ? none : open.back(), none});
            if (shape->opens) {
                open.push_back(at);
            } else if (!open.empty() && brackets[open.back()].shape.pair == shape->pair) {
                brackets[open.back()].partner = at;
                brackets[at].partner = open.back();
                open.pop_back();
            }
            // A closing bracket of the wrong kind pairs with nothing and leaves the open ones as they are.
            brackets[at].innermostOpenAfter = open.empty() ? none : open.back();
        }
    }

    // The spans around [begin, end), innermost first: inside each enclosing pair and the pair itself,
    // stopping at an enclosing bracket that has no partner. An open bracket at `begin` counts as
    // enclosing.
    template <class Take>
    void ForEachEnclosingSpan(std::uint32_t begin, Take take) const {
        const auto after =
            std::lower_bound(brackets.begin(), brackets.end(), begin,
                             [](const Bracket& bracket, std::uint32_t at) { return bracket.index < at; });
        std::size_t open = none;
        if (after != brackets.end() && after->index == begin && after->shape.opens) {
            open = static_cast<std::size_t>(after - brackets.begin());
        } else if (after != brackets.begin()) {
            open = std::prev(after)->innermostOpenAfter;
        }
        for (; open != none; open = brackets[open].enclosingOpen) {
            const Bracket& opening = brackets[open];
            if (opening.partner == none) {
                return;
            }
            const std::uint32_t close = brackets[opening.partner].index;
            take(opening.index + 1, close);
            take(opening.index, close + 1);
        }
    }

private:
    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    struct Shape {
        int pair;  // the same for the two brackets of a kind
        bool opens;
    };

    struct Bracket {
        std::uint32_t index;
        Shape shape;
        std::size_t partner;
        std::size_t enclosingOpen;       // the innermost open bracket before this one, still unclosed
        std::size_t innermostOpenAfter;  // the innermost unclosed open bracket just after this one
    };

    static std::optional<Shape> ShapeOf(const Lexeme& lexeme) {
        if (lexeme.kind != Lexeme::Kind::Token) {
            return std::nullopt;
        }
        switch (lexeme.type) {
            case Token::OpenParen: return Shape{0, true};
            case Token::CloseParen: return Shape{0, false};
            case Token::OpenBracket: return Shape{1, true};
            case Token::CloseBracket: return Shape{1, false};
            case Token::OpenBrace: return Shape{2, true};
            case Token::CloseBrace: return Shape{2, false};
            default: return std::nullopt;  // `<` and `>` also compare, so they pair nothing
        }
    }

    std::vector<Bracket> brackets;
};

// The lexeme that holds `index` for a selection: the name token at it, else any lexeme whose bytes
// hold it, else one that ends at it.
std::optional<Lexeme> LexemeHolding(std::string_view text, std::uint32_t index) {
    if (std::optional<Lexeme> name = NameTokenAt(text, index)) {
        return name;
    }
    std::optional<Lexeme> endingHere;
    Scanner scanner(text);
    for (Lexeme lexeme = scanner.Next(); lexeme.kind != Lexeme::Kind::End && lexeme.index <= index;
         lexeme = scanner.Next()) {
        if (index < EndOf(lexeme)) {
            return lexeme;
        }
        if (index == EndOf(lexeme)) {
            endingHere = lexeme;
        }
    }
    return endingHere;
}

// The chain of one position; see CollectSelectionChains.
std::vector<TextRange> SelectionChain(const Document& document, ColumnUnit unit, const BracketTree& brackets,
                                      std::uint32_t index, std::size_t limit) {
    const std::string_view text = document.Text();
    const std::optional<Lexeme> holding = LexemeHolding(text, index);
    const ByteSpan innermost = holding ? ByteSpan{holding->index, EndOf(*holding)} : ByteSpan{index, index};
    std::vector<ByteSpan> spans{innermost};
    const auto take = [&spans, limit](std::uint32_t begin, std::uint32_t end) {
        const ByteSpan& inner = spans.back();
        const bool holdsInner = begin <= inner.begin && inner.end <= end;
        if (holdsInner && end - begin > inner.end - inner.begin && spans.size() + 1 < limit) {
            spans.push_back({begin, end});
        }
    };
    brackets.ForEachEnclosingSpan(innermost.begin, take);
    const auto size = static_cast<std::uint32_t>(text.size());
    if (spans.back().end - spans.back().begin < size) {
        spans.push_back({0, size});
    }
    // The spans nest, so their starts go down and their ends up: one cursor walks each side in order.
    std::vector<TextRange> ranges(spans.size());
    PositionCursor starts = EditorCursor(document, unit);
    for (std::size_t i = spans.size(); i-- > 0;) {
        ranges[i].start = EditorPosition(starts, spans[i].begin);
    }
    PositionCursor ends = EditorCursor(document, unit);
    for (std::size_t i = 0; i < spans.size(); ++i) {
        ranges[i].end = EditorPosition(ends, spans[i].end);
    }
    return ranges;
}

}  // namespace
}  // namespace Internal

std::optional<Lexeme> NameTokenAt(std::string_view text, std::uint32_t index) {
    Scanner scanner(text);
    for (Lexeme lexeme = scanner.Next(); lexeme.kind != Lexeme::Kind::End && lexeme.index <= index;
         lexeme = scanner.Next()) {
        if (Internal::IsName(lexeme) && index <= Internal::EndOf(lexeme)) {
            return lexeme;
        }
    }
    return std::nullopt;
}

Completion CollectCompletion(const Document& document, ColumnUnit unit, std::uint32_t index) {
    const std::string_view text = document.Text();
    std::map<std::string_view, std::size_t> identifiers;  // text and how often it occurs
    std::optional<Lexeme> underCursor;
    bool inCommentOrLiteral = false;
    Scanner scanner(text);
    for (Lexeme lexeme = scanner.Next(); lexeme.kind != Lexeme::Kind::End; lexeme = scanner.Next()) {
        inCommentOrLiteral = inCommentOrLiteral || Internal::InsideCommentOrLiteral(text, lexeme, index);
        if (Internal::IsName(lexeme) && lexeme.index <= index && index <= Internal::EndOf(lexeme)) {
            underCursor = lexeme;
        }
        if (lexeme.kind == Lexeme::Kind::Token && lexeme.type == Token::Identifier) {
            ++identifiers[Internal::TextOf(text, lexeme)];
        }
    }
    const std::uint32_t runStart = Internal::LetterRunStart(text, index);
    PositionCursor cursor = Internal::EditorCursor(document, unit);
    Completion completion{{}, Internal::EditorRange(cursor, runStart, index)};
    if (inCommentOrLiteral) {
        return completion;
    }
    std::size_t size = 0;
    const auto add = [&](std::string_view label, bool keyword) {
        size += Internal::completionItemOverhead + 2 * label.size();
        if (size <= maxAnswerSize) {
            completion.items.push_back({label, keyword});
        }
    };
    for (const auto& [spelling, type] : QZV::Lexer::keywordSpellings) {
        add(spelling, true);
    }
    const std::optional<std::string_view> alone =
        underCursor && underCursor->type == Token::Identifier && identifiers[Internal::TextOf(text, *underCursor)] == 1
            ? std::optional<std::string_view>(Internal::TextOf(text, *underCursor))
            : std::nullopt;
    for (const auto& [name, count] : identifiers) {
        if (name != alone) {
            add(name, false);
        }
    }
    return completion;
}

std::vector<TextRange> CollectOccurrences(const Document& document, ColumnUnit unit, std::uint32_t index,
                                          bool keywordsToo, std::size_t limit) {
    const std::string_view text = document.Text();
    const std::optional<Lexeme> name = NameTokenAt(text, index);
    std::vector<TextRange> ranges;
    if (!name || (!keywordsToo && name->type != Token::Identifier)) {
        return ranges;
    }
    const std::string_view wanted = Internal::TextOf(text, *name);
    PositionCursor cursor = Internal::EditorCursor(document, unit);
    Scanner scanner(text);
    for (Lexeme lexeme = scanner.Next(); lexeme.kind != Lexeme::Kind::End && ranges.size() < limit;
         lexeme = scanner.Next()) {
        if (lexeme.kind == Lexeme::Kind::Token && lexeme.type == name->type &&
            Internal::TextOf(text, lexeme) == wanted) {
            ranges.push_back(Internal::EditorRange(cursor, lexeme.index, Internal::EndOf(lexeme)));
        }
    }
    return ranges;
}

std::optional<NamedRange> IdentifierAt(const Document& document, ColumnUnit unit, std::uint32_t index) {
    const std::optional<Lexeme> name = NameTokenAt(document.Text(), index);
    if (!name || name->type != Token::Identifier) {
        return std::nullopt;
    }
    PositionCursor cursor = Internal::EditorCursor(document, unit);
    return NamedRange{Internal::EditorRange(cursor, name->index, Internal::EndOf(*name)),
                      Internal::TextOf(document.Text(), *name)};
}

std::optional<std::string> ProblemWithNewName(std::string_view name) {
    if (name.empty()) {
        return "the new name is empty; a name is one or more ASCII letters";
    }
    Scanner scanner(name);
    const Lexeme first = scanner.Next();
    if (first.kind == Lexeme::Kind::Error) {
        return "the new name is not one identifier: " +
               Diagnostics::DescribeLexerError(name, QZV::Lexer::ToLexerError(name, first));
    }
    if (Internal::IsName(first) && first.length == name.size()) {
        if (Internal::IsKeyword(first.type)) {
            return "the new name '" + Diagnostics::ShownSafely(name) + "' is a keyword";
        }
        return std::nullopt;
    }
    const auto notLetter = std::find_if(name.begin(), name.end(), [](char c) { return !Internal::IsLetter(c); });
    return "the new name '" + Diagnostics::ShownSafely(name.substr(0, 64)) +
           "' is not one identifier: a name is ASCII letters only, and byte " +
           std::to_string(notLetter - name.begin()) + " is none";
}

std::vector<std::vector<TextRange>> CollectSelectionChains(const Document& document, ColumnUnit unit,
                                                           std::span<const std::uint32_t> indexes,
                                                           std::size_t rangeLimit) {
    const std::string_view text = document.Text();
    const Internal::BracketTree brackets(text);
    const std::size_t limit = std::max<std::size_t>(2, rangeLimit / std::max<std::size_t>(1, indexes.size()));
    std::vector<std::vector<TextRange>> chains;
    chains.reserve(indexes.size());
    for (const std::uint32_t index : indexes) {
        chains.push_back(Internal::SelectionChain(document, unit, brackets, index, limit));
    }
    return chains;
}

}  // namespace Vastrel::Qzls
