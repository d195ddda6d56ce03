/*
 * Writes positions, ranges and diagnostics as JSON into the caller's writer, each larger value
 * built from the smaller encoders. Each call emits one complete value, so a caller inside an
 * object must write the key first.
 */
#include "qzls/DiagnosticEncoders.h"

#include "lexer/Lexer.h"

namespace Vastrel::Qzls {

void Encode(Common::JsonWriter& out, const LinePosition& position) {
    out.BeginObject().Key("line").Number(position.line).Key("character").Number(position.character).EndObject();
}

void Encode(Common::JsonWriter& out, const TextRange& range) {
    out.BeginObject().Key("start");
    Encode(out, range.start);
    out.Key("end");
    Encode(out, range.end);
    out.EndObject();
}

void Encode(Common::JsonWriter& out, const LexicalDiagnostic& diagnostic) {
    out.BeginObject().Key("range");
    Encode(out, TextRange{diagnostic.start, diagnostic.end});
    out.Key("severity").Number(1).Key("source").String("qzls");
    // The flag outranks the reason, which means nothing for an out-of-step document.
    out.Key("code").String(diagnostic.outOfStep ? "OutOfStep" : QZV::Lexer::LexerErrorReasonName(diagnostic.reason));
    out.Key("message").String(diagnostic.message).EndObject();
}

// An empty span still writes an array, `[]`.
void EncodeDiagnostics(Common::JsonWriter& out, std::span<const LexicalDiagnostic> diagnostics) {
    out.BeginArray();
    for (const LexicalDiagnostic& diagnostic : diagnostics) {
        Encode(out, diagnostic);
    }
    out.EndArray();
}

}  // namespace Vastrel::Qzls
