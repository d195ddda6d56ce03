/*
 * Writes tokens and errors as aligned text or as JSON, appended straight to strings. Both token
 * writers borrow the OutputBuffer's string, append one whole token and call Collected(), which
 * drains the text once it reaches the threshold; the rest waits for a Flush() that the caller must
 * make. Token text is cut from source by index and length, so source must be the text the tokens
 * were made from. The error functions return their object as a string and take the position from
 * the caller.
 */
#include "tools/TokenDump.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <optional>

#include "diagnostics/Diagnostic.h"
#include "diagnostics/Hex.h"
#include "diagnostics/JsonString.h"
#include "diagnostics/TerminalText.h"

namespace Vastrel::Qzlex {

using Diagnostics::AppendEscaped;
using Diagnostics::AppendJsonString;
using Diagnostics::PositionCursor;
using Diagnostics::SourcePosition;
using QZV::Lexer::LexerError;
using QZV::Lexer::Token;
using QZV::Lexer::TokenSpan;

namespace Internal {
namespace {

bool CarriesText(Token::TokenType type) { return Token::IsTypeClass<QZV::Lexer::TokenClass::UserDefined>(type); }

std::string_view TextOf(std::string_view source, const TokenSpan& token) {
    // substr throws when the start lies past the end, hence the clamp, and shortens an overlong
    // length itself. With a 5-byte source, index 3 and length 9 give the last 2 bytes; index 8
    // gives an empty view.
    return source.substr(std::min<std::size_t>(token.index, source.size()), token.length);
}

void AppendNumber(std::string& out, std::uint32_t value) {
    // Ten digits hold the largest value, 4294967295, so to_chars cannot run out of room.
    char digits[10];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), value);
    out.append(digits, result.ptr);
}

// `,"column":C,"index":I`, the fields that follow "line" in a token and in an error.
void AppendPlaceAfterLine(std::string& out, SourcePosition position, std::uint32_t index) {
    out += R"(,"column":)";
    AppendNumber(out, position.column);
    out += R"(,"index":)";
    AppendNumber(out, index);
}

std::size_t DigitCount(std::uint32_t value) {
    std::size_t count = 1;
    for (; value >= 10; value /= 10) {
        ++count;
    }
    return count;
}

// Something made once per token type, the first time the type is met, in a slot of the type's dense index.
template <typename Value>
class PerType {
public:
    using Make = Value (*)(Token::TokenType);

    explicit PerType(Make make) : make(make) {}

    const Value& Of(Token::TokenType type) {
        const std::size_t slot = QZV::Lexer::TypeLayout::IndexOf(type);
        if (slot >= values.size()) {
            // All such types share this one value, so the returned reference must be used before
            // the next call of Of.
            fallback = make(type);  // no type of the table; still printed by its name
            return fallback;
        }
        if (!values[slot]) {
            values[slot] = std::make_unique<Value>(make(type));
        }
        return *values[slot];
    }

private:
    Make make;
    std::array<std::unique_ptr<Value>, QZV::Lexer::TypeLayout::typeCount> values;
    Value fallback;
};

// The JSON object's start for a type: its name, its class and the key of the line.
std::string JsonPrefix(Token::TokenType type) {
    std::string prefix = R"({"type":)";
    AppendJsonString(prefix, QZV::Lexer::TokenTypeName(type));
    prefix += R"(,"class":)";
    AppendJsonString(prefix, QZV::Lexer::TokenClassName(type));
    // Ends at the colon, so the caller must append the line number next.
    prefix += R"(,"line":)";
    return prefix;
}

void AppendLowerHex(std::string& out, std::string_view bytes) {
    out += '"';
    for (const char c : bytes) {
        // char may be signed; the cast keeps a byte such as 0xE9 at 233 instead of a negative
        // number.
        Diagnostics::AppendHex(out, static_cast<unsigned char>(c), 2, Diagnostics::HexCase::Lower);
    }
    out += '"';
}

}  // namespace
}  // namespace Internal

// Collected() leaves less than 1 MiB pending, so a further piece of up to 1 MiB fits without
// moving the string.
OutputBuffer::OutputBuffer(Drain drain) : drain(std::move(drain)) { pending.reserve(2 * flushThreshold); }

void OutputBuffer::Flush() {
    if (!pending.empty()) {
        // The drain must use or copy the view during the call, as the text is cleared right after.
        drain(pending);
        pending.clear();
    }
}

