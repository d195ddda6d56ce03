// The language server's pieces on their own: the framing, documents and their
// changes, diagnostics, semantic tokens and folding ranges, and the server's answers to every kind of
// message, driven in process.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "SampleText.h"
#include "Session.h"
#include "common/JsonWriter.h"
#include "diagnostics/Diagnostic.h"
#include "diagnostics/SourcePositions.h"
#include "lexer/Scanner.h"
#include "qzls/Analysis.h"
#include "qzls/Document.h"
#include "qzls/Protocol.h"
#include "qzls/SemanticTokens.h"
#include "qzls/Server.h"
#include "qzls/rpc/Connection.h"
#include "qzls/rpc/Framing.h"
#include "qzls/rpc/JsonRpc.h"

namespace {

using namespace Vastrel;
using Diagnostics::ColumnUnit;
using Diagnostics::LinePosition;
using nlohmann::json;
using Qzls::Frame;
using Qzls::FrameReader;
using Testing::Session;

constexpr ColumnUnit utf8 = ColumnUnit::Utf8;
constexpr ColumnUnit utf16 = ColumnUnit::Utf16;

// Drains the reader until Next returns nothing, which means that it needs more bytes or has given
// up on the stream. An empty result is therefore how the tests below see that no frame is complete
// yet.
std::vector<Frame> ReadAll(FrameReader& reader) {
    std::vector<Frame> frames;
    while (std::optional<Frame> frame = reader.Next()) {
        // The body is moved out of the local frame; the next turn of the loop makes a new one, so
        // nothing reads it afterwards.
        frames.push_back(std::move(*frame));
    }
    return frames;
}

TEST(Framing, ReadsMessagesHoweverTheBytesArrive) {
    // Four frames back to back. The second has a lower-case header name, two spaces before the
    // number and a further header. The third has an empty body, and the fourth has a body that
    // looks like the end of a header, so a body has to be taken by its length and not by searching
    // for a blank line.
    const std::string stream = Qzls::EncodeFrame("{\"a\":1}") + "content-length:  3\r\nContent-Type: x\r\n\r\n[2]" +
                               Qzls::EncodeFrame("") + Qzls::EncodeFrame("\r\n\r\n");
    const std::vector<std::string> expected = {"{\"a\":1}", "[2]", "", "\r\n\r\n"};
    // One byte at a time cuts through each header name, number and line break, while the whole
    // stream at once puts four frames into a single Append. The result must be the same for both.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, stream.size()}) {
        FrameReader reader;
        std::vector<std::string> bodies;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            // substr stops at the end of the stream, so the last piece may be shorter than the
            // others.
            reader.Append(std::string_view(stream).substr(at, piece));
            for (Frame& frame : ReadAll(reader)) {
                ASSERT_EQ(frame.kind, Frame::Kind::Message);
                bodies.push_back(std::move(frame.body));
            }
        }
        EXPECT_EQ(bodies, expected) << "pieces of " << piece;
        // The stream ends exactly where its last frame does, so a byte left over here would mean
        // that a body was measured wrongly.
        EXPECT_FALSE(reader.HasPartialFrame());
    }
}

TEST(Framing, SkipsAnOversizedBodyAndStaysInStep) {
    FrameReader reader;
    // One byte more than the largest body, so the limit itself is what turns this frame into an
    // oversized one.
    const std::size_t size = Qzls::maxBodySize + 1;
    reader.Append("Content-Length: " + std::to_string(size) + "\r\n\r\n");
    const std::string chunk(1 << 20, 'x');
    std::size_t sent = 0;
    // Sends whole chunks for as long as they fit in the declared size. Nothing may come out
    // meanwhile: the Oversized frame is reported only when the body has passed in full.
    for (; sent + chunk.size() <= size; sent += chunk.size()) {
        reader.Append(chunk);
        ASSERT_TRUE(ReadAll(reader).empty());
    }
    // The rest of the body and the next frame arrive in one Append, so skipping has to end at the
    // exact byte. One byte too many would eat into the next header, and one too few would leave a
    // 'y' before it.
    reader.Append(std::string(size - sent, 'y') + Qzls::EncodeFrame("next"));
    const std::vector<Frame> frames = ReadAll(reader);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].kind, Frame::Kind::Oversized);
    // The size told is the one the header declared.
    EXPECT_EQ(frames[0].size, size);
    EXPECT_EQ(frames[1].kind, Frame::Kind::Message);
    EXPECT_EQ(frames[1].body, "next");
}

