#include "tools/TokenDump.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <memory>

#include "diagnostics/Diagnostic.h"
#include "diagnostics/Hex.h"
#include "diagnostics/TerminalText.h"

namespace Vastrel::Qzlex {

using Diagnostics::AppendEscaped;
using Diagnostics::PositionCursor;
using Diagnostics::SourcePosition;
using QZV::Lexer::LexerError;
using QZV::Lexer::Token;
using QZV::Lexer::TokenSpan;

namespace Internal {
namespace {

bool CarriesText(Token::TokenType type) { return Token::IsTypeClass<QZV::Lexer::TokenClass::UserDefined>(type); }

std::string_view TextOf(std::string_view source, const TokenSpan& token) {
    return source.substr(std::min<std::size_t>(token.index, source.size()), token.length);
}

void AppendNumber(std::string& out, std::uint32_t value) {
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

void TrimTrailingSpaces(std::string& text) {
    const std::size_t end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos ? 0 : end + 1);
}

// What a token's LogStr() prints, escaped and trimmed as the dump shows it, split around the token's text:
// a type without text prints the same for every token, so `before` is all of it.
struct LogForm {
    std::string before;
    std::string after;
};

LogForm MakeLogForm(Token::TokenType type) {
    const std::string sampleText = "x";
    const Token sample(QZV::Lexer::LexerContext(sampleText), 0, 1, type);
    std::string shown;
    AppendEscaped(shown, sample.LogStr());
    TrimTrailingSpaces(shown);
    if (!CarriesText(type)) {
        return {shown, ""};
    }
    const std::size_t text = shown.rfind("\"x\"");
    return {shown.substr(0, text + 1), shown.substr(text + 2)};
}

// Something made once per token type, the first time the type is met. A type is its class bit (one of five,
// from bit 9 up) plus a small offset, which makes a dense slot number.
template <typename Value>
class PerType {
public:
    using Make = Value (*)(Token::TokenType);

    explicit PerType(Make make) : make(make) {}

    const Value& Of(Token::TokenType type) {
        const auto value = static_cast<std::uint32_t>(type);
        const auto classBit = static_cast<std::size_t>(std::countr_zero(value >> 9));
        const std::size_t slot = classBit * slotsPerClass + (value & (slotsPerClass - 1));
        if (slot >= values.size() || (value & 0x1FFu) >= slotsPerClass) {
            fallback = make(type);  // no type of the table; still printed as LogStr() prints it
            return fallback;
        }
        if (!values[slot]) {
            values[slot] = std::make_unique<Value>(make(type));
        }
        return *values[slot];
    }

private:
    static constexpr std::size_t slotsPerClass = 32;

