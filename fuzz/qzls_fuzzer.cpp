// Feeds arbitrary bytes to the language server in one of two ways, chosen by the first byte:
// - as a byte stream of frames, cut into reads of a size that the second byte chooses, through the
//   same connection that the program runs;
// - as one message body, after an initialize and the opening of a document, and then as the text of
//   a document of its own, whose published diagnostics are checked, and then one group of the
//   requests about it, or none, as the second byte chooses: semantic tokens and their deltas; range
//   tokens and folding ranges; quick fixes of the whole text and of a range; completion, occurrences
//   and references; rename and selection ranges; pulled diagnostics.
// Every answer must be a JSON object of the protocol, and every token array well formed. The messages
// that are the same for every input are written once, and each input drives a few requests rather
// than all of them, so that the time goes to the message and the text rather than to answering the
// same requests over and over; each group still sees its share of the inputs.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzChecks.h"
#include "JsonReader.h"
#include "common/JsonWriter.h"
#include "diagnostics/JsonString.h"
#include "qzls/Server.h"
#include "qzls/rpc/Connection.h"
#include "qzls/rpc/Framing.h"

namespace {

using nlohmann::json;

using Vastrel::Fuzzing::Check;

// Every body the server sends is a JSON-RPC object: a response with an id, or a notification. An
// answer is checked while it is read, with nothing built, which keeps the checks off the allocator.
class AnswerCheck {
public:
    void null() { Scalar(); }
    void boolean(bool /*value*/) { Scalar(); }
    void number_integer() { Scalar(); }
    void number_float() { Scalar(); }
    void number_unsigned(std::uint64_t value) {
        if (Parent() == Role::Data) {
            CheckTokenNumber(value);
            return;
        }
        Scalar();
    }
    void string(const std::string& value) {
        if (Parent() == Role::Answer && field == "jsonrpc") {
            jsonrpc = value;
        } else if (Parent() == Role::Answer && field == "method") {
            method = value;
        }
        Scalar();
    }
    void start_object() { Enter(true); }
    void start_array() { Enter(false); }
    void end_object() { Leave(); }
    void end_array() { Leave(); }
    void key(const std::string& name) {
        field = name;
        if (Parent() == Role::Answer) {
            hasId |= name == "id";
            hasResult |= name == "result";
            hasError |= name == "error";
        }
    }

    void Finish() const {
        Check(jsonrpc == "2.0", "an answer says jsonrpc 2.0");
        if (hasId) {
            Check(hasResult != hasError, "a response has a result or an error");
            Check(tokenNumbers % 5 == 0, "token data is five numbers a token");
        } else if (method == "window/showMessage") {
            Check(!diagnostics.has_value(), "a message to the user is no diagnostics");  // a change out of step
        } else {
            Check(method == "textDocument/publishDiagnostics", "the only notification besides a message");
            Check(diagnostics.has_value() && *diagnostics <= 100, "at most 100 diagnostics");
        }
    }

private:
    // The containers whose contents are checked; every other one is only parsed.
    enum class Role : std::uint8_t { Answer, Result, Data, Params, Diagnostics, Other };

    [[nodiscard]] Role Parent() const { return open.empty() ? Role::Other : open.back(); }

    // What a container is, from where it stands; counts it when it is a diagnostic.
    Role RoleOfContainer(bool isObject) {
        const Role parent = Parent();
        if (open.empty()) {
            Check(isObject, "an answer is a JSON object");
            return Role::Answer;
        }
        Check(parent != Role::Data, "token data is five numbers a token");
        if (parent == Role::Diagnostics) {
            ++*diagnostics;
        }
        if (parent == Role::Answer && field == "result" && isObject) {
            return Role::Result;
        }
        if (parent == Role::Answer && field == "params" && isObject) {
            return Role::Params;
        }
        if (parent == Role::Result && field == "data") {
            Check(!isObject && !dataSeen, "token data is five numbers a token");
            dataSeen = true;
            return Role::Data;
        }
        if (parent == Role::Params && field == "diagnostics") {
            Check(!isObject && !diagnostics.has_value(), "diagnostics are one array");
            diagnostics = 0;
            return Role::Diagnostics;
        }
        return Role::Other;
    }

