// qzlex's JSON format, and so its schema: one document, an array with an object per file, holding the
// file's "path", its "tokens" (null after an error or a failed read, absent with --check), every one
// of its "errors" (null after a failed read) and the first of them as "error", for older readers.

#include <array>
#include <memory>
#include <string>

#include "diagnostics/Hex.h"
#include "diagnostics/JsonString.h"
#include "diagnostics/SourcePositions.h"
#include "tools/Output.h"
#include "tools/OutputPieces.h"

namespace Vastrel::Qzlex {

using Diagnostics::AppendJsonString;
using Diagnostics::PositionCursor;
using Diagnostics::SourcePosition;
using QZV::Lexer::Token;
using QZV::Lexer::TokenSpan;

namespace Internal {
namespace {

void AppendLowerHex(std::string& out, std::string_view bytes) {
    out += '"';
    for (const char c : bytes) {
        Diagnostics::AppendHex(out, static_cast<unsigned char>(c), 2, Diagnostics::HexCase::Lower);
    }
    out += '"';
}

// `"key":"..."`, and `"key_hex":"..."` after it for bytes that are no valid UTF-8. The key is a plain
// name, which needs no escaping.
void AppendJsonTextField(std::string& out, std::string_view key, std::string_view bytes,
                         std::string_view separator = ":") {
    out.append(1, '"').append(key).append(1, '"').append(separator);
    if (!AppendJsonString(out, bytes)) {
        out.append(",\"").append(key).append("_hex\"").append(separator);
        AppendLowerHex(out, bytes);
    }
}

// `"line":L,"column":C,"index":I`, the place of a token and of an error.
void AddPlace(ShortRun& run, SourcePosition position, std::uint32_t index) {
    run << R"("line":)" << position.line << R"(,"column":)" << position.column << R"(,"index":)" << index;
}

// A token object's start for a type: its name and its class.
std::string TokenPrefix(Token::TokenType type) {
    std::string prefix = R"({"type":)";
    AppendJsonString(prefix, QZV::Lexer::TokenTypeName(type));
    prefix += R"(,"class":)";
    AppendJsonString(prefix, QZV::Lexer::TokenClassName(type));
    prefix += ',';
    return prefix;
}

// The token prefixes, each made the first time its type is met, in the slot of the type's dense index.
class TokenPrefixes {
public:
    const std::string& Of(Token::TokenType type) {
        const std::size_t slot = QZV::Lexer::TypeLayout::IndexOf(type);
        if (slot >= prefixes.size()) {
            fallback = TokenPrefix(type);  // no type of the table; still written by its name
            return fallback;
        }
        if (prefixes[slot].empty()) {
            prefixes[slot] = TokenPrefix(type);
        }
        return prefixes[slot];
    }

private:
    std::array<std::string, QZV::Lexer::TypeLayout::typeCount> prefixes;
    std::string fallback;
};

// {"kind":"lexical","reason":...,"message":...,"line":...,"column":...,"index":...,"info":...}
std::string LexicalErrorObject(const Diagnostics::ErrorReport& report) {
    std::string object = R"({"kind":"lexical","reason":)";
    AppendJsonString(object, QZV::Lexer::LexerErrorReasonName(report.error.reason));
    object += R"(,"message":)";
    AppendJsonString(object, report.message);
    ShortRun place;
    place << ',';
    AddPlace(place, report.position, report.error.index);
    place << ',';
    place.AppendTo(object);
    AppendJsonTextField(object, "info", report.error.info);
    object += '}';
    return object;
}

// {"kind":"read","reason":...,"message":...,"path":...}: a file that could not be read has no position;
// `message` is the system's words for what went wrong, `path` the path as it was given.
std::string ReadErrorObject(std::string_view reason, std::string_view message, std::string_view path) {
    std::string object = R"({"kind":"read","reason":)";
    AppendJsonString(object, reason);
    object += R"(,"message":)";
    AppendJsonString(object, message);
    object += ',';
    AppendJsonTextField(object, "path", path);
    object += '}';
    return object;
}

class JsonOutput final : public OutputFormat {
public:
    JsonOutput(OutputBuffer& out, bool listsTokens) : out(out), listsTokens(listsTokens) { out.Append("[\n"); }

    void FileBegins(std::string_view name) override {
        path = name;
        end = End::Clean;
        errors = 0;
        firstError.clear();
        out.Append(files++ == 0 ? "  {\n    " : ",\n  {\n    ");
        out.Append(JsonTextField("path", name, ": "));
        out.Append(",\n");
    }

    void Tokens(std::string_view source, const std::vector<TokenSpan>& tokens) override {
        out.Append("    \"tokens\": ");
        AppendJsonTokens(out, source, tokens);
        out.Append(",\n");
    }

    void LexicalError(const Diagnostics::ErrorReport& report) override {
        if (errors++ == 0) {
            out.Append(listsTokens ? "    \"tokens\": null,\n    \"errors\": [" : "    \"errors\": [");
        }
        std::string object = LexicalErrorObject(report);
        out.Append(errors == 1 ? "\n      " : ",\n      ");
        out.Append(object);
        if (errors == 1) {
            firstError = std::move(object);
        }
        end = End::Errors;
    }

    void Unreadable(std::string_view reason, std::string_view message) override {
        out.Append(listsTokens ? "    \"tokens\": null,\n    \"errors\": null,\n    \"error\": "
                               : "    \"errors\": null,\n    \"error\": ");
        out.Append(ReadErrorObject(reason, message, path));
        end = End::Unreadable;
    }

    void FileEnds() override {
        switch (end) {
            case End::Clean: out.Append("    \"errors\": [],\n    \"error\": null\n  }"); return;
            case End::Errors: out.Append("\n    ],\n    \"error\": " + firstError + "\n  }"); return;
            case End::Unreadable: out.Append("\n  }"); return;
        }
    }

    void RunEnds() override { out.Append("\n]\n"); }

private:
    // How the file's object closes.
    enum class End : std::uint8_t { Clean, Errors, Unreadable };

    OutputBuffer& out;
    const bool listsTokens;
    std::size_t files = 0;
    std::string path;
    End end = End::Clean;
    std::size_t errors = 0;  // of the file
    std::string firstError;  // its object
};

}  // namespace
}  // namespace Internal

std::unique_ptr<OutputFormat> MakeJsonOutput(OutputBuffer& out, bool listsTokens) {
    return std::make_unique<Internal::JsonOutput>(out, listsTokens);
}

std::string JsonTextField(std::string_view key, std::string_view bytes, std::string_view separator) {
    std::string field;
    Internal::AppendJsonTextField(field, key, bytes, separator);
    return field;
}

void AppendJsonTokens(OutputBuffer& out, std::string_view source, const std::vector<TokenSpan>& tokens) {
    using namespace Internal;
    TokenPrefixes prefixes;
    PositionCursor positions(source);
    out.Text() += '[';
    bool first = true;
    for (const TokenSpan& token : tokens) {
        std::string& text = out.Text();
        text += first ? "\n      " : ",\n      ";
        first = false;
        text += prefixes.Of(token.type);
        ShortRun place;
        AddPlace(place, positions.At(token.index), token.index);
        place << R"(,"length":)" << token.length;
        place.AppendTo(text);
        if (CarriesText(token.type)) {
            text += ',';
            AppendJsonTextField(text, "text", TextOf(source, token));
        }
        text += '}';
        out.Collected();
    }
    out.Append(tokens.empty() ? "]" : "\n    ]");
}

}  // namespace Vastrel::Qzlex