TEST(Framing, GivesUpOnAHeaderItCannotParse) {
    // The four bad numbers share one message: a sign, trailing letters, no digits, and a value too
    // large to hold. A bare line break is an empty header, so it lacks the length too. The last
    // case never ends its header, so the reader must give up on reaching the size limit and not
    // wait for more.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Content-Type: x\r\n\r\n{}", "without Content-Length"},
        {"Content-Length: -2\r\n\r\n{}", "not a non-negative decimal number"},
        {"Content-Length: 2x\r\n\r\n{}", "not a non-negative decimal number"},
        {"Content-Length: \r\n\r\n{}", "not a non-negative decimal number"},
        {"Content-Length: 99999999999999999999999\r\n\r\n", "not a non-negative decimal number"},
        {"Content-Length 2\r\n\r\n{}", "without a colon"},
        {"\r\n{}", "without Content-Length"},
        {std::string(Qzls::maxHeaderSize, 'h'), "longer than 64 KiB"},
    };
    for (const auto& [stream, problem] : cases) {
        FrameReader reader;
        reader.Append(stream);
        const std::vector<Frame> frames = ReadAll(reader);
        ASSERT_EQ(frames.size(), 1u) << stream.substr(0, 40);
        EXPECT_EQ(frames[0].kind, Frame::Kind::Malformed);
        EXPECT_NE(frames[0].problem.find(problem), std::string::npos) << frames[0].problem;
        // Without a usable length there is no telling where the next frame starts, so even a
        // well-formed frame appended later must yield nothing, not even a second Malformed.
        reader.Append(Qzls::EncodeFrame("{}"));
        EXPECT_TRUE(ReadAll(reader).empty()) << "a broken stream stays broken";
    }
}

// A semantic token with absolute positions, decoded from the data array.
struct Decoded {
    std::uint32_t line;
    std::uint32_t character;
    // Counted in the column unit that the tokens were encoded with: UTF-16 units or bytes.
    std::uint32_t length;
    std::string type;