    void Scalar() {
        Check(!open.empty(), "an answer is a JSON object");
        Check(Parent() != Role::Data, "token data is five numbers a token");
        Check(!(Parent() == Role::Result && field == "data"), "token data is five numbers a token");
        Check(!(Parent() == Role::Params && field == "diagnostics"), "diagnostics are one array");
        if (Parent() == Role::Diagnostics) {
            ++*diagnostics;
        }
    }

    void Enter(bool isObject) { open.push_back(RoleOfContainer(isObject)); }

    void Leave() { open.pop_back(); }

    // Five numbers a token: line and column from the previous one, its length, its type, no modifiers.
    void CheckTokenNumber(std::uint64_t value) {
        const std::size_t place = tokenNumbers++ % 5;
        if (place == 2) {
            Check(value > 0, "a token is never empty");
        } else if (place == 3) {
            Check(value < 6, "types in the legend, no modifiers");
        } else if (place == 4) {
            Check(value == 0, "types in the legend, no modifiers");
        }
    }

    std::vector<Role> open;
    std::string field;
    std::string jsonrpc;
    std::string method;
    bool hasId = false;
    bool hasResult = false;
    bool hasError = false;
    bool dataSeen = false;
    std::size_t tokenNumbers = 0;
    std::optional<std::size_t> diagnostics;
};

void CheckMessage(std::string_view body) {
    AnswerCheck check;
    Check(Vastrel::Fuzzing::JsonReader(body, check).Read(), "an answer is a JSON object");
    check.Finish();
}

void FuzzStream(std::string_view bytes, std::size_t piece) {
    std::string output;
    const auto write = [&output](std::string_view frame) { output.append(frame); };
    const auto ignore = [](std::string_view /*line*/) {};
    Vastrel::Qzls::Server server([&write](std::string_view body) { write(Vastrel::Qzls::EncodeFrame(body)); }, ignore);
    Vastrel::Qzls::Connection connection(server, write, ignore);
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

// The requests about textUri, in groups that each make a few passes over its text. Each group is
// written for `placeCount` positions and ranges, of which the input's size chooses one.
constexpr std::uint32_t placeCount = 7;

json PositionAt(std::uint32_t place) { return {{"line", place / 2}, {"character", place * 3}}; }

json At(const json& document, std::uint32_t place) {
    return {{"textDocument", document}, {"position", PositionAt(place)}};
}

// The full answer, then a delta against it and one against the delta's own result.
std::vector<std::string> TokenRequests(const json& document, std::uint32_t /*place*/) {
    std::vector<std::string> requests = {Request(2, "textDocument/semanticTokens/full", {{"textDocument", document}})};
    for (const char* previous : {"1", "2"}) {
        requests.push_back(Request(12, "textDocument/semanticTokens/full/delta",
                                   {{"textDocument", document}, {"previousResultId", previous}}));
    }
    return requests;
}

std::vector<std::string> RangeRequests(const json& document, std::uint32_t place) {
    const json range = {{"start", {{"line", 0}, {"character", place}}}, {"end", {{"line", place}, {"character", 3}}}};
    return {Request(4, "textDocument/semanticTokens/range", {{"textDocument", document}, {"range", range}}),
            Request(3, "textDocument/foldingRange", {{"textDocument", document}})};
}

// Of the whole text, then of a place asked for by the fixes' own kind or by the kind above every other.
std::vector<std::string> QuickFixRequests(const json& document, std::uint32_t place) {
    const json whole = {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 1 << 30}, {"character", 0}}}};
    const json onLine = {{"start", {{"line", place}, {"character", 1}}}, {"end", {{"line", place}, {"character", 1}}}};
    const json only = place % 2 == 0 ? json::array({"quickfix"}) : json::array({""});
    return {Request(6, "textDocument/codeAction",
                    {{"textDocument", document}, {"range", whole}, {"context", {{"diagnostics", json::array()}}}}),
            Request(7, "textDocument/codeAction",
                    {{"textDocument", document},
                     {"range", onLine},
                     {"context", {{"diagnostics", json::array()}, {"only", only}}}})};
}

