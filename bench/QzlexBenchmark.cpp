// qzlex's output against TokenizeFile on the 32 MiB corpus, in process: the text is in memory and the
// output goes into a buffer that is thrown away, so that what is timed is the work of making it. Each
// output benchmark times what qzlex does for one file: its one scan, keeping the spans in a vector kept
// across files, then the dump or the JSON array written from them; --check is the same scan keeping
// nothing.
//
//   bench/run.sh --benchmark_filter=Qzlex
// The ratios are those of the medians: TextDump / TokenizeFile (target at most 2) and Json /
// TokenizeFile (at most 4).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "SourceGenerator.h"
#include "lexer/Lexer.h"
#include "lexer/Scanner.h"
#include "tools/FileScan.h"
#include "tools/Output.h"

namespace Vastrel::Bench {

namespace {

using QZV::Lexer::TokenSpan;

constexpr std::size_t corpusSize = std::size_t{32} << 20;

struct QzlexCorpus {
    std::string source = GenerateSource(corpusSize);
    std::vector<TokenSpan> spans;  // reused from one iteration to the next, as qzlex reuses it across files
    std::size_t tokens = 0;
};

// Made on first use, so that a run that filters these benchmarks out never pays for the corpus.
QzlexCorpus& Corpus() {
    static QzlexCorpus corpus = [] {
        QzlexCorpus made;
        auto lexed = QZV::Lexer::TokenizeSpans(made.source);
        if (!lexed.Success()) {
            (void)std::fprintf(stderr, "bench: the generated corpus does not tokenize\n");
            std::exit(1);
        }
        made.tokens = lexed.Result().size();
        return made;
    }();
    return corpus;
}

// Output that goes nowhere; its size is counted, so that nothing can be optimised away.
struct Discard {
    std::size_t bytes = 0;
    Qzlex::OutputBuffer buffer{[this](std::string_view text) { bytes += text.size(); }};
};

void IgnoreError(const QZV::Lexer::Lexeme& /*error*/) {}

void Report(benchmark::State& state, const QzlexCorpus& corpus, std::size_t outputBytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus.source.size()));
    state.counters["tokens"] =
        benchmark::Counter(static_cast<double>(corpus.tokens), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["output_bytes"] = static_cast<double>(outputBytes);
}

void TokenizeFileBaseline(benchmark::State& state) {
    QzlexCorpus& corpus = Corpus();
    for (auto _ : state) {
        auto result = QZV::Lexer::TokenizeFile(corpus.source);
        benchmark::DoNotOptimize(result.Result().data());
    }
    Report(state, corpus, 0);
}

template <void (*Write)(Qzlex::OutputBuffer&, std::string_view, const std::vector<TokenSpan>&)>
void OutputBenchmark(benchmark::State& state) {
    QzlexCorpus& corpus = Corpus();
    std::size_t outputBytes = 0;
    for (auto _ : state) {
        Discard discard;
        if (!Qzlex::ScanFile(corpus.source, &corpus.spans, IgnoreError)) {
            state.SkipWithError("the corpus has a lexical error");
            break;
        }
        Write(discard.buffer, corpus.source, corpus.spans);
        discard.buffer.Flush();
        outputBytes = discard.bytes;
        benchmark::DoNotOptimize(outputBytes);
    }
    Report(state, corpus, outputBytes);
}

void CheckBenchmark(benchmark::State& state) {
    QzlexCorpus& corpus = Corpus();
    for (auto _ : state) {
        std::size_t errors = 0;
        Qzlex::ScanFile(corpus.source, nullptr, [&errors](const QZV::Lexer::Lexeme&) { ++errors; });
        benchmark::DoNotOptimize(errors);
    }
    Report(state, corpus, 0);
}

struct Registration {
    const char* name;
    void (*function)(benchmark::State&);
};

[[maybe_unused]] const bool registered = [] {
    for (const Registration& benchmark :
         {Registration{"Qzlex/TokenizeFile/32MiB", TokenizeFileBaseline},
          Registration{"Qzlex/TextDump/32MiB", OutputBenchmark<Qzlex::AppendTokenLines>},
          Registration{"Qzlex/Json/32MiB", OutputBenchmark<Qzlex::AppendJsonTokens>},
          Registration{"Qzlex/Check/32MiB", CheckBenchmark}}) {
        benchmark::RegisterBenchmark(benchmark.name, benchmark.function)->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace

}  // namespace Vastrel::Bench
