#pragma once

// Quick fixes for lexical errors: for each error, at most one edit that removes it and makes no
// other error where it was, found from the lexer's own tables and the error's bytes.

#include <string>
#include <vector>

#include "qzls/Analysis.h"
#include "qzls/Document.h"

namespace Vastrel::Qzls {

struct QuickFix {
    std::string title;
    bool preferred;
    LexicalDiagnostic fixes;  // the diagnostic published for the error
    TextRange range;          // what the edit replaces
    std::string newText;
};

// The fixes of the errors that intersect the bytes `span`, at most maxDiagnostics, in source order; an
// empty span stands for a cursor, which touches the errors it is inside or at either end of. An error
// without a fix is left out:
// - an unknown operator run is split into known operators, one space between them, in the fewest
//   parts, of those the one whose first part is longest;
// - a literal never closed gets a quote at the end of the line it opens on, unless that line ends
//   inside a comment opened in it, or the literal would then be too long;
// - a run of invalid bytes is removed, or replaced by a space where its neighbours would otherwise
//   join into a run that is an error;
// - a token too long and a source too large have no fix.
std::vector<QuickFix> CollectQuickFixes(const Document& document, ColumnUnit unit, ByteSpan span);

}  // namespace Vastrel::Qzls
