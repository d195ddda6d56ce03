#pragma once

// Where the scanner's lexemes are in an editor's terms: the end of a lexeme, and a cursor over a
// document that counts lines and columns as the editor does.

#include <cstdint>

#include "diagnostics/SourcePositions.h"
#include "lexer/Scanner.h"
#include "qzls/Document.h"

namespace Vastrel::Qzls::Internal {

inline std::uint32_t EndOf(const QZV::Lexer::Lexeme& lexeme) { return lexeme.index + lexeme.length; }

// A cursor over the document that counts as the editor does.
inline Diagnostics::PositionCursor EditorCursor(const Document& document, ColumnUnit unit) {
    return Diagnostics::PositionCursor(document.Text(), Diagnostics::EditorRules(unit));
}

inline LinePosition EditorPosition(Diagnostics::PositionCursor& cursor, std::uint32_t index) {
    const Diagnostics::SourcePosition position = cursor.At(index);
    return {position.line, position.column};
}

}  // namespace Vastrel::Qzls::Internal
