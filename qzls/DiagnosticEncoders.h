#pragma once

// Positions, ranges and lexical diagnostics as JSON: what every answer that places something writes,
// and the diagnostics as publishDiagnostics, the pulled reports and the code actions all carry them.

#include <span>

#include "common/JsonWriter.h"
#include "qzls/Analysis.h"
#include "qzls/Document.h"

namespace Vastrel::Qzls {

void Encode(Common::JsonWriter& out, const LinePosition& position);
void Encode(Common::JsonWriter& out, const TextRange& range);
// A diagnostic as the server publishes it, and as a code action names the one it fixes.
void Encode(Common::JsonWriter& out, const LexicalDiagnostic& diagnostic);
// The diagnostics array, as publishDiagnostics and every report carry it.
void EncodeDiagnostics(Common::JsonWriter& out, std::span<const LexicalDiagnostic> diagnostics);

}  // namespace Vastrel::Qzls
