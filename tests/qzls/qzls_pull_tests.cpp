// Diagnostics that the client asks for: document and workspace reports with their result ids, the
// answer limit, and the server's own requests (the registration of watched files, the refresh) with the
// client's responses to them.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Process.h"
#include "Session.h"
#include "common/FileUri.h"
#include "qzls/PullDiagnostics.h"
#include "qzls/Server.h"
#include "qzls/rpc/JsonRpc.h"

namespace {

using namespace Vastrel;
using nlohmann::json;
using Testing::Session;
using Testing::TempDir;
using Testing::WriteFileBytes;

// The report of one document, the one the client holds named.
json Report(Session& client, const std::string& uri, const std::optional<std::string>& previous = std::nullopt) {
    json params = {{"textDocument", {{"uri", uri}}}};
    if (previous) {
        params["previousResultId"] = *previous;
    }
    return client.Request("textDocument/diagnostic", params);
}

const json pullCapabilities = {{"textDocument", {{"diagnostic", json::object()}}}};
const char* const uri = "file:///a.qz";
const std::string faulty = "x =- 1 ;\n\"open\n";

TEST(DocumentReport, HasThePublishedDiagnosticsAndIsUnchangedWhileTheyAre) {
    Session pushed;
    pushed.Initialize();
    const std::vector<json> published = pushed.Open(uri, faulty);
    ASSERT_EQ(published.size(), 1u);

    Session pulling;
    pulling.Initialize(pullCapabilities);
    EXPECT_TRUE(pulling.Open(uri, faulty).empty()) << "a client that pulls gets nothing pushed";
    const json full = Report(pulling, uri).at("result");
    EXPECT_EQ(full.at("kind"), "full");
    EXPECT_EQ(full.at("items"), published[0].at("params").at("diagnostics"));
    EXPECT_EQ(full.at("items").size(), 3u);
    const std::string id = full.at("resultId");

    EXPECT_EQ(Report(pulling, uri, id).at("result"), json({{"kind", "unchanged"}, {"resultId", id}}));
    EXPECT_EQ(Report(pulling, uri, "d0000000000000000").at("result"), full) << "another id gets the full report";

    // An edit that leaves the diagnostics where they were keeps the report; one that moves them does not.
    const auto change = [&](int version, const std::string& text) {
        EXPECT_TRUE(pulling
                        .Notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", version}}},
                                                           {"contentChanges", json::array({{{"text", text}}})}})
                        .empty());
    };
    change(2, faulty + "y = 2\n");
    EXPECT_EQ(Report(pulling, uri, id).at("result").at("kind"), "unchanged");
    change(3, "\n" + faulty);
    const json moved = Report(pulling, uri, id).at("result");
    EXPECT_EQ(moved.at("kind"), "full");
    EXPECT_NE(moved.at("resultId"), id);
    EXPECT_EQ(moved.at("items")[0].at("range").at("start").at("line"), 1);

    EXPECT_TRUE(pulling.Notify("textDocument/didClose", {{"textDocument", {{"uri", uri}}}}).empty());
    EXPECT_EQ(Report(pulling, uri).at("error").at("code"), Qzls::ErrorCode::invalidParams);
}

// The workspace report over a folder, written with a given answer limit.
json WorkspaceItems(const std::string& folder, std::size_t limit, std::vector<std::string>& logged,
                    std::vector<std::pair<std::string, std::string>> previous = {}) {
    Qzls::WorkspaceSources sources{
        {Common::FileUriOfPath(folder)},
        {},
        std::move(previous),
        [](const Qzls::Document& document) { return Qzls::CollectDiagnostics(document, Qzls::ColumnUnit::Utf16); },
        [&logged](std::string_view line) { logged.emplace_back(line); },
        limit};
    std::string text;
    Qzls::WriteWorkspaceItems(text, sources);
    EXPECT_LE(text.size(), limit);
    return json::parse(text);
}