    bool operator==(const Decoded&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Decoded& token) {
    return out << token.line << ":" << token.character << "+" << token.length << " " << token.type;
}

// Undoes the protocol's relative encoding, in which a token is five numbers: lines since the
// previous token, start column, length, index of the type, and modifiers. For example 0,2,1,1,0
// then 0,2,1,3,0 are an operator at 0:2 and a number at 0:4.
std::vector<Decoded> Decode(const json& data) {
    std::vector<Decoded> tokens;
    std::uint32_t line = 0;
    std::uint32_t character = 0;
    EXPECT_EQ(data.size() % 5, 0u);
    // The check above does not stop the function, so the condition is on i + 4: an array whose
    // length is no multiple of five is then not read past its end.
    for (std::size_t i = 0; i + 4 < data.size(); i += 5) {
        const auto deltaLine = data[i].get<std::uint32_t>();
        line += deltaLine;
        // The start counts from the previous token's start only while the line stays the same; on
        // a new line it counts from column 0. This needs deltaLine and not the absolute line.
        character = deltaLine == 0 ? character + data[i + 1].get<std::uint32_t>() : data[i + 1].get<std::uint32_t>();
        EXPECT_EQ(data[i + 4], 0) << "no modifiers";
        tokens.push_back({line, character, data[i + 2].get<std::uint32_t>(),
                          std::string(Qzls::semanticTypeNames.at(data[i + 3].get<std::size_t>()))});
    }
    return tokens;
}

// Goes through the JSON text, as a client would get it, and decodes that. The expectations below
// therefore cover the collecting of tokens and their encoding together.
std::vector<Decoded> SemanticTokens(const std::string& text, ColumnUnit unit,
                                    Qzls::ByteSpan span = Qzls::wholeDocument) {
    const Qzls::Document document(text, 1);
    std::string result;
    Qzls::JsonWriter writer(result);
    Qzls::Encode(writer, Qzls::SemanticTokens{document, unit, span});
    return Decode(json::parse(result).at("data"));
}

// Keywords, a run with `=`, a literal over two lines that holds a comment, a comment over three lines
// with an empty one, text outside the BMP before tokens, an error between tokens, and CR LF.
const std::string tokenFixture =
    "func <int> f() {\r\n"
    "\tx = \"\U0001F600#no\n"
    "comment#\" + 12 ^ y\n"
    "# one\n"
    "\n"
    "three # while == z";

TEST(SemanticTokens, CoverEveryTokenAndCommentOnePerLine) {
    const std::vector<Decoded> expected16 = {
        {0, 0, 4, "keyword"},  {0, 6, 3, "variable"},  {0, 11, 1, "variable"}, {1, 1, 1, "variable"},
        {1, 3, 1, "operator"}, {1, 5, 6, "string"},    {2, 0, 9, "string"},    {2, 10, 1, "operator"},
        {2, 12, 2, "number"},  {2, 17, 1, "variable"}, {3, 0, 5, "comment"},   {5, 0, 7, "comment"},
        {5, 8, 5, "keyword"},  {5, 14, 2, "operator"}, {5, 17, 1, "variable"},
    };
    EXPECT_EQ(SemanticTokens(tokenFixture, utf16), expected16);
    std::vector<Decoded> expected8 = expected16;
    // Element 5 is the literal's first piece: quote, emoji, `#no`, which is 1 + 2 + 3 = 6 units or
    // 1 + 4 + 3 = 8 bytes. Nothing follows it on its line, so no other token's column differs
    // between the units.
    expected8[5].length = 8;  // the emoji is four bytes and two UTF-16 units
    EXPECT_EQ(SemanticTokens(tokenFixture, utf8), expected8);
}

TEST(SemanticTokens, RangeGivesTheTokensThatIntersectIt) {
    // Gives the byte index of the first place where the text occurs. What is looked for must be in
    // the fixture, and its first occurrence must be the one meant.
    const auto indexOf = [](std::string_view what) { return static_cast<std::uint32_t>(tokenFixture.find(what)); };
    const std::vector<Decoded> all = SemanticTokens(tokenFixture, utf16);
    // From inside the literal to inside "12": the literal's two pieces, "+" and "12".
    const std::vector<Decoded> middle(all.begin() + 5, all.begin() + 9);
    // Both ends fall inside a token: the range's end is exclusive, at the `2`, so it covers just
    // the `1` of "12". Tokens come out whole and not clipped to the range.
    EXPECT_EQ(SemanticTokens(tokenFixture, utf16, {indexOf("no"), indexOf("2 ^")}), middle);
    // An empty range takes the token that holds its position.
    EXPECT_EQ(SemanticTokens(tokenFixture, utf16, {indexOf("nt>"), indexOf("nt>")}), std::vector<Decoded>{all[1]});
    // The range holds just the space before `f`. It ends at the index where `f` starts, and as
    // that end is exclusive, touching a token is not enough to take it.
    EXPECT_TRUE(SemanticTokens(tokenFixture, utf16, {indexOf(" f()"), indexOf(" f()") + 1}).empty());
}

// The tokens are collected a few hundred at a time: none is lost or repeated where one batch ends.
TEST(SemanticTokens, ManyMoreThanABatch) {
    // Three tokens a line make 2100 in all, enough for several batches. Positions are sent as
    // differences, so a token lost or sent twice at a seam would show in the comparison.
    constexpr std::uint32_t lines = 700;
    std::vector<Decoded> expected;
    for (std::uint32_t line = 0; line < lines; ++line) {
        expected.insert(expected.end(), {{line, 0, 2, "variable"}, {line, 3, 1, "operator"}, {line, 5, 1, "number"}});
    }
    EXPECT_EQ(SemanticTokens(Vastrel::Testing::Repeat("ab = 1\n", lines), utf16), expected);
}

TEST(SemanticTokens, EmptyAndErrorOnlyDocumentsHaveNone) {
    EXPECT_TRUE(SemanticTokens("", utf16).empty());
    // Two kinds of error, invalid characters and a literal that is never closed. The open literal
    // gets no string token either, as it is an error lexeme.
    EXPECT_TRUE(SemanticTokens("^^ ; \"open", utf16).empty());
}

TEST(Diagnostics, EveryErrorInOrderWithQzlexMessages) {
    using QZV::Lexer::LexerError;
    const std::string text = "a =- b\n\U0001F600 ^ c\n\"never closed\nmore";
    std::vector<std::string> messages;  // qzlex's words for each error lexeme
    // A separate scan of the same text supplies the expected messages, so the server's wording is
    // held to that of DescribeLexerError without repeating it here.
    QZV::Lexer::Scanner scanner(text);
    for (auto lexeme = scanner.Next(); lexeme.kind != QZV::Lexer::Lexeme::Kind::End; lexeme = scanner.Next()) {
        if (lexeme.kind == QZV::Lexer::Lexeme::Kind::Error) {
            messages.push_back(Diagnostics::DescribeLexerError(text, ToLexerError(text, lexeme)));
        }
    }
    // The two pairs of positions describe the same bytes in each unit. They part only on the
    // emoji's line: the `^` after it is at column 2 + 1 = 3 in UTF-16 units and 4 + 1 = 5 in
    // bytes.
    struct Expected {
        LexerError::Reason reason;
        LinePosition start16, end16, start8, end8;
    };
    const std::vector<Expected> expected = {
        {LexerError::UnknownSymbolOrOperand, {0, 2}, {0, 4}, {0, 2}, {0, 4}},
        {LexerError::InvalidCharacter, {1, 0}, {1, 2}, {1, 0}, {1, 4}},  // the emoji's four bytes, one error
        {LexerError::InvalidCharacter, {1, 3}, {1, 4}, {1, 5}, {1, 6}},
        {LexerError::UnterminatedStringLiteral, {2, 0}, {2, 13}, {2, 0}, {2, 13}},  // to the end of its line
    };
    const Qzls::Document document(text, 1);
    const auto found16 = Qzls::CollectDiagnostics(document, utf16);
    const auto found8 = Qzls::CollectDiagnostics(document, utf8);
    // The three sizes are asserted first because the loop indexes all three lists by the same i.
    ASSERT_EQ(found16.size(), expected.size());
    ASSERT_EQ(found8.size(), expected.size());
    ASSERT_EQ(messages.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(found16[i].reason, expected[i].reason) << i;
        EXPECT_EQ(found16[i].message, messages[i]) << i;
        EXPECT_EQ(found16[i].start, expected[i].start16) << i;
        EXPECT_EQ(found16[i].end, expected[i].end16) << i;
        EXPECT_EQ(found8[i].start, expected[i].start8) << i;
        EXPECT_EQ(found8[i].end, expected[i].end8) << i;
    }
    // The other messages are compared with the result of a shared function, which would follow a
    // change of wording unnoticed. This one is fixed literally.
    EXPECT_EQ(found16[0].message, "unknown operator '=-'");
}

TEST(Diagnostics, StopAtAHundred) {
    const std::string text = Vastrel::Testing::Repeat("^ ", 150);
    const auto found = Qzls::CollectDiagnostics(Qzls::Document(text, 1), utf16);
    ASSERT_EQ(found.size(), Qzls::maxDiagnostics);
    // Errors lie two columns apart, so the hundredth starts at 99 * 2 = 198. This shows that the
    // first hundred are kept, in order, and not just some hundred of the 150.
    EXPECT_EQ(found.back().start, (LinePosition{0, 198}));
}

TEST(FoldingRanges, BracesOnDifferentLinesAndLongComments) {
    const std::string text =
        "func f() {\n"          // 0
        "  if (x) { y }\n"      // 1: one line, no range
        "  while (z) {\n"       // 2
        "  }\n"                 // 3: right after its opening line
        "  # a\n"               // 4
        "  b #\n"               // 5
        "}\r\n"                 // 6
        "} { \"{\n}\" # x #\n"  // 7 and 8: an unmatched brace; braces in a literal count for nothing
        "\n}";                  // 9 and 10
    std::vector<std::tuple<std::uint32_t, std::uint32_t, bool>> ranges;
    for (const Qzls::FoldingRange& range : Qzls::CollectFoldingRanges(Qzls::Document(text, 1))) {
        ranges.emplace_back(range.startLine, range.endLine, range.comment);
    }
    // A brace range ends on the line before its closing brace: opened on 0 and closed on 6 gives
    // 5, opened on 7 and closed on 10 gives 9. If the closing brace is on the very next line, as
    // with 2 and 3, the range ends on that line. A comment's range runs to its own last line. The
    // list is ordered by starting line, so the outer pair comes before the inner one although it
    // closes later.
    const std::vector<std::tuple<std::uint32_t, std::uint32_t, bool>> expected = {
        {0, 5, false}, {2, 3, false}, {4, 5, true}, {7, 9, false}};
    EXPECT_EQ(ranges, expected);
}

TEST(Document, AppliesChangesInTheNegotiatedUnitOrNoneOfThem) {
    Qzls::Document document("\U0001F600 = 1\nb\r\nc", 1);
    // The same kind of edit is made in each unit just behind the emoji, which ends at column 2 in
    // UTF-16 units and at 4 in bytes. Taking one unit for the other would replace the wrong bytes
    // and show in the text.
    std::vector<Qzls::TextChange> changes = {{Qzls::TextRange{{0, 2}, {0, 3}}, "x"}};
    // Apply returns nothing on success and a description of the problem on failure.
    EXPECT_EQ(document.Apply(changes, 2, utf16), std::nullopt);
    EXPECT_EQ(document.Text(), "\U0001F600x= 1\nb\r\nc");
    changes = {{Qzls::TextRange{{0, 4}, {0, 5}}, "y"}};
    EXPECT_EQ(document.Apply(changes, 3, utf8), std::nullopt);
    EXPECT_EQ(document.Text(), "\U0001F600y= 1\nb\r\nc");
    changes = {{Qzls::TextRange{{1, 0}, {9, 0}}, "end"}, {std::nullopt, "whole"}};  // the end is clamped
    EXPECT_EQ(document.Apply(changes, 4, utf16), std::nullopt);
    EXPECT_EQ(document.Text(), "whole");
    EXPECT_EQ(document.Version(), 4);

    // The first change is good by itself and the second is not. Neither may take effect, so "lost"
    // must not be in the text afterwards.
    changes = {{std::nullopt, "lost"}, {Qzls::TextRange{{3, 0}, {3, 0}}, "x"}};  // starts beyond the last line
    EXPECT_NE(document.Apply(changes, 5, utf16), std::nullopt);
    changes = {{Qzls::TextRange{{0, 3}, {0, 1}}, "x"}};  // ends before its start
    EXPECT_NE(document.Apply(changes, 5, utf16), std::nullopt);
    // Text, version and line table must all be as they were after version 4, for positions in
    // later changes are looked up in them.
    EXPECT_EQ(document.Text(), "whole");
    EXPECT_EQ(document.Version(), 4);
    EXPECT_EQ(document.Lines().LineCount(), 1u);
}

// Throws if the answer has a result in place of an error, which fails the calling test.
int ErrorCodeOf(const json& answer) { return answer.at("error").at("code").get<int>(); }

TEST(Server, AnnouncesItsCapabilitiesAndTheEncoding) {
    // UTF-8 is chosen if it is in the list, even behind an encoding that the server does not know.
    // Otherwise UTF-16 is the answer, also for an empty list and for a value that is no list,
    // which is not treated as an error.
    for (const auto& [encodings, expected] :
         std::vector<std::pair<json, std::string>>{{json::array({"utf-32", "utf-8", "utf-16"}), "utf-8"},
                                                   {json::array({"utf-16"}), "utf-16"},
                                                   {json::array(), "utf-16"},
                                                   {json("utf-8"), "utf-16"}}) {
        Session session;
        const json answer =
            session.Request("initialize", {{"capabilities", {{"general", {{"positionEncodings", encodings}}}}}});
        const json& capabilities = answer.at("result").at("capabilities");
        EXPECT_EQ(capabilities.at("positionEncoding"), expected) << encodings;
        // In the protocol, 2 stands for incremental changes: didChange may carry ranges and not
        // just the full text.
        EXPECT_EQ(capabilities.at("textDocumentSync"), json({{"openClose", true}, {"change", 2}}));
        // The order matters, since the token data refers to these names by index.
        EXPECT_EQ(capabilities.at("semanticTokensProvider").at("legend").at("tokenTypes"),
                  json({"keyword", "operator", "string", "number", "variable", "comment"}));
        EXPECT_EQ(capabilities.at("foldingRangeProvider"), true);
        EXPECT_EQ(answer.at("result").at("serverInfo"), json({{"name", "qzls"}, {"version", QZLS_VERSION}}));
        EXPECT_EQ(answer.at("id"), 7);
    }
}

TEST(Server, AnswersBadMessagesWithTheProtocolsErrors) {
    struct Case {
        const char* body;
        int code;
        json id;
    };
    const std::vector<Case> cases = {
        {"{\"jsonrpc\":\"2.0\",", Qzls::ErrorCode::parseError, nullptr},
        {"\"\\ud80g\"", Qzls::ErrorCode::parseError, nullptr},
        {"\"\\ud800\"", Qzls::ErrorCode::invalidRequest, nullptr},  // a lone surrogate is read, as U+FFFD
        {"[1,2]", Qzls::ErrorCode::invalidRequest, nullptr},
        {"17", Qzls::ErrorCode::invalidRequest, nullptr},
        {R"({"jsonrpc":"2.0","id":3})", Qzls::ErrorCode::invalidRequest, 3},
        {R"({"jsonrpc":"2.0","id":"s","method":4})", Qzls::ErrorCode::invalidRequest, "s"},
        {R"({"jsonrpc":"1.0","id":4,"method":"shutdown"})", Qzls::ErrorCode::invalidRequest, 4},
        {R"({"id":5,"method":"shutdown"})", Qzls::ErrorCode::invalidRequest, 5},
        {R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{}, "jsonrpc":2})",
         Qzls::ErrorCode::invalidRequest, nullptr},
        {R"({"jsonrpc":"2.0","id":[1],"method":"shutdown"})", Qzls::ErrorCode::invalidRequest, nullptr},
        {R"({"jsonrpc":"2.0","id":6,"method":"textDocument/hover","params":{}})", Qzls::ErrorCode::methodNotFound, 6},
        {R"({"jsonrpc":"2.0","id":7,"method":"$/unknown"})", Qzls::ErrorCode::methodNotFound, 7},
        {R"({"jsonrpc":"2.0","id":8,"method":"textDocument/semanticTokens/full","params":{}})",
         Qzls::ErrorCode::invalidParams, 8},
        {R"({"jsonrpc":"2.0","id":9,"method":"textDocument/foldingRange","params":{"textDocument":{"uri":"file:///none"}}})",
         Qzls::ErrorCode::invalidParams, 9},
        {R"({"jsonrpc":"2.0","id":10,"method":"textDocument/semanticTokens/range","params":{"textDocument":{"uri":"file:///a.qz"},"range":{"start":{"line":2,"character":0},"end":{"line":2,"character":1}}}})",
         Qzls::ErrorCode::invalidParams, 10},
        {R"({"jsonrpc":"2.0","id":11,"method":"textDocument/semanticTokens/range","params":{"textDocument":{"uri":"file:///a.qz"},"range":{"start":{"line":0,"character":-1},"end":{"line":0,"character":1}}}})",
         Qzls::ErrorCode::invalidParams, 11},
        {R"({"jsonrpc":"2.0","id":12,"method":"initialize","params":{}})", Qzls::ErrorCode::invalidRequest, 12},
        {R"({"jsonrpc":"2.0","id":13,"method":"textDocument/codeAction","params":{"textDocument":{"uri":"file:///none"},"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":0}},"context":{"diagnostics":[]}}})",
         Qzls::ErrorCode::invalidParams, 13},
        {R"({"jsonrpc":"2.0","id":14,"method":"textDocument/codeAction","params":{"textDocument":{"uri":"file:///a.qz"},"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":0}},"context":{"only":"quickfix"}}})",
         Qzls::ErrorCode::invalidParams, 14},
    };
    // One session takes all the cases, so each of them also shows that the ones before did not
    // stop the server. It must be initialized with a.qz open; otherwise the cases about ranges and
    // parameters would fail earlier, for another reason.
    Session session;
    session.Initialize();
    session.Open("file:///a.qz", "x = 1\n");
    for (const Case& c : cases) {
        const std::vector<json> answers = session.SendBody(c.body);
        ASSERT_EQ(answers.size(), 1u) << c.body;
        EXPECT_EQ(ErrorCodeOf(answers[0]), c.code) << c.body;
        EXPECT_EQ(answers[0].at("id"), c.id) << c.body;
        EXPECT_EQ(answers[0].at("jsonrpc"), "2.0");
    }
    // The server went on: the document is still there, and a character past its line is clamped.
    const json tokens = session.Request(
        "textDocument/semanticTokens/range",
        {{"textDocument", {{"uri", "file:///a.qz"}}},
         {"range", {{"start", {{"line", 0}, {"character", 2}}}, {"end", {{"line", 0}, {"character", 99}}}}}});
    // `=` at column 2, then `1` two columns on; `x` ends before the range starts. The first
    // token's column counts from the start of the document, not from that of the range.
    EXPECT_EQ(tokens.at("result").at("data"), json({0, 2, 1, 1, 0, 0, 2, 1, 3, 0}));
}

