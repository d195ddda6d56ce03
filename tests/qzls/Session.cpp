/*
 * Drives the server in memory and collects what it sends. The message helpers end in SendBody,
 * which clears `sent`, hands the body to the server and returns a copy of what arrived meanwhile.
 * Output from the server and from the connection meets in Output, which keeps the raw frame and
 * the parsed body. Bytes given to `connection` directly bypass SendBody, so `sent` then grows from
 * call to call.
 */
#include "Session.h"

#include <gtest/gtest.h>

#include "qzls/rpc/Framing.h"

namespace Vastrel::Testing {

using nlohmann::json;

// The server emits bare bodies, so its sink frames them first; the connection's output is framed
// already.
Session::Session(std::optional<Diagnostics::ColumnUnit> forcedUnit)
    : server([this](std::string_view body) { Output(Qzls::EncodeFrame(body)); },
             [this](std::string_view line) { logged.emplace_back(line); }, forcedUnit),
      connection(
          server, [this](std::string_view frame) { Output(frame); },
          [this](std::string_view line) { logged.emplace_back(line); }) {}

void Session::Output(std::string_view frame) {
    written.append(frame);
    // The body starts after the blank line: in "Content-Length: 2\r\n\r\n{}" the separator is at
    // 17 and the body at 21.
    sent.push_back(json::parse(frame.substr(frame.find("\r\n\r\n") + 4)));
}

std::vector<json> Session::Send(const json& message) { return SendBody(message.dump()); }

std::vector<json> Session::SendBody(std::string_view body) {
    sent.clear();
    server.HandleMessage(body);
    return sent;
}

json Session::Request(const std::string& method, const json& params, int id) {
    const std::vector<json> answers = Send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
    // An ASSERT cannot be used in a function that returns a value, so the empty case is handled
    // below.
    EXPECT_EQ(answers.size(), 1u) << method;
    return answers.empty() ? json() : answers[0];
}

std::vector<json> Session::Notify(const std::string& method, const json& params) {
    return Send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

json Session::Initialize(const json& capabilities) {
    const json answer = Request("initialize", {{"capabilities", capabilities}}, 0);
    EXPECT_TRUE(answer.contains("result")) << answer;
    Notify("initialized", json::object());
    return answer;
}

std::vector<json> Session::Open(const std::string& uri, const std::string& text, int version) {
    return Notify("textDocument/didOpen",
                  {{"textDocument", {{"uri", uri}, {"languageId", "qz"}, {"version", version}, {"text", text}}}});
}

std::vector<json> Session::Change(const std::string& uri, int version, const json& changes) {
    return Notify("textDocument/didChange",
                  {{"textDocument", {{"uri", uri}, {"version", version}}}, {"contentChanges", changes}});
}

json Session::Tokens(const std::string& uri) {
    return Request("textDocument/semanticTokens/full", {{"textDocument", {{"uri", uri}}}}).at("result").at("data");
}

json OfferingEncodings(const json& encodings) { return {{"general", {{"positionEncodings", encodings}}}}; }

}  // namespace Vastrel::Testing