TEST(WorkspaceReport, LeavesOutTheFilesPastTheAnswerLimitAndSaysSo) {
    TempDir dir;
    for (const char* name : {"a.qz", "b.qz", "c.qz"}) {
        std::string text;
        for (int run = 0; run < 150; ++run) {
            text += "; ";
        }
        WriteFileBytes(dir / name, text);  // diagnostics up to the limit of a hundred each
    }
    std::vector<std::string> logged;
    const json all = WorkspaceItems(dir.Path().string(), Qzls::maxAnswerSize, logged);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_TRUE(logged.empty());
    EXPECT_EQ(all[0].at("items").size(), 100u);
    EXPECT_EQ(all[0].at("version"), nullptr);

    // Room for the first two files' items and no more.
    const std::size_t limit = all[0].dump().size() + all[1].dump().size() + 3;
    const json cut = WorkspaceItems(dir.Path().string(), limit, logged);
    EXPECT_EQ(cut, json::array({all[0], all[1]}));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("leaves out 1 files from " + (dir / "c.qz").string()), std::string::npos) << logged[0];

    // Unchanged files are reported in a few bytes, so the same limit then holds all of them.
    logged.clear();
    std::vector<std::pair<std::string, std::string>> previous;
    for (const json& item : all) {
        previous.emplace_back(item.at("uri"), item.at("resultId"));
    }
    const json unchanged = WorkspaceItems(dir.Path().string(), limit, logged, previous);
    ASSERT_EQ(unchanged.size(), 3u);
    for (std::size_t at = 0; at < 3; ++at) {
        EXPECT_EQ(unchanged[at], json({{"kind", "unchanged"},
                                       {"resultId", all[at].at("resultId")},
                                       {"uri", all[at].at("uri")},
                                       {"version", nullptr}}));
    }
    EXPECT_TRUE(logged.empty());
}

TEST(ServerRequests, RegisterWatchedFilesAndRefreshOnlyWhenTheClientAllows) {
    const json watching = {
        {"workspace",
         {{"didChangeWatchedFiles", {{"dynamicRegistration", true}}}, {"diagnostics", {{"refreshSupport", true}}}}}};
    Session client;
    client.Initialize(watching);
    ASSERT_EQ(client.sent.size(), 1u) << "initialized is followed by the registration";
    const json registration = client.sent[0];
    EXPECT_EQ(registration.at("method"), "client/registerCapability");
    const json& registered = registration.at("params").at("registrations").at(0);
    EXPECT_EQ(registered.at("method"), "workspace/didChangeWatchedFiles");
    EXPECT_EQ(registered.at("registerOptions"), json::parse(R"({"watchers":[{"globPattern":"**/*.qz"}]})"));

    const json changes = {{"changes", json::array({{{"uri", "file:///w/a.qz"}, {"type", 2}}})}};
    const std::vector<json> refresh = client.Notify("workspace/didChangeWatchedFiles", changes);
    ASSERT_EQ(refresh.size(), 1u);
    EXPECT_EQ(refresh[0].at("method"), "workspace/diagnostic/refresh");
    EXPECT_FALSE(refresh[0].contains("params"));
    EXPECT_NE(refresh[0].at("id"), registration.at("id")) << "each request has an id of its own";

    // The client's answers to them are taken in silence, a refusal with a line in the log; an answer to
    // no request of the server's is told as every message without a method is.
    EXPECT_TRUE(client.Send({{"jsonrpc", "2.0"}, {"id", registration.at("id")}, {"result", nullptr}}).empty());
    EXPECT_TRUE(
        client.Send({{"jsonrpc", "2.0"}, {"id", refresh[0].at("id")}, {"error", {{"code", -32601}, {"message", "no"}}}})
            .empty());
    ASSERT_EQ(client.logged.size(), 1u);
    EXPECT_NE(client.logged[0].find("no"), std::string::npos);
    for (const json& id : {registration.at("id"), json(77), json("x")}) {
        const std::vector<json> answer = client.Send({{"jsonrpc", "2.0"}, {"id", id}, {"result", nullptr}});
        ASSERT_EQ(answer.size(), 1u) << id;
        EXPECT_EQ(answer[0].at("id"), id);
        EXPECT_EQ(answer[0].at("error").at("code"), Qzls::ErrorCode::invalidRequest);
    }
    EXPECT_EQ(client.Notify("workspace/didChangeWatchedFiles", {{"changes", 3}}).size(), 0u);

    // Without those capabilities, nothing is sent.
    for (const json& capabilities :
         {json::object(), json::parse(R"({"workspace":{"didChangeWatchedFiles":{"dynamicRegistration":false}}})")}) {
        Session plain;
        plain.Initialize(capabilities);
        EXPECT_TRUE(plain.sent.empty());
        EXPECT_TRUE(plain.Notify("workspace/didChangeWatchedFiles", changes).empty());
    }
}

}  // namespace