TEST(Server, IgnoresBadAndUnknownNotificationsAndLogsTheBadOnes) {
    Session session;
    session.Initialize();
    session.Open("file:///a.qz", "x = 1");
    // In the first notification the leading change is valid and the next has a number for a range,
    // so the whole notification must be dropped. The next two name a document that is not open,
    // and the didOpen lacks version and text. The last two are well formed but ask nothing of this
    // server.
    const std::vector<json> ignored[] = {
        session.Notify("textDocument/didChange",
                       {{"textDocument", {{"uri", "file:///a.qz"}, {"version", 2}}},
                        {"contentChanges", {{{"text", "lost ^"}}, {{"range", 5}, {"text", "x"}}}}}),
        session.Notify("textDocument/didChange", {{"textDocument", {{"uri", "file:///b.qz"}, {"version", 2}}},
                                                  {"contentChanges", json::array()}}),
        session.Notify("textDocument/didClose", {{"textDocument", {{"uri", "file:///b.qz"}}}}),
        session.Notify("textDocument/didOpen", {{"textDocument", {{"uri", "file:///c.qz"}}}}),
        session.Notify("$/cancelRequest", {{"id", 1}}),
        session.Notify("workspace/didChangeConfiguration", json::object()),
    };
    for (const std::vector<json>& answers : ignored) {
        EXPECT_TRUE(answers.empty());
    }
    // One line for each of the first four; the cancellation and the configuration change are
    // passed over without one.
    EXPECT_EQ(session.logged.size(), 4u);
    EXPECT_EQ(session.server.OpenDocumentCount(), 1u);
    const json tokens =
        session.Request("textDocument/semanticTokens/full", {{"textDocument", {{"uri", "file:///a.qz"}}}});
    // Three tokens, `x`, `=` and `1`, of five numbers each. Had "lost ^" been applied, there would
    // be one token and five numbers.
    EXPECT_EQ(tokens.at("result").at("data").size(), 15u) << "the document is unchanged";
}

