// The server at the edges that real clients reach: an oversized request answered from the head of its
// body, lone surrogate escapes, a change that cannot be applied, code-point columns and a position
// encoding forced on the server.

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Session.h"
#include "qzls/Analysis.h"
#include "qzls/Document.h"
#include "qzls/Server.h"
#include "qzls/rpc/Connection.h"
#include "qzls/rpc/Framing.h"
#include "qzls/rpc/JsonRpc.h"
#include "qzls/rpc/OversizedRequest.h"

namespace {

using namespace Vastrel;
using Diagnostics::ColumnUnit;
using nlohmann::json;
using Testing::Session;

// A text in JSON, as a message carries it; `\u` escapes are left as they are.
std::string Quoted(const std::string& escaped) { return "\"" + escaped + "\""; }

// The head is cut anywhere, so a row may stop inside a string or an object. Three outcomes are
// told apart: an id that was read is echoed, an id that is unusable or unknown gives an error with
// a null id, and a message recognised as a notification gets no answer.
TEST(OversizedRequest, TheIdIsReadFromTheHeadAsAnyIdIs) {
    struct Case {
        std::string head;
        // A nullptr row makes an optional that holds JSON null, so an answer is still expected
        // there; nullopt alone stands for silence.
        std::optional<json> id;  // none: no answer at all
    };
    // Integers and strings count as ids; fractions, exponents, arrays and null do not.
    // 12345678901234567890 is too big for a signed 64-bit integer but fits an unsigned one. A head
    // ending in 17 might have gone on as 170, so that number is not trusted. With the method read
    // and params reached before an id, the message is taken for a notification; with params first
    // and cut off, nothing is known and the id is null.
    const std::vector<Case> cases = {
        {R"({"jsonrpc":"2.0","id":7,"method":"m","params":{"text":"xxx)", 7},
        {R"( { "id" : -12 , "method":"m","params":[)", -12},
        {R"({"id":12345678901234567890,"params":)", 12345678901234567890u},
        {R"({"id":"a\"b\u00e9\ud800","method":"m")", "a\"b\u00e9\ufffd"},
        {R"({"\u0069d":9,"params":)", 9},  // the member's name escaped
        // Nested members named id, and brackets and quotes in strings, are skipped over.
        {R"({"params":{"id":3,"s":"}\"{[","a":[{"id":5}]},"jsonrpc":"2.0","id":4,"method":"m")", 4},
        {R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"text":"x)", std::nullopt},
        {R"({"method":"m","id":2,"params":{)", 2},
        {R"({"method":"exit"})", std::nullopt},
        {R"({"jsonrpc":"2.0","params":{"text":"x)", nullptr},  // params first: the id is out of reach
        {R"({"jsonrpc":"2.0","id":1.5,"method":"m")", nullptr},
        {R"({"jsonrpc":"2.0","id":1e2,"method":"m")", nullptr},
        {R"({"id":[1],"method":"m")", nullptr},
        {R"({"id":null,"method":"m")", nullptr},
        {R"({"id":"unterminated)", nullptr},
        {R"({"id":17)", nullptr},  // the head ends where the number might go on
        {R"({"jsonrpc":"2.0" "id":1})", nullptr},
        {"[1,2", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        // The size is passed separately because the head does not tell how long the whole body
        // was.
        const std::optional<std::string> answer = Qzls::OversizedAnswer(c.head, 70000000, Qzls::maxBodySize);
        // Once both sides agree, an answer that is present means `c.id` can be dereferenced below.
        ASSERT_EQ(answer.has_value(), c.id.has_value()) << c.head;
        if (!answer) {
            continue;
        }
        const json parsed = json::parse(*answer);
        EXPECT_EQ(parsed.at("id"), *c.id) << c.head;
        EXPECT_EQ(parsed.at("error").at("code"), Qzls::ErrorCode::invalidRequest);
        // The limit is spelled out in decimal, so a change to maxBodySize has to be made here too.
        EXPECT_EQ(parsed.at("error").at("message"),
                  "the message of 70000000 bytes is over the limit of 67108864 bytes and was skipped");
    }
}

