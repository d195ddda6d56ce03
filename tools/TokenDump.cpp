#include "tools/TokenDump.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "diagnostics/Diagnostic.h"
#include "diagnostics/Hex.h"
#include "diagnostics/TerminalText.h"
#include "diagnostics/Utf8.h"

namespace Vastrel::Qzlex {

using Diagnostics::AppendEscaped;
using Diagnostics::DescribeLexerError;
using Diagnostics::IsValidUtf8;
using Diagnostics::PositionOf;
using Diagnostics::SourcePosition;
using QZV::Lexer::LexerError;
using QZV::Lexer::Token;

namespace Internal {
namespace {

constexpr std::size_t flushThreshold = std::size_t{1} << 20;

std::string PositionText(SourcePosition position) {
    return std::to_string(position.line) + ':' + std::to_string(position.column);
}

void TrimTrailingSpaces(std::string& text) {
    const std::size_t end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos ? 0 : end + 1);
}

std::string Hex(std::string_view bytes) {
    std::string hex;
    hex.reserve(2 * bytes.size());
    for (const char c : bytes) {
        Diagnostics::AppendHex(hex, static_cast<unsigned char>(c), 2, Diagnostics::HexCase::Lower);
    }
    return hex;
}

bool CarriesText(Token::TokenType type) { return Token::IsTypeClass<QZV::Lexer::TokenClass::UserDefined>(type); }

std::string_view SpanOf(std::string_view source, const Token& token) {
    return source.substr(std::min<std::size_t>(token.index, source.size()), token.length);
}

}  // namespace
}  // namespace Internal

void OutputBuffer::Append(std::string_view text) {
    pending.append(text);
    if (pending.size() >= Internal::flushThreshold) {
        Flush();
    }
}

void OutputBuffer::Flush() {
    if (!pending.empty()) {
        drain(pending);
        pending.clear();
    }
}

void AppendTokenLines(OutputBuffer& out, const std::vector<Token>& tokens, const LineIndex& lines) {
    using namespace Internal;
    std::size_t width = 0;
    for (const Token& token : tokens) {
        width = std::max(width, PositionText(lines.At(token.index)).size());
    }
    // A token without text prints the same for every token of its type, so its form is made once per type.
    std::unordered_map<std::uint16_t, std::string> textlessForms;
    std::string line;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        line = PositionText(lines.At(token.index));
        line.append(width - line.size() + 2, ' ');
        if (token.contents == nullptr) {
            auto [form, made] = textlessForms.try_emplace(token.type);
            if (made) {
                AppendEscaped(form->second, token.LogStr());
                TrimTrailingSpaces(form->second);
            }
            line += form->second;
        } else {
            AppendEscaped(line, token.LogStr());
            TrimTrailingSpaces(line);
        }
        line += '\n';
        out.Append(line);
    }
}

std::string JsonString(std::string_view bytes) {
    return nlohmann::json(bytes).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string JsonTextField(std::string_view key, std::string_view bytes, std::string_view separator) {
    std::string field = JsonString(key) + std::string(separator) + JsonString(bytes);
    if (!IsValidUtf8(bytes)) {
        field +=
            ',' + JsonString(std::string(key) + "_hex") + std::string(separator) + JsonString(Internal::Hex(bytes));
    }
    return field;
}

void AppendJsonTokens(OutputBuffer& out, std::string_view source, const std::vector<Token>& tokens,
                      const LineIndex& lines) {
    using namespace Internal;
    out.Append("[");
    std::string record;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        const SourcePosition position = lines.At(token.index);
        record = i == 0 ? "\n      " : ",\n      ";
        record += R"({"type":)" + JsonString(QZV::Lexer::TokenTypeName(token.type));
        record += R"(,"class":)" + JsonString(QZV::Lexer::TokenClassName(token.type));
        record += R"(,"line":)" + std::to_string(position.line);
        record += R"(,"column":)" + std::to_string(position.column);
        record += R"(,"index":)" + std::to_string(token.index);
        record += R"(,"length":)" + std::to_string(token.length);
        if (CarriesText(token.type)) {
            record += ',' + JsonTextField("text", SpanOf(source, token));
        }
        record += '}';
        out.Append(record);
    }
    out.Append(tokens.empty() ? "]" : "\n    ]");
}

std::string JsonLexerError(std::string_view source, const LexerError& error) {
    const auto index = static_cast<std::uint32_t>(std::min<std::size_t>(error.index, source.size()));
    const SourcePosition position = PositionOf(source, index);
    std::string object = R"({"kind":"lexical","reason":)" + JsonString(QZV::Lexer::LexerErrorReasonName(error.reason));
    object += R"(,"message":)" + JsonString(DescribeLexerError(source, error));
    object += R"(,"line":)" + std::to_string(position.line);
    object += R"(,"column":)" + std::to_string(position.column);
    object += R"(,"index":)" + std::to_string(error.index);
    object += ',' + JsonTextField("info", error.info) + '}';
    return object;
}

std::string JsonReadError(std::string_view reason, std::string_view path) {
    return R"({"kind":"read","reason":)" + JsonString(reason) + ',' + JsonTextField("path", path) + '}';
}

}  // namespace Vastrel::Qzlex