TEST(Server, PublishesDiagnosticsWithTheDocumentsVersion) {
    Session session;
    session.Initialize();
    const json textDocument = {
        {"uri", "file:///a.qz"}, {"languageId", "qz"}, {"version", 4}, {"text", "\u00e9\U0001F600"}};
    std::vector<json> published = session.Notify("textDocument/didOpen", {{"textDocument", textDocument}});
    ASSERT_EQ(published.size(), 1u);
    // This reference and `diagnostic` below point into `published`, and the next assignment to it
    // ends their validity. The later checks therefore index the new vector afresh.
    const json& params = published[0].at("params");
    EXPECT_EQ(published[0].at("method"), "textDocument/publishDiagnostics");
    EXPECT_EQ(params.at("version"), 4);
    ASSERT_EQ(params.at("diagnostics").size(), 1u);
    const json& diagnostic = params.at("diagnostics")[0];
    EXPECT_EQ(diagnostic.at("severity"), 1);
    EXPECT_EQ(diagnostic.at("source"), "qzls");
    EXPECT_EQ(diagnostic.at("code"), "InvalidCharacter");
    // The two characters side by side make one error, 1 + 2 = 3 UTF-16 units wide.
    EXPECT_EQ(diagnostic.at("range"),
              json::parse(R"({"start":{"line":0,"character":0},"end":{"line":0,"character":3}})"));

    published = session.Notify(
        "textDocument/didChange",
        {{"textDocument", {{"uri", "file:///a.qz"}, {"version", 9}}},
         {"contentChanges",
          {{{"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 3}}}}},
            {"text", "ok"}}}}});
    ASSERT_EQ(published.size(), 1u);
    // The version is the client's own number and may jump, here from 4 to 9.
    EXPECT_EQ(published[0].at("params").at("version"), 9);
    // An empty list is sent and not left out, since it is what clears the errors the client still
    // shows.
    EXPECT_TRUE(published[0].at("params").at("diagnostics").empty());

    published = session.Notify("textDocument/didClose", {{"textDocument", {{"uri", "file:///a.qz"}}}});
    ASSERT_EQ(published.size(), 1u);
    // Closing carries no version, so the last one known is sent with the empty list.
    EXPECT_EQ(published[0].at("params").at("version"), 9);
    EXPECT_TRUE(published[0].at("params").at("diagnostics").empty());
    EXPECT_EQ(session.server.OpenDocumentCount(), 0u);
}

// The exact text of each kind of answer: members in the order of their names, strings escaped, no
// spaces, as clients have always received them.
TEST(Server, WritesEachKindOfAnswerByteForByte) {
    // The document's URI holds quotes and a character beyond ASCII; it is sent escaped and answered raw.
    const std::string document = R"("textDocument":{"uri":"file:///\"q\u00e9\"")";
    const std::vector<std::pair<std::string, std::string>> exchanges = {
        {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"general":{"positionEncodings":["utf-8"]}}}})",
         R"({"jsonrpc":"2.0","id":1,"result":{"capabilities":{"codeActionProvider":{"codeActionKinds":["quickfix"]},)"
         R"("completionProvider":{},"diagnosticProvider":{"interFileDependencies":false,"workspaceDiagnostics":true},)"
         R"("documentHighlightProvider":true,)"
         R"("foldingRangeProvider":true,"positionEncoding":"utf-8","referencesProvider":true,)"
         R"("renameProvider":{"prepareProvider":true},"selectionRangeProvider":true,)"
         R"("semanticTokensProvider":{"full":{"delta":true},"legend":{"tokenModifiers":[],"tokenTypes":["keyword","operator",)"
         R"("string","number","variable","comment"]},"range":true},"textDocumentSync":{"change":2,"openClose":true}},)"
         R"("serverInfo":{"name":"qzls","version":")" QZLS_VERSION R"("}}})"},
        {R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{)" + document +
             R"(,"version":-3,"text":"{\n# a\nb # =-\n}"}}})",
         "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/publishDiagnostics\",\"params\":{\"uri\":\"file:///"
         "\\\"q\u00e9\\\"\","
         R"("version":-3,"diagnostics":[{"range":{"start":{"line":2,"character":4},"end":{"line":2,"character":6}},)"
         R"("severity":1,"source":"qzls","code":"UnknownSymbolOrOperand","message":"unknown operator '=-'"}]}})"},
        {R"({"jsonrpc":"2.0","id":"f","method":"textDocument/foldingRange","params":{)" + document + "}}}",
         R"({"jsonrpc":"2.0","id":"f","result":[{"endLine":2,"startLine":0},{"endLine":2,"kind":"comment","startLine":1}]})"},
        {R"({"jsonrpc":"2.0","id":2,"method":"textDocument/semanticTokens/full","params":{)" + document + "}}}",
         R"({"jsonrpc":"2.0","id":2,"result":{"data":[1,0,3,5,0,1,0,3,5,0],"resultId":"1"}})"},
        {R"({"jsonrpc":"2.0","id":4,"method":"textDocument/codeAction","params":{)" + document +
             R"(},"range":{"start":{"line":2,"character":5},"end":{"line":2,"character":5}},"context":{"diagnostics":[]}}})",
         R"({"jsonrpc":"2.0","id":4,"result":[{"title":"Split into `= -`","kind":"quickfix","diagnostics":[)"
         R"({"range":{"start":{"line":2,"character":4},"end":{"line":2,"character":6}},"severity":1,"source":"qzls",)"
         R"("code":"UnknownSymbolOrOperand","message":"unknown operator '=-'"}],"isPreferred":true,"edit":{"changes":)"
         "{\"file:///\\\"q\u00e9\\\"\":[{\"range\":{\"start\":{\"line\":2,\"character\":4},\"end\":{\"line\":2,"
         R"("character":6}},"newText":"= -"}]}}}]})"},
        {R"({"jsonrpc":"2.0","id":"\u00e9\n","method":"nothing"})",
         "{\"jsonrpc\":\"2.0\",\"id\":\"\u00e9\\n\",\"error\":{\"code\":-32601,\"message\":\"no such method: "
         "nothing\"}}"},
        {R"({"jsonrpc":"2.0","id":3,"method":"shutdown"})", R"({"jsonrpc":"2.0","id":3,"result":null})"},
    };
    std::vector<std::string> bodies;
    // Built without a Session so that the raw bodies can be compared as text, before any parsing
    // would hide member order or escapes. `bodies` is captured by reference and is declared first,
    // so it outlives the server.
    Qzls::Server server([&bodies](std::string_view body) { bodies.emplace_back(body); }, [](std::string_view) {});
    for (const auto& [message, answer] : exchanges) {
        // Cleared for each message, so the comparison also proves that it caused exactly one body.
        bodies.clear();
        server.HandleMessage(message);
        EXPECT_EQ(bodies, std::vector<std::string>{answer}) << message;
    }
}