// The oversized body must be skipped to its exact last byte, or the small frame behind it would
// not be read as "next".
TEST(OversizedRequest, TheReaderKeepsOnlyTheHeadOfTheSkippedBody) {
    // The four bytes of "next" fit in this limit, while both sizes below exceed it.
    constexpr std::size_t limit = 16;
    for (const std::size_t size : {std::size_t{100}, Qzls::oversizedHeadSize + 5000}) {
        std::string body(size, 'x');
        for (std::size_t at = 0; at < size; ++at) {
            // The letters repeat every 26 bytes, so offset 27 holds 'b'. A head that lost or
            // shifted a few bytes would compare unequal, which a run of one letter would hide.
            body[at] = static_cast<char>('a' + at % 26);
        }
        const std::string stream = Qzls::EncodeFrame(body) + Qzls::EncodeFrame("next");
        Qzls::FrameReader reader(limit);
        std::vector<Qzls::Frame> frames;
        // Pieces of seven bytes split the header as well as the body: the first piece of the
        // stream is just "Content". The last piece may be shorter, as substr stops at the end.
        for (std::size_t at = 0; at < stream.size(); at += 7) {
            reader.Append(std::string_view(stream).substr(at, 7));
            // Next is called until it has nothing more, since one piece can end a frame and begin
            // another.
            while (std::optional<Qzls::Frame> frame = reader.Next()) {
                frames.push_back(std::move(*frame));
            }
        }
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0].kind, Qzls::Frame::Kind::Oversized);
        EXPECT_EQ(frames[0].size, size);
        // For a body shorter than oversizedHeadSize substr gives the whole body, so nothing may be
        // cut from it.
        EXPECT_EQ(frames[0].body, body.substr(0, Qzls::oversizedHeadSize));
        EXPECT_EQ(frames[1].body, "next");
    }
}

TEST(OversizedRequest, TheConnectionAnswersItAndGoesOn) {
    Session session;
    Qzls::Connection& connection = session.connection;
    // A reference to the parsed bodies, not to the raw text in `session.written`. Receive does not
    // clear them, so the answers to all three requests add up and are found by index.
    const std::vector<json>& written = session.sent;
    connection.Receive(Qzls::EncodeFrame(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})"));
    const std::string head = R"({"jsonrpc":"2.0","id":"big","method":"textDocument/didOpen","params":{"s":")";
    // One byte over the limit, the smallest size that is refused.
    const std::size_t size = Qzls::maxBodySize + 1;
    // The header is written by hand because EncodeFrame would need the whole body of over 64 MiB
    // as one string.
    connection.Receive("Content-Length: " + std::to_string(size) + "\r\n\r\n" + head);
    const std::string chunk(1 << 20, 'x');
    // Counting starts after the 75 bytes of the head, and the last chunk is cut to what remains:
    // 63 full chunks and one of 1048502 bytes. Any surplus would be read as the start of the next
    // frame and spoil the shutdown request.
    for (std::size_t sent = head.size(); sent < size; sent += chunk.size()) {
        connection.Receive(std::string_view(chunk).substr(0, std::min(chunk.size(), size - sent)));
    }
    connection.Receive(Qzls::EncodeFrame(R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})"));
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[1].at("id"), "big");
    EXPECT_EQ(written[1].at("error").at("code"), Qzls::ErrorCode::invalidRequest);
    EXPECT_EQ(written[2].at("id"), 2);
    // Only the presence of the member is checked, as the result of a shutdown is null in the
    // protocol.
    EXPECT_TRUE(written[2].contains("result"));
}

// JSON can escape half a surrogate pair, which has no UTF-8 form, and nlohmann's parser rejects
// it. Here such a half becomes U+FFFD and the rest of the message is kept.
TEST(LoneSurrogates, AreReadAsTheReplacementCharacter) {
    // The left side is raw, so the escapes reach the reader undecoded. Pairing goes from left to
    // right: in the fifth row the first high one is alone and the second joins the low one to make
    // U+10000. An escaped backslash uses up both its characters, so the `ud800` after it is plain
    // text.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"(\ud800)", "\ufffd"},
        {R"(\uDBFF)", "\ufffd"},
        {R"(\udc00x)", "\ufffdx"},                      // a low one alone
        {R"(\ud800\u0041)", "\ufffdA"},                 // a high one before no low one
        {R"(\ud800\ud800\udc00)", "\ufffd\U00010000"},  // the second high one pairs
        {R"(\ud83d\ude00\ude00)", "\U0001F600\ufffd"},  // a pair, then a low one alone
        {R"(\\ud800)", "\\ud800"},                      // an escaped backslash, and no escape after it
        {R"(\\\ud800\"\u00e9)", "\\\ufffd\"\u00e9"},
        {R"(plain)", "plain"},
    };
    for (const auto& [escaped, expected] : cases) {
        // The escapes are pasted into the message, since dumping them from a json value would
        // double their backslashes.
        const auto read = Qzls::ReadMessage(R"({"jsonrpc":"2.0","method":"m","params":)" + Quoted(escaped) + "}");
        ASSERT_TRUE(std::holds_alternative<Qzls::Message>(read)) << escaped;
        EXPECT_EQ(std::get<Qzls::Message>(read).params, expected) << escaped;
    }
    // Three hex digits are a malformed escape and not a lone surrogate, so this remains a parse
    // error.
    const auto broken = Qzls::ReadMessage(R"({"jsonrpc":"2.0","method":"m","params":"\ud80"})");
    ASSERT_TRUE(std::holds_alternative<Qzls::EnvelopeError>(broken));
    EXPECT_EQ(std::get<Qzls::EnvelopeError>(broken).code, Qzls::ErrorCode::parseError);
}