std::vector<std::string> OccurrenceRequests(const json& document, std::uint32_t place) {
    json references = At(document, place);
    references["context"] = {{"includeDeclaration", true}};
    return {Request(6, "textDocument/completion", At(document, place)),
            Request(7, "textDocument/documentHighlight", At(document, place)),
            Request(8, "textDocument/references", references)};
}

std::vector<std::string> RenameRequests(const json& document, std::uint32_t place) {
    json rename = At(document, place);
    rename["newName"] = place % 2 == 0 ? "renamed" : "while";
    const json positions = json::array({PositionAt(place), {{"line", 0}, {"character", 0}}});
    return {Request(9, "textDocument/prepareRename", At(document, place)), Request(10, "textDocument/rename", rename),
            Request(11, "textDocument/selectionRange", {{"textDocument", document}, {"positions", positions}})};
}

// No workspace folder, so that the run reads no file.
std::vector<std::string> PulledDiagnosticRequests(const json& document, std::uint32_t /*place*/) {
    return {Request(13, "textDocument/diagnostic", {{"textDocument", document}}),
            Request(14, "workspace/diagnostic", {{"previousResultIds", json::array()}})};
}

using GroupRequests = std::vector<std::string> (*)(const json& document, std::uint32_t place);
constexpr std::array<GroupRequests, 6> groupRequests = {TokenRequests,      RangeRequests,  QuickFixRequests,
                                                        OccurrenceRequests, RenameRequests, PulledDiagnosticRequests};
constexpr std::size_t groupCount = groupRequests.size();

// The messages of every session but the input's own, the same for every input and so written once.
struct Session {
    std::string initialize;
    std::string open;
    std::pair<std::string, std::string> openText;  // the opening of textUri, before and after its text
    std::string shutdown;
    std::array<std::array<std::vector<std::string>, placeCount>, groupCount> groups;  // by group, then place
};

// A didOpen of textUri cut where its text goes, so that a text already written as JSON is put in as it is.
std::pair<std::string, std::string> OpenAroundText() {
    const std::string open = Open(textUri, "").dump();
    const std::string emptyText = R"("text":"")";
    const std::size_t at = open.find(emptyText) + emptyText.size() - 2;
    return {open.substr(0, at), open.substr(at + 2)};
}

Session MakeSession(bool utf8) {
    const json encodings = utf8 ? json::array({"utf-8"}) : json::array();
    Session session{Request(1, "initialize", {{"capabilities", {{"general", {{"positionEncodings", encodings}}}}}}),
                    Open(fixedUri, "func f() {\n\tx = \"\xC3\xA9\"\n}\n").dump(),
                    OpenAroundText(),
                    Request(5, "shutdown", nullptr),
                    {}};
    const json document = {{"uri", textUri}};
    for (std::size_t group = 0; group < groupCount; ++group) {
        for (std::uint32_t place = 0; place < placeCount; ++place) {
            session.groups[group][place] = groupRequests[group](document, place);
        }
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

// The group of requests that an input drives, chosen by a byte of it: past the last group, as for a
// quarter of the inputs, none, so that those spend their time on the message and the text alone.
std::size_t ChosenGroup(std::uint8_t choice) { return choice % (groupCount + 2); }

void FuzzMessage(std::string_view body, bool utf8, std::size_t group) {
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
    std::string openText = messages.openText.first;
    Vastrel::Diagnostics::AppendJsonString(openText, body);
    openText += messages.openText.second;
    server.HandleMessage(openText);
    if (group < groupCount) {
        for (const std::string& request : messages.groups[group][body.size() % placeCount]) {
            server.HandleMessage(request);
        }
    }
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
        FuzzMessage(rest, (data[0] & 2) != 0, ChosenGroup(data[1]));
    }
    return 0;
}