TEST(Server, FollowsTheLifecycle) {
    Session session;
    // Before initialize a request is answered with an error, while a notification, which has no
    // answer, is just dropped.
    EXPECT_EQ(ErrorCodeOf(session.Request("shutdown", nullptr)), Qzls::ErrorCode::serverNotInitialized);
    EXPECT_TRUE(
        session
            .Notify("textDocument/didOpen", {{"textDocument", {{"uri", "file:///a.qz"}, {"version", 1}, {"text", ""}}}})
            .empty());
    session.Initialize();
    EXPECT_EQ(session.server.OpenDocumentCount(), 0u) << "a notification before initialize is dropped";
    EXPECT_EQ(session.Request("shutdown", nullptr).at("result"), nullptr);
    // After shutdown even an unknown method gets invalidRequest and not methodNotFound, so the
    // state is checked before the method is looked up.
    for (const char* method : {"shutdown", "initialize", "textDocument/foldingRange", "nothing/such"}) {
        EXPECT_EQ(ErrorCodeOf(session.Request(method, json::object())), Qzls::ErrorCode::invalidRequest) << method;
    }
    EXPECT_FALSE(session.server.Exited());
    session.Notify("exit", nullptr);
    EXPECT_TRUE(session.server.Exited());
    // The status depends on whether shutdown came before exit: 0 here, 1 for the abrupt session
    // below.
    EXPECT_EQ(session.server.ExitStatus(), 0);
    // Once exited, the server does not answer requests at all, not even with an error.
    EXPECT_TRUE(session.Send({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "shutdown"}}).empty());

    Session abrupt;
    abrupt.Initialize();
    abrupt.Notify("exit", nullptr);
    EXPECT_TRUE(abrupt.server.Exited());
    EXPECT_EQ(abrupt.server.ExitStatus(), 1);
}

TEST(Connection, HandlesFramesAndStopsOnABrokenHeader) {
    Session session;
    Qzls::Connection& connection = session.connection;
    const std::string initialize = Qzls::EncodeFrame(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
    // A body that is not JSON leaves the framing intact, so Receive still returns true and the
    // client gets an error answer, the second of the two frames read back below.
    EXPECT_TRUE(connection.Receive(initialize + Qzls::EncodeFrame("nonsense")));
    FrameReader answers;
    answers.Append(session.written);
    const std::vector<Frame> frames = ReadAll(answers);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(json::parse(frames[1].body).at("error").at("code"), Qzls::ErrorCode::parseError);
    // A header without a usable length ends the connection: Receive returns false, the exit status
    // is 1 and the reason goes to the log.
    EXPECT_FALSE(connection.Receive("Content-Length: twelve\r\n\r\n"));
    EXPECT_EQ(connection.ExitStatus(), 1);
    ASSERT_EQ(session.logged.size(), 1u);
    EXPECT_NE(session.logged[0].find("Content-Length"), std::string::npos);
}

}  // namespace