// The position encoding that the server chose of those offered.
std::string Start(Session& session, const json& offered) {
    // A member that is missing makes at() throw, which fails the test here instead of yielding an
    // empty name to compare.
    return session.Initialize(Testing::OfferingEncodings(offered))
        .at("result")
        .at("capabilities")
        .at("positionEncoding")
        .get<std::string>();
}

// Lines and characters count from zero and the end is exclusive; what a character measures depends
// on the encoding agreed on.
json Range(int startLine, int startCharacter, int endLine, int endCharacter) {
    return {{"start", {{"line", startLine}, {"character", startCharacter}}},
            {"end", {{"line", endLine}, {"character", endCharacter}}}};
}

// A change with a range replaces that part; a change without one, as used further down, replaces
// the whole text.
json Edit(const json& range, const std::string& text) { return {{"range", range}, {"text", text}}; }

TEST(LoneSurrogates, ADocumentHoldingOneOpensWithItsPositionsRight) {
    // Each token is five numbers: line step, column step, length, type and modifiers. The string
    // is two quotes around U+FFFD, so it is 3 long in UTF-16 and 1 + 3 + 1 = 5 in UTF-8; after one
    // space, x starts at 4 or 6.
    for (const auto& [offered, lengths] : std::vector<std::pair<std::string, json>>{
             {"utf-16", json({0, 0, 3, 2, 0, 0, 4, 1, 4, 0})}, {"utf-8", json({0, 0, 5, 2, 0, 0, 6, 1, 4, 0})}}) {
        Session session;
        Start(session, {offered});
        // Written as raw JSON for SendBody, because Open takes text that is already decoded and
        // could not carry the escapes.
        const std::string didOpen =
            R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///s.qz",)"
            R"("languageId":"qz","version":1,"text":"\"\ud800\" x\n\udc00"}}})";
        const std::vector<json> published = session.SendBody(didOpen);
        ASSERT_EQ(published.size(), 1u);
        // The lone low surrogate on the second line is one invalid character of one UTF-16 unit.
        const json& diagnostics = published[0].at("params").at("diagnostics");
        // The replacement character inside the string literal is not reported, only the one
        // outside.
        ASSERT_EQ(diagnostics.size(), 1u);
        EXPECT_EQ(diagnostics[0].at("range"), Range(1, 0, 1, offered == "utf-8" ? 3 : 1));
        EXPECT_EQ(session.Tokens("file:///s.qz"), lengths) << offered;
    }
}

