// qzlex's JSON format, and so its schema: one document, an array with an object per file, holding the
// file's "path", its "tokens" (null after an error or a failed read, absent with --check), every one
// of its "errors" (null after a failed read) and the first of them as "error", for older readers.

#include <array>
#include <memory>
#include <string>

#include "common/JsonWriter.h"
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

using Common::JsonWriter;
using Layout = JsonWriter::Layout;

void AppendLowerHex(std::string& out, std::string_view bytes) {
    out += '"';
    for (const char c : bytes) {
        Diagnostics::AppendHex(out, static_cast<unsigned char>(c), 2, Diagnostics::HexCase::Lower);
    }
    out += '"';
}

// `"key":"..."`, and `"key_hex":"..."` on the same line after it for bytes that are no valid UTF-8.
// The key is a plain name, which needs no escaping.
void WriteTextField(JsonWriter& writer, std::string_view key, std::string_view bytes) {
    writer.Key(key);
    if (!AppendJsonString(writer.Out(), bytes)) {
        writer.KeyOnSameLine(std::string(key) + "_hex");
        AppendLowerHex(writer.Out(), bytes);
    }
}

// `"line":L,"column":C,"index":I`, the place of a token and of an error.
void AddPlace(ShortRun& run, SourcePosition position, std::uint32_t index) {
    run << R"("line":)" << position.line << R"(,"column":)" << position.column << R"(,"index":)" << index;
}

// A token object's first members for a type: its name and its class.
std::string TokenPrefix(Token::TokenType type) {
    std::string prefix;
    JsonWriter::Members(prefix)
        .Key("type")
        .String(QZV::Lexer::TokenTypeName(type))
        .Key("class")
        .String(QZV::Lexer::TokenClassName(type));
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

// The array of the tokens, an object on each line, collected into `out` token by token.
void WriteJsonTokens(JsonWriter& writer, OutputBuffer& out, std::string_view source,
                     const std::vector<TokenSpan>& tokens) {
    TokenPrefixes prefixes;
    PositionCursor positions(source);
    writer.BeginArray(Layout::Indented);
    for (const TokenSpan& token : tokens) {
        writer.BeginObject().Raw(prefixes.Of(token.type));
        ShortRun place;
        AddPlace(place, positions.At(token.index), token.index);
        place << R"(,"length":)" << token.length;
        writer.Raw(place.View());
        if (CarriesText(token.type)) {
            WriteTextField(writer, "text", TextOf(source, token));
        }
        writer.EndObject();
        out.Collected();
    }
    writer.EndArray();
    out.Collected();
}

// {"kind":"lexical","reason":...,"message":...,"line":...,"column":...,"index":...,"info":...}
std::string LexicalErrorObject(const Diagnostics::ErrorReport& report) {
    std::string object;
    JsonWriter writer(object);
    writer.BeginObject()
        .Key("kind")
        .String("lexical")
        .Key("reason")
        .String(QZV::Lexer::LexerErrorReasonName(report.error.reason))
        .Key("message")
        .String(report.message);
    ShortRun place;
    AddPlace(place, report.position, report.error.index);
    writer.Raw(place.View());
    WriteTextField(writer, "info", report.error.info);
    writer.EndObject();
    return object;
}

// {"kind":"read","reason":...,"message":...,"path":...}: a file that could not be read has no position;
// `message` is the system's words for what went wrong, `path` the path as it was given.
std::string ReadErrorObject(std::string_view reason, std::string_view message, std::string_view path) {
    std::string object;
    JsonWriter writer(object);
    writer.BeginObject().Key("kind").String("read").Key("reason").String(reason).Key("message").String(message);
    WriteTextField(writer, "path", path);
    writer.EndObject();
    return object;
}

class JsonOutput final : public OutputFormat {
public:
    JsonOutput(OutputBuffer& out, bool listsTokens) : out(out), writer(out.Text()), listsTokens(listsTokens) {
        writer.BeginArray(Layout::Indented);
        out.Collected();
    }

    void FileBegins(std::string_view name) override {
        path = name;
        end = End::Clean;
        errors = 0;
        firstError.clear();
        writer.BeginObject(Layout::Indented);
        WriteTextField(writer, "path", name);
        out.Collected();
    }

    void Tokens(std::string_view source, const std::vector<TokenSpan>& tokens) override {
        writer.Key("tokens");
        WriteJsonTokens(writer, out, source, tokens);
    }

    void LexicalError(const Diagnostics::ErrorReport& report) override {
        if (errors++ == 0) {
            NoTokens();
            writer.Key("errors").BeginArray(Layout::Indented);
        }
        std::string object = LexicalErrorObject(report);
        writer.Raw(object);
        out.Collected();
        if (errors == 1) {
            firstError = std::move(object);
        }
        end = End::Errors;
    }

    void Unreadable(std::string_view reason, std::string_view message) override {
        NoTokens();
        writer.Key("errors").Null().Key("error").Raw(ReadErrorObject(reason, message, path));
        out.Collected();
        end = End::Unreadable;
    }

    void FileEnds() override {
        switch (end) {
            case End::Clean: writer.Key("errors").BeginArray().EndArray().Key("error").Null(); break;
            case End::Errors: writer.EndArray().Key("error").Raw(firstError); break;
            case End::Unreadable: break;
        }
        writer.EndObject();
        out.Collected();
    }

    void RunEnds() override {
        writer.EndArray();
        out.Append("\n");
    }

private:
    // How the file's object closes.
    enum class End : std::uint8_t { Clean, Errors, Unreadable };

    // "tokens" is null after an error, and absent with --check.
    void NoTokens() {
        if (listsTokens) {
            writer.Key("tokens").Null();
        }
    }

    OutputBuffer& out;
    JsonWriter writer;
    const bool listsTokens;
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

std::string JsonTextField(std::string_view key, std::string_view bytes) {
    std::string field;
    Common::JsonWriter members = Common::JsonWriter::Members(field);
    Internal::WriteTextField(members, key, bytes);
    return field;
}

// The tokens' array sits in a file's object, two levels deep in the document.
void AppendJsonTokens(OutputBuffer& out, std::string_view source, const std::vector<TokenSpan>& tokens) {
    Common::JsonWriter writer(out.Text(), 2);
    Internal::WriteJsonTokens(writer, out, source, tokens);
}

}  // namespace Vastrel::Qzlex
