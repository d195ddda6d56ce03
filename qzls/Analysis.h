#pragma once

// What the server tells an editor about a document, all of it from the lexer's Scanner: the lexical
// errors, the semantic tokens and the folding ranges, as typed values in the session's column unit.

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/SemanticClasses.h"
#include "lexer/Lexer.h"
#include "lexer/Scanner.h"
#include "qzls/Document.h"

namespace Vastrel::Qzls {

// The semantic tokens' classes, which the playground shares.
using Common::SemanticType;
using Common::semanticTypeNames;
using Common::SemanticTypeOf;

inline constexpr std::size_t maxDiagnostics = 100;

struct LexicalDiagnostic {
    LinePosition start;
    LinePosition end;
    QZV::Lexer::LexerError::Reason reason;
    std::string message;  // as qzlex words it
    // The one diagnostic of a document whose text is out of step with the editor's: no lexical error,
    // whatever `reason` says.
    bool outOfStep = false;
};

inline constexpr std::string_view outOfStepMessage =
    "qzls's copy of this document is out of step with the editor's text, after a change it could not apply; "
    "close the document and reopen it to mend that";

// The document's lexical errors in source order, at most `limit`. Each covers the bytes that
// QZV::Lexer::OffendingRange gives: its offending text, and for a literal that is never closed, from its
// quote to the end of that line. For a document out of step,
// only one at its start that says so: its errors are those of a text that the editor does not show.
std::vector<LexicalDiagnostic> CollectDiagnostics(const Document& document, ColumnUnit unit,
                                                  std::size_t limit = maxDiagnostics);

// Takes an error lexeme, the bytes that its diagnostic covers and the diagnostic published for it; false
// stops the walk.
using DiagnosticVisitor =
    std::function<bool(const QZV::Lexer::Lexeme& error, ByteSpan covered, LexicalDiagnostic diagnostic)>;

// Hands the document's lexical errors that end at or after the byte `from` to `visit` in source order,
// each with its diagnostic, until it returns false. The errors before are not described at all.
void VisitDiagnostics(const Document& document, ColumnUnit unit, std::uint32_t from, const DiagnosticVisitor& visit);

struct SemanticToken {
    LinePosition start;
    std::uint32_t length;  // in the column unit, within its line
    SemanticType type;
};

// Every byte of a document, whatever its size.
inline constexpr ByteSpan wholeDocument = {0, std::numeric_limits<std::uint32_t>::max()};

// Takes the semantic tokens a batch at a time; the batch is valid only during the call.
using SemanticTokenSink = std::function<void(std::span<const SemanticToken> batch)>;

// Hands the document's semantic tokens to `take` in source order, a few hundred at a time (so that
// they never go further than the cache), for the tokens that intersect the bytes [span.begin,
// span.end); an empty span takes the tokens that hold its position. A token over several lines is one
// token a line; line breaks belong to none.
void CollectSemanticTokens(const Document& document, ColumnUnit unit, ByteSpan span, const SemanticTokenSink& take);

// The five numbers of a token in the data array: its start relative to the start of the token before
// it, its length, its type and no modifiers.
inline std::array<std::uint32_t, 5> RelativeTokenData(LinePosition previous, const SemanticToken& token) {
    const std::uint32_t deltaLine = token.start.line - previous.line;
    const std::uint32_t deltaStart =
        deltaLine == 0 ? token.start.character - previous.character : token.start.character;
    return {deltaLine, deltaStart, token.length, static_cast<std::uint32_t>(token.type), 0};
}

// The data array of the whole document's semantic tokens.
std::vector<std::uint32_t> SemanticTokenData(const Document& document, ColumnUnit unit);

struct FoldingRange {
    std::uint32_t startLine;
    std::uint32_t endLine;
    bool comment;  // a comment over several lines; otherwise a pair of braces
};

// A range for each pair of braces on different lines, ending on the line before the closing brace
// (or on its line when that is the line after the opening one), and for each comment over several
// lines; ordered by their first lines.
std::vector<FoldingRange> CollectFoldingRanges(const Document& document);

}  // namespace Vastrel::Qzls