TEST(OutOfStep, ADocumentKeepsItsTextUntilAWholeOneComes) {
    // The steps below run on this one document, so each starts from the text and the state that
    // the step before left.
    Qzls::Document document("ab\ncd", 1);
    const Qzls::TextChange beyond{Qzls::TextRange{{5, 0}, {5, 1}}, "x"};
    const Qzls::TextChange insert{Qzls::TextRange{{0, 0}, {0, 0}}, "y"};
    using Kind = Qzls::SyncOutcome::Kind;
    struct Step {
        std::vector<Qzls::TextChange> changes;
        Kind outcome;
        std::string text;
    };
    // A list of changes applies as a whole or not at all. In the fourth row the first insert is
    // passed over, "new" replaces the text and the last insert makes "ynew". In the sixth, "a" is
    // dropped along with the bad change, and the outcome is Lost again because the whole text had
    // put the document back in step.
    const std::vector<Step> steps = {
        {{insert}, Kind::Applied, "yab\ncd"},
        {{insert, beyond}, Kind::Lost, "yab\ncd"},                         // none of them
        {{insert}, Kind::StillOutOfStep, "yab\ncd"},                       // made to a text the server does not have
        {{insert, {std::nullopt, "new"}, insert}, Kind::Applied, "ynew"},  // from the whole text on
        {{beyond}, Kind::Lost, "ynew"},
        {{{std::nullopt, "a"}, beyond}, Kind::Lost, "ynew"},  // mended, and lost again
        {{{std::nullopt, "whole"}}, Kind::Applied, "whole"},
    };
    std::int64_t version = 1;
    for (const Step& step : steps) {
        const Qzls::SyncOutcome outcome = document.Synchronize(step.changes, ++version, ColumnUnit::Utf16);
        EXPECT_EQ(outcome.kind, step.outcome) << "version " << version;
        // A problem is described only at the moment of losing step, not for the edits ignored
        // afterwards.
        EXPECT_EQ(outcome.problem.empty(), step.outcome != Kind::Lost) << "version " << version;
        EXPECT_EQ(document.Text(), step.text) << "version " << version;
        EXPECT_EQ(document.OutOfStep(), step.outcome != Kind::Applied) << "version " << version;
        // The version moves on even when the changes are dropped, so it stays the client's number.
        EXPECT_EQ(document.Version(), version);
    }
}

TEST(OutOfStep, TheUserIsToldAndTheDiagnosticsSaySoUntilMended) {
    const std::string uri = "file:///o.qz";
    Session session;
    Start(session, json::array());
    session.Notify("textDocument/didOpen",
                   {{"textDocument", {{"uri", uri}, {"languageId", "qz"}, {"version", 1}, {"text", "x = 1 ^\n"}}}});
    const json tokensBefore = session.Tokens(uri);
    // Compared as a whole below, so it must be the only diagnostic: the one for `^` is not
    // published while the text is out of step.
    const json outOfStep = {{"range", Range(0, 0, 0, 0)},
                            {"severity", 1},
                            {"source", "qzls"},
                            {"code", "OutOfStep"},
                            {"message", std::string(Qzls::outOfStepMessage)}};

    std::vector<json> sent = session.Change(uri, 2, json::array({Edit(Range(4, 0, 4, 1), "y")}));
    // The message to the user comes first, then the diagnostics.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].at("method"), "window/showMessage");
    EXPECT_EQ(sent[0].at("params").at("type"), 1);
    const std::string told = sent[0].at("params").at("message").get<std::string>();
    EXPECT_NE(told.find(uri), std::string::npos) << told;
    EXPECT_NE(told.find("the range starts at 4:0, beyond the last line"), std::string::npos) << told;
    EXPECT_EQ(sent[1].at("params"), json({{"uri", uri}, {"version", 2}, {"diagnostics", {outOfStep}}}));
    // Sending does not clear `logged`, so this also shows that nothing was logged while starting
    // and opening.
    ASSERT_EQ(session.logged.size(), 1u);

    // Later edits are not applied, and said nothing more of; the tokens are still the server's text's.
    sent = session.Change(uri, 3, json::array({Edit(Range(0, 0, 0, 1), "zz")}));
    // This edit would fit the text the server holds, yet only the diagnostics come back, with no
    // second message to the user.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].at("params"), json({{"uri", uri}, {"version", 3}, {"diagnostics", {outOfStep}}}));
    EXPECT_EQ(session.Tokens(uri), tokensBefore);

    // A whole text mends it.
    sent = session.Change(uri, 4, json::array({{{"text", "^ a"}}}));
    ASSERT_EQ(sent.size(), 1u);
    // A reference into `sent`, to be read before `sent` is assigned again below.
    const json& mended = sent[0].at("params").at("diagnostics");
    ASSERT_EQ(mended.size(), 1u);
    EXPECT_EQ(mended[0].at("code"), "InvalidCharacter");

    // So does closing and reopening it.
    session.Change(uri, 5, json::array({Edit(Range(9, 0, 9, 0), "y")}));
    session.Notify("textDocument/didClose", {{"textDocument", {{"uri", uri}}}});
    sent = session.Notify("textDocument/didOpen",
                          {{"textDocument", {{"uri", uri}, {"languageId", "qz"}, {"version", 1}, {"text", "a"}}}});
    ASSERT_EQ(sent.size(), 1u);
    // The lost state does not outlive the close, though the URI is the same and the version starts
    // again at 1.
    EXPECT_TRUE(sent[0].at("params").at("diagnostics").empty());
}