void AppendJsonTextField(std::string& out, std::string_view key, std::string_view bytes, std::string_view separator) {
    using namespace Internal;
    AppendJsonString(out, key);
    out.append(separator);
    // On false the exact bytes follow under a second key: for key text, the lone byte 0xE9 adds
    // "text_hex":"e9".
    if (!AppendJsonString(out, bytes)) {
        out += ',';
        AppendJsonString(out, std::string(key) + "_hex");
        out.append(separator);
        AppendLowerHex(out, bytes);
    }
}

std::string JsonTextField(std::string_view key, std::string_view bytes, std::string_view separator) {
    std::string field;
    AppendJsonTextField(field, key, bytes, separator);
    return field;
}

void AppendTokenLines(OutputBuffer& out, std::string_view source, const std::vector<TokenSpan>& tokens) {
    using namespace Internal;
    // The padding needs the widest position before the first line is written, so the tokens are
    // placed twice, each time with a fresh cursor. Positions 9:12 and 120:3 give a width of 5.
    std::size_t width = 0;
    PositionCursor widths(source);
    for (const TokenSpan& token : tokens) {
        const SourcePosition position = widths.At(token.index);
        width = std::max(width, DigitCount(position.line) + 1 + DigitCount(position.column));
    }
    PositionCursor positions(source);
    for (const TokenSpan& token : tokens) {
        std::string& text = out.Text();
        const std::size_t lineStart = text.size();
        const SourcePosition position = positions.At(token.index);
        AppendNumber(text, position.line);
        text += ':';
        AppendNumber(text, position.column);
        // text may still hold earlier lines, so lineStart is subtracted to measure this position
        // alone. At width 5, 9:12 gets 5 - 4 + 2 = 3 spaces and 120:3 gets 2.
        text.append(width - (text.size() - lineStart) + 2, ' ');
        QZV::Lexer::AppendLogLine(text, token.type,
                                  CarriesText(token.type) ? std::optional(TextOf(source, token)) : std::nullopt,
                                  AppendEscaped);
        text += '\n';
        out.Collected();
    }
}

void AppendJsonTokens(OutputBuffer& out, std::string_view source, const std::vector<TokenSpan>& tokens) {
    using namespace Internal;
    PerType<std::string> prefixes(JsonPrefix);
    PositionCursor positions(source);
    out.Text() += '[';
    bool first = true;
    for (const TokenSpan& token : tokens) {
        std::string& text = out.Text();
        // The comma goes before each later token, so none trails the last one.
        text += first ? "\n      " : ",\n      ";
        first = false;
        const SourcePosition position = positions.At(token.index);
        text += prefixes.Of(token.type);
        AppendNumber(text, position.line);
        AppendPlaceAfterLine(text, position, token.index);
        text += R"(,"length":)";
        AppendNumber(text, token.length);
        if (CarriesText(token.type)) {
            text += ',';
            AppendJsonTextField(text, "text", TextOf(source, token));
        }
        text += '}';
        out.Collected();
    }
    // With no tokens nothing followed the opening bracket, and the array closes as [].
    out.Append(tokens.empty() ? "]" : "\n    ]");
}

std::string JsonLexerError(std::string_view source, const LexerError& error, SourcePosition position) {
    using namespace Internal;
    std::string object = R"({"kind":"lexical","reason":)";
    AppendJsonString(object, QZV::Lexer::LexerErrorReasonName(error.reason));
    object += R"(,"message":)";
    AppendJsonString(object, Diagnostics::DescribeLexerError(source, error));
    object += R"(,"line":)";
    AppendNumber(object, position.line);
    AppendPlaceAfterLine(object, position, error.index);
    object += ',';
    AppendJsonTextField(object, "info", error.info);
    object += '}';
    return object;
}

std::string JsonReadError(std::string_view reason, std::string_view message, std::string_view path) {
    std::string object = R"({"kind":"read","reason":)";
    AppendJsonString(object, reason);
    object += R"(,"message":)";
    AppendJsonString(object, message);
    object += ',';
    // A path need not be valid UTF-8; if it is not, path_hex keeps its bytes.
    AppendJsonTextField(object, "path", path);
    object += '}';
    return object;
}

}  // namespace Vastrel::Qzlex
