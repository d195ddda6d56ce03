// Feeds arbitrary bytes to the language server in one of two ways, chosen by the first byte:
// - as a byte stream of frames, cut into reads of a size that the second byte chooses, through the
//   same connection that the program runs;
// - as one message body, after an initialize and the opening of a document, and then as the text of
//   a document of its own, whose semantic tokens, range tokens and folding ranges are checked.
// Every answer must be a JSON object of the protocol, and every token array well formed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzChecks.h"
#include "qzls/Connection.h"
#include "qzls/Framing.h"
#include "qzls/Server.h"

namespace {

using nlohmann::json;

using Vastrel::Fuzzing::Check;

// Every body the server sends is a JSON-RPC object: a response with an id, or a notification.
void CheckMessage(std::string_view body) {
    const json message = json::parse(body, nullptr, false);
    Check(message.is_object(), "an answer is a JSON object");
    Check(message.value("jsonrpc", "") == "2.0", "an answer says jsonrpc 2.0");
    if (message.contains("id")) {
        Check(message.contains("result") != message.contains("error"), "a response has a result or an error");
        if (message.contains("result") && message["result"].is_object() && message["result"].contains("data")) {
            const json& data = message["result"]["data"];
            Check(data.is_array() && data.size() % 5 == 0, "token data is five numbers a token");
            for (std::size_t i = 0; i < data.size(); i += 5) {
                Check(data[i + 2].get<std::uint64_t>() > 0, "a token is never empty");
                Check(data[i + 3].get<std::uint64_t>() < 6 && data[i + 4] == 0, "types in the legend, no modifiers");
            }
        }
    } else {
        Check(message.value("method", "") == "textDocument/publishDiagnostics", "the only notification");
        Check(message["params"]["diagnostics"].size() <= 100, "at most 100 diagnostics");
    }
}

void FuzzStream(std::string_view bytes, std::size_t piece) {
    std::string output;
    Vastrel::Qzls::Connection connection([&output](std::string_view frame) { output.append(frame); },
                                         [](std::string_view) {});
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        if (!connection.Receive(bytes.substr(at, piece))) {
            break;
        }
    }
    const int status = connection.ExitStatus();
    Check(status == 0 || status == 1, "the exit status is 0 or 1");
    Vastrel::Qzls::FrameReader answers;
    answers.Append(output);
    while (auto frame = answers.Next()) {
        Check(frame->kind == Vastrel::Qzls::Frame::Kind::Message, "the server writes whole frames");
        CheckMessage(frame->body);
    }
    Check(!answers.HasPartialFrame(), "nothing but frames on the output");
}

std::string Request(int id, const char* method, const json& params) {
    return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}.dump();
}

const char* const fixedUri = "file:///fuzz.qz";
const char* const textUri = "file:///text.qz";

json Open(const char* uri, const std::string& text) {
    return {{"jsonrpc", "2.0"},
            {"method", "textDocument/didOpen"},
            {"params", {{"textDocument", {{"uri", uri}, {"languageId", "qz"}, {"version", 1}, {"text", text}}}}}};
}

// The messages of every session but the input's own, the same for every input and so written once.
struct Session {
    std::string initialize;
    std::string open;
    std::string tokens;
    std::string folding;
    std::array<std::string, 7> ranges;  // chosen by the input's size
    std::string shutdown;
};

Session MakeSession(bool utf8) {
    const json encodings = utf8 ? json::array({"utf-8"}) : json::array();
    const json document = {{"uri", textUri}};
    Session session{Request(1, "initialize", {{"capabilities", {{"general", {{"positionEncodings", encodings}}}}}}),
                    Open(fixedUri, "func f() {\n\tx = \"\xC3\xA9\"\n}\n").dump(),
                    Request(2, "textDocument/semanticTokens/full", {{"textDocument", document}}),
                    Request(3, "textDocument/foldingRange", {{"textDocument", document}}),
                    {},
                    Request(5, "shutdown", nullptr)};
    for (std::uint32_t line = 0; line < session.ranges.size(); ++line) {
        session.ranges[line] = Request(
            4, "textDocument/semanticTokens/range",
            {{"textDocument", document},
             {"range", {{"start", {{"line", 0}, {"character", line}}}, {"end", {{"line", line}, {"character", 3}}}}}});
    }
    return session;
}

const Session& SessionMessages(bool utf8) {
    static const Session withUtf8 = MakeSession(true);
    static const Session withoutUtf8 = MakeSession(false);
    return utf8 ? withUtf8 : withoutUtf8;
}

// The answers to the opening messages are the same for every input but for a fault: each distinct
// answer is checked in full once, and one seen before passes as it did then.
void CheckOpeningAnswer(std::string_view body) {
    static std::set<std::string, std::less<>> checked;
    if (checked.contains(body)) {
        return;
    }
    CheckMessage(body);
    if (checked.size() < 16) {
        checked.emplace(body);
    }
}

void FuzzMessage(std::string_view body, bool utf8) {
    bool opening = true;
    Vastrel::Qzls::Server server(
        [&opening](std::string_view answer) { opening ? CheckOpeningAnswer(answer) : CheckMessage(answer); },
        [](std::string_view) {});
    const Session& messages = SessionMessages(utf8);
    server.HandleMessage(messages.initialize);
    server.HandleMessage(messages.open);
    opening = false;
    server.HandleMessage(body);

    // The same bytes as a document's text (invalid UTF-8 replaced, as a client's JSON could not carry it).
    const std::string text = json(std::string(body)).dump(-1, ' ', false, json::error_handler_t::replace);
    server.HandleMessage(Open(textUri, json::parse(text).get<std::string>()).dump());
    server.HandleMessage(messages.tokens);
    server.HandleMessage(messages.folding);
    server.HandleMessage(messages.ranges[body.size() % messages.ranges.size()]);
    server.HandleMessage(messages.shutdown);
    Check(server.ExitStatus() == 0, "shutdown was received");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    if ((data[0] & 1) == 0) {
        FuzzStream(rest, std::size_t{data[1]} + 1);
    } else {
        FuzzMessage(rest, (data[0] & 2) != 0);
    }
    return 0;
}
