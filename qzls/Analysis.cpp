/*
 * Runs the lexer's Scanner over a document's text and turns what it yields into editor data:
 * errors become positioned diagnostics, comments and brace pairs become folding ranges.
 * CollectDiagnostics is a bounded collector on top of VisitDiagnostics, which does the scanning
 * and lets its visitor end the walk. Each walk starts a fresh scanner and cursor, so no state
 * passes between calls.
 */
#include "qzls/Analysis.h"

#include <algorithm>
#include <optional>

#include "diagnostics/Diagnostic.h"
#include "lexer/Scanner.h"
#include "qzls/LexemePositions.h"

namespace Vastrel::Qzls {

using Diagnostics::PositionCursor;
using QZV::Lexer::Lexeme;
using QZV::Lexer::Scanner;
using QZV::Lexer::Token;

void VisitDiagnostics(const Document& document, ColumnUnit unit, std::uint32_t from, const DiagnosticVisitor& visit) {
    const std::string_view text = document.Text();
    if (document.OutOfStep()) {
        return;  // the server's text is not the editor's: nothing in it can be placed or fixed
    }
    Scanner scanner(text);
    PositionCursor cursor = Internal::EditorCursor(document, unit);
    for (Lexeme lexeme = scanner.Next(); lexeme.kind != Lexeme::Kind::End; lexeme = scanner.Next()) {
        // The test is strict, so an error that ends exactly at `from` is kept: with `from` 10, one
        // ending at 10 is visited and one ending at 9 is skipped before any position or message is
        // worked out.
        if (lexeme.kind != Lexeme::Kind::Error || Internal::EndOf(lexeme) < from) {
            continue;
        }
        const QZV::Lexer::ByteRange covered = QZV::Lexer::OffendingRange(text, lexeme);
        LexicalDiagnostic diagnostic{Internal::EditorPosition(cursor, covered.begin),
                                     Internal::EditorPosition(cursor, covered.end), lexeme.reason,
                                     Diagnostics::DescribeLexerError(text, ToLexerError(text, lexeme))};
        if (!visit(lexeme, {covered.begin, covered.end}, std::move(diagnostic))) {
            return;
        }
    }
}

std::vector<LexicalDiagnostic> CollectDiagnostics(const Document& document, ColumnUnit unit, std::size_t limit) {
    std::vector<LexicalDiagnostic> diagnostics;
    // Needed because the visitor below appends before it compares with the limit, so a limit of 0
    // would still yield one entry.
    if (limit == 0) {
        return diagnostics;
    }
    if (document.OutOfStep()) {
        // The reason here is only a filler; the final `true` sets outOfStep, which the encoder
        // checks first.
        diagnostics.push_back(
            {{0, 0}, {0, 0}, QZV::Lexer::LexerError::InvalidCharacter, std::string(outOfStepMessage), true});
        return diagnostics;
    }
    VisitDiagnostics(document, unit, 0,
                     [&](const Lexeme& /*error*/, ByteSpan /*covered*/, LexicalDiagnostic diagnostic) {
                         diagnostics.push_back(std::move(diagnostic));
                         return diagnostics.size() < limit;
                     });
    return diagnostics;
}

std::vector<FoldingRange> CollectFoldingRanges(const Document& document) {
    std::vector<FoldingRange> ranges;
    // Used as a stack, so a closing brace pairs with the nearest open one. A closing brace without
    // a partner is ignored, and an opening brace never closed yields no range.
    std::vector<std::uint32_t> openBraces;  // their lines
    Scanner scanner(document.Text());
    PositionCursor cursor = Internal::EditorCursor(document, ColumnUnit::Utf8);
    for (Lexeme lexeme = scanner.Next(); lexeme.kind != Lexeme::Kind::End; lexeme = scanner.Next()) {
        if (lexeme.kind == Lexeme::Kind::Comment) {
            const std::uint32_t first = cursor.At(lexeme.index).line;
            // The end is exclusive, so the comment's last byte lies one before it.
            const std::uint32_t last = cursor.At(Internal::EndOf(lexeme) - 1).line;
            if (last > first) {
                ranges.push_back({first, last, true});
            }
        } else if (lexeme.kind == Lexeme::Kind::Token && lexeme.type == Token::OpenBrace) {
            openBraces.push_back(cursor.At(lexeme.index).line);
        } else if (lexeme.kind == Lexeme::Kind::Token && lexeme.type == Token::CloseBrace && !openBraces.empty()) {
            const std::uint32_t open = openBraces.back();
            openBraces.pop_back();
            const std::uint32_t close = cursor.At(lexeme.index).line;
            if (close > open) {
                // The closing brace's line stays in sight unless the range would then hold no line.
                ranges.push_back({open, close - 1 > open ? close - 1 : close, false});
            }
        }
    }
    // A pair is recorded when it closes, so inner pairs come before outer ones until this sort.
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const FoldingRange& a, const FoldingRange& b) { return a.startLine < b.startLine; });
    return ranges;
}

}  // namespace Vastrel::Qzls