TEST(PositionEncodings, TheBestOfferedOrTheForcedOne) {
    struct Case {
        json offered;
        std::optional<ColumnUnit> forced;
        std::string chosen;
    };
    // The order of the offer does not matter: UTF-8 is preferred to UTF-16, and UTF-16 to UTF-32.
    // With nothing known on offer the choice is UTF-16, the protocol's default. A forced unit wins
    // even when the client did not offer it.
    const std::vector<Case> cases = {
        {json::array({"utf-32"}), std::nullopt, "utf-32"},
        {json::array({"utf-32", "utf-16"}), std::nullopt, "utf-16"},
        {json::array({"utf-16", "utf-32", "utf-8"}), std::nullopt, "utf-8"},
        {json::array({"utf-7"}), std::nullopt, "utf-16"},
        {json::array({"utf-16"}), ColumnUnit::Utf8, "utf-8"},
        {json::array({"utf-8"}), ColumnUnit::Utf16, "utf-16"},
        {json::array(), ColumnUnit::Utf32, "utf-32"},
    };
    for (const Case& c : cases) {
        Session session(c.forced);
        EXPECT_EQ(Start(session, c.offered), c.chosen) << c.offered;
    }
}

// A character outside the BMP is one code point, two UTF-16 units and four bytes; a combining mark a
// code point of its own.
TEST(PositionEncodings, CodePointsInTokensDiagnosticsAndChanges) {
    const std::string uri = "file:///u.qz";
    // The string is a quote, an emoji, e, a combining mark and a quote: 5 code points, 1 + 2 + 1 +
    // 1 + 1 = 6 UTF-16 units, or 1 + 4 + 1 + 2 + 1 = 9 bytes. One space later, b starts at 6, 7 or
    // 10.
    const std::string text = "\"\U0001F600e\u0301\" b\n\U0001F600 ^";
    struct Case {
        std::string encoding;
        json tokens;            // the string, then b
        json diagnosticRanges;  // the emoji and ^ on the second line
        json caretRange;        // where ^ is, to replace it
    };
    const std::vector<Case> cases = {
        {"utf-32", {0, 0, 5, 2, 0, 0, 6, 1, 4, 0}, {Range(1, 0, 1, 1), Range(1, 2, 1, 3)}, Range(1, 2, 1, 3)},
        {"utf-16", {0, 0, 6, 2, 0, 0, 7, 1, 4, 0}, {Range(1, 0, 1, 2), Range(1, 3, 1, 4)}, Range(1, 3, 1, 4)},
        {"utf-8", {0, 0, 9, 2, 0, 0, 10, 1, 4, 0}, {Range(1, 0, 1, 4), Range(1, 5, 1, 6)}, Range(1, 5, 1, 6)},
    };
    for (const Case& c : cases) {
        Session session;
        // Stops at a wrong encoding, since every column after it would be measured in another
        // unit.
        ASSERT_EQ(Start(session, {c.encoding}), c.encoding);
        const std::vector<json> opened =
            session.Notify("textDocument/didOpen",
                           {{"textDocument", {{"uri", uri}, {"languageId", "qz"}, {"version", 1}, {"text", text}}}});
        ASSERT_EQ(opened.size(), 1u);
        // Gathered in the order of publishing, which the comparison therefore checks too.
        json ranges = json::array();
        for (const json& diagnostic : opened[0].at("params").at("diagnostics")) {
            ranges.push_back(diagnostic.at("range"));
        }
        EXPECT_EQ(ranges, c.diagnosticRanges) << c.encoding;
        EXPECT_EQ(session.Tokens(uri), c.tokens) << c.encoding;
        const std::vector<json> changed = session.Change(uri, 2, json::array({Edit(c.caretRange, "c")}));
        ASSERT_EQ(changed.size(), 1u);
        // Columns read in the wrong unit would show here: 2 to 3 taken as UTF-16 would replace the
        // space and leave `^` in place.
        EXPECT_EQ(changed[0].at("params").at("diagnostics").size(), 1u) << c.encoding << ": only the emoji is left";
        // Three tokens of five numbers each: the string, b and c. The emoji yields none.
        EXPECT_EQ(session.Tokens(uri).size(), 15u) << c.encoding << ": c is a token";
    }
}

}  // namespace