    Make make;
    std::array<std::unique_ptr<Value>, 5 * slotsPerClass> values;
    Value fallback;
};

// A token's text as LogStr() shows it: the owned copy is read as a zero-terminated string.
std::string_view LoggedText(std::string_view text) { return text.substr(0, text.find('\0')); }

// The JSON object's start for a type: its name, its class and the key of the line.
std::string JsonPrefix(Token::TokenType type) {
    std::string prefix = R"({"type":)";
    AppendJsonString(prefix, QZV::Lexer::TokenTypeName(type));
    prefix += R"(,"class":)";
    AppendJsonString(prefix, QZV::Lexer::TokenClassName(type));
    prefix += R"(,"line":)";
    return prefix;
}

void AppendEscapedJsonControl(std::string& out, unsigned char byte) {
    switch (byte) {
        case '\b': out += "\\b"; return;
        case '\t': out += "\\t"; return;
        case '\n': out += "\\n"; return;
        case '\f': out += "\\f"; return;
        case '\r': out += "\\r"; return;
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        default:
            out += "\\u00";
            Diagnostics::AppendHex(out, byte, 2, Diagnostics::HexCase::Lower);
            return;
    }
}

// The bytes of a well-formed UTF-8 sequence at `at`, or, as a negative number, those of the longest start
// of one there (at least 1): the part that one U+FFFD replaces.
std::ptrdiff_t Utf8SequenceAt(std::string_view bytes, std::size_t at) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    std::size_t continuations = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuations = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuations = 2;
        low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong form
        high = lead == 0xED ? 0x9F : 0xBF;  // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        continuations = 3;
        low = lead == 0xF0 ? 0x90 : 0x80;   // no overlong form
        high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
    } else {
        return -1;
    }
    std::size_t length = 1;
    for (; length <= continuations && at + length < bytes.size(); ++length) {
        const auto byte = static_cast<unsigned char>(bytes[at + length]);
        if (byte < (length == 1 ? low : 0x80) || byte > (length == 1 ? high : 0xBF)) {
            break;
        }
    }
    const auto signedLength = static_cast<std::ptrdiff_t>(length);
    return length == continuations + 1 ? signedLength : -signedLength;
}

// Appends the JSON string and tells whether the bytes were valid UTF-8.
bool AppendJsonStringChecked(std::string& out, std::string_view bytes) {
    constexpr std::string_view replacement = "\xEF\xBF\xBD";
    bool valid = true;
    out += '"';
    std::size_t at = 0;
    while (at < bytes.size()) {
        // Runs of plain ASCII, by far the most of any source, are copied whole.
        std::size_t plainEnd = at;
        while (plainEnd < bytes.size()) {
            const auto byte = static_cast<unsigned char>(bytes[plainEnd]);
            if (byte < 0x20 || byte == '"' || byte == '\\' || byte >= 0x80) {
                break;
            }
            ++plainEnd;
        }
        out.append(bytes.substr(at, plainEnd - at));
        at = plainEnd;
        if (at == bytes.size()) {
            break;
        }
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte < 0x80) {
            AppendEscapedJsonControl(out, byte);
            ++at;
            continue;
        }
        const std::ptrdiff_t sequence = Utf8SequenceAt(bytes, at);
        if (sequence > 0) {
            out.append(bytes.substr(at, static_cast<std::size_t>(sequence)));
            at += static_cast<std::size_t>(sequence);
        } else {
            out.append(replacement);
            at += static_cast<std::size_t>(-sequence);
            valid = false;
        }
    }
    out += '"';
    return valid;
}

void AppendLowerHex(std::string& out, std::string_view bytes) {
    out += '"';
    for (const char c : bytes) {
        Diagnostics::AppendHex(out, static_cast<unsigned char>(c), 2, Diagnostics::HexCase::Lower);
    }
    out += '"';
}

}  // namespace
}  // namespace Internal

OutputBuffer::OutputBuffer(Drain drain) : drain(std::move(drain)) { pending.reserve(2 * flushThreshold); }

void OutputBuffer::Flush() {
    if (!pending.empty()) {
        drain(pending);
        pending.clear();
    }
}

void AppendJsonString(std::string& out, std::string_view bytes) { Internal::AppendJsonStringChecked(out, bytes); }

void AppendJsonTextField(std::string& out, std::string_view key, std::string_view bytes, std::string_view separator) {
    using namespace Internal;
    AppendJsonStringChecked(out, key);
    out.append(separator);
    if (!AppendJsonStringChecked(out, bytes)) {
        out += ',';
        AppendJsonStringChecked(out, std::string(key) + "_hex");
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
    std::size_t width = 0;
    PositionCursor widths(source);
    for (const TokenSpan& token : tokens) {
        const SourcePosition position = widths.At(token.index);
        width = std::max(width, DigitCount(position.line) + 1 + DigitCount(position.column));
    }
    PerType<LogForm> forms(MakeLogForm);
    PositionCursor positions(source);
    for (const TokenSpan& token : tokens) {
        std::string& text = out.Text();
        const std::size_t lineStart = text.size();
        const SourcePosition position = positions.At(token.index);
        AppendNumber(text, position.line);
        text += ':';
        AppendNumber(text, position.column);
        text.append(width - (text.size() - lineStart) + 2, ' ');
        const LogForm& form = forms.Of(token.type);
        text += form.before;
        if (CarriesText(token.type)) {
            AppendEscaped(text, LoggedText(TextOf(source, token)));
            text += form.after;
        }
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
    AppendJsonTextField(object, "path", path);
    object += '}';
    return object;
}

}  // namespace Vastrel::Qzlex
