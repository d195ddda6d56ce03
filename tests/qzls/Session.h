#pragma once

// A language server driven in process, as the qzls tests drive it: message bodies handed straight to
// the server, or bytes through the connection that the program runs, with each body it sends back
// parsed and each line it logs kept.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/SourcePositions.h"
#include "qzls/Server.h"
#include "qzls/rpc/Connection.h"

namespace Vastrel::Testing {

class Session {
public:
    explicit Session(std::optional<Diagnostics::ColumnUnit> forcedUnit = std::nullopt);
    // The sinks point back into the session.
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Hands a message to the server; what it sent in answer.
    std::vector<nlohmann::json> Send(const nlohmann::json& message);
    std::vector<nlohmann::json> SendBody(std::string_view body);
    // The one answer to a request, which is expected; null when there is none.
    nlohmann::json Request(const std::string& method, const nlohmann::json& params, int id = 7);
    std::vector<nlohmann::json> Notify(const std::string& method, const nlohmann::json& params);

    // initialize with the client's capabilities, which is expected to succeed, and then initialized: the
    // answer to initialize. `sent` then holds what initialized brought.
    nlohmann::json Initialize(const nlohmann::json& capabilities = nlohmann::json::object());
    std::vector<nlohmann::json> Open(const std::string& uri, const std::string& text, int version = 1);
    std::vector<nlohmann::json> Change(const std::string& uri, int version, const nlohmann::json& changes);
    // The data array of the document's semantic tokens.
    nlohmann::json Tokens(const std::string& uri);

    Qzls::Server server;
    // Takes bytes as the program's standard input does; its output goes to `written` and `sent` too.
    Qzls::Connection connection;
    // What the server and the connection sent since the last Send, SendBody, Request or Notify, in order.
    std::vector<nlohmann::json> sent;
    // Every frame that the server and the connection sent, as the program writes them.
    std::string written;
    std::vector<std::string> logged;

private:
    void Output(std::string_view frame);
};

// The capabilities of a client that offers these position encodings.
nlohmann::json OfferingEncodings(const nlohmann::json& encodings);

}  // namespace Vastrel::Testing
