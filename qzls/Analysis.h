#pragma once

// What the server tells an editor about a document, all of it from the lexer's Scanner: the lexical
// errors and the folding ranges, as typed values in the session's column unit (the semantic tokens
// are in SemanticTokens.h).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lexer/Lexer.h"
#include "lexer/Scanner.h"
#include "qzls/Document.h"

namespace Vastrel::Qzls {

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
