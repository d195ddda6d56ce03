// The language server's work on each keystroke in a large document: a one-character incremental
// change, framed as a client sends it, the diagnostics that follow it and a semanticTokens/full
// request, all handled in process on a generated 1 MiB document, against TokenizeFile on the same text
// in the same iteration. The counter "ratio" is the server's time over TokenizeFile's.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "SourceGenerator.h"
#include "diagnostics/JsonString.h"
#include "diagnostics/SourcePositions.h"
#include "lexer/Lexer.h"
#include "qzls/Server.h"
#include "qzls/rpc/Connection.h"
#include "qzls/rpc/Framing.h"

namespace Vastrel::Bench {

namespace {

// Runs a language server and its connection in this process: each iteration feeds prebuilt frames
// to the connection, then tokenizes the text that the document now holds. Output from both the
// server and the connection passes through one callback, which counts bytes and, outside the timed
// loop, keeps the latest frame for checking. The edit alternates between an insertion and its
// removal, so the document swings between two known texts and never grows.
constexpr std::size_t documentSize = std::size_t{1} << 20;
const char* const uri = "file:///bench/large.qz";

std::string Frame(const std::string& body) { return Qzls::EncodeFrame(body); }

// An insertion replaces the empty range at `character` with "x "; a removal replaces the two
// characters from there with nothing. With character 0 the ranges are 0 to 0 and 0 to 2, so a
// removal exactly undoes the insertion before it.
std::string Change(int version, int character, bool insert) {
    const std::string range = R"({"start":{"line":1000,"character":)" + std::to_string(character) +
                              R"(},"end":{"line":1000,"character":)" + std::to_string(character + (insert ? 0 : 2)) +
                              "}}";
    return Frame(R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":")" +
                 std::string(uri) + R"(","version":)" + std::to_string(version) + R"(},"contentChanges":[{"range":)" +
                 range + R"(,"text":")" + (insert ? "x " : "") + R"("}]}})");
}

// The result brings its own quotes, so the message around it must not add any.
std::string JsonString(const std::string& text) {
    std::string quoted;
    Diagnostics::AppendJsonString(quoted, text);
    return quoted;
}

// Ends the whole benchmark program with status 1, not just the current benchmark.
void Die(const char* message) {
    std::fprintf(stderr, "bench: %s\n", message);
    std::exit(1);
}

void QzlsChangeDiagnosticsTokens(benchmark::State& state) {
    const std::string source = GenerateSource(documentSize);
    std::size_t written = 0;
    // Copying a large answer would otherwise count as server time.
    bool capture = true;  // the answers are kept only outside the timed part
    std::string lastAnswer;
    const auto write = [&](std::string_view frame) {
        written += frame.size();
        if (capture) {
            lastAnswer.assign(frame);
        }
    };
    // A view need not end in a null character, so the length is passed as the precision.
    const auto log = [](std::string_view line) {
        std::fprintf(stderr, "qzls: %.*s\n", static_cast<int>(line.size()), line.data());
    };
    Qzls::Server server([&write](std::string_view body) { write(Qzls::EncodeFrame(body)); }, log);
    Qzls::Connection connection(server, write, log);
    connection.Receive(Frame(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}})"));
    connection.Receive(Frame(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" +
                             std::string(uri) + R"(","languageId":"qz","version":1,"text":)" + JsonString(source) +
                             "}}}"));
    // This relies on the diagnostics being the last frame written when Receive returns from the
    // didOpen.
    if (lastAnswer.find(R"("diagnostics":[])") == std::string::npos) {
        Die("the generated document has lexical errors");
    }
    // The text that the document holds after the insertion, for TokenizeFile.
    const Diagnostics::LineIndex lines(source, Diagnostics::LineBreaks::AnyBreak);
    std::string edited = source;
    edited.insert(*lines.IndexAt({1000, 0}, Diagnostics::ColumnUnit::Utf16), "x ");
    // The frames are built once, before the loop, so that composing JSON is not part of the
    // measured time.
    const std::string insert = Change(2, 0, true);
    const std::string remove = Change(3, 0, false);
    const std::string tokens = Frame(
        R"({"jsonrpc":"2.0","id":2,"method":"textDocument/semanticTokens/full","params":{"textDocument":{"uri":")" +
        std::string(uri) + R"("}}})");

    capture = false;
    // Drops the bytes of the answers to initialize and didOpen.
    written = 0;
    double serverSeconds = 0;
    double tokenizeSeconds = 0;
    bool inserting = true;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        connection.Receive(inserting ? insert : remove);
        connection.Receive(tokens);
        const auto served = std::chrono::steady_clock::now();
        // The flag still has the value used for the change, so this is the text the server has
        // just processed: `edited` after an insertion, `source` after a removal.
        auto lexed = QZV::Lexer::TokenizeFile(inserting ? edited : source);
        benchmark::DoNotOptimize(lexed.Result().data());
        const auto end = std::chrono::steady_clock::now();
        inserting = !inserting;
        const double server = std::chrono::duration<double>(served - start).count();
        serverSeconds += server;
        tokenizeSeconds += std::chrono::duration<double>(end - served).count();
        // Only the server's share becomes the benchmark's time; the tokenizer's share shows up in
        // the counters alone.
        state.SetIterationTime(server);
    }
    capture = true;
    connection.Receive(tokens);
    // The size test catches an answer that has the right form but few tokens: for 1 MiB of source
    // it must reach 262144 bytes.
    if (lastAnswer.find(R"("result":{"data":[)") == std::string::npos || lastAnswer.size() < source.size() / 4) {
        Die("the semantic tokens answer is not what it should be");
    }
    state.counters["TokenizeFile_ms"] =
        benchmark::Counter(tokenizeSeconds * 1000 / static_cast<double>(state.iterations()));
    // A ratio of the sums, not a mean of ratios: 30 ms served against 10 ms tokenized gives 3.
    state.counters["ratio"] = benchmark::Counter(serverSeconds / tokenizeSeconds);
    state.counters["answer_bytes"] =
        benchmark::Counter(static_cast<double>(written) / static_cast<double>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

BENCHMARK(QzlsChangeDiagnosticsTokens)
    ->Name("Qzls/ChangeDiagnosticsSemanticTokens/1MiB")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace Vastrel::Bench
