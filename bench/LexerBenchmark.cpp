// The lexer against a flex scanner of the same language and against the floor of its data model,
// plus file reading, line and column lookup, and pathological inputs.
//
// Run it pinned to one CPU (bench/run.sh does): the defaults repeat every benchmark, interleave
// the repetitions of all benchmarks at random, and the summary at the end gives the median of the
// per-repetition ratios, which holds up far better on a busy machine than a ratio of means.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Corpus.h"
#include "FlexScanner.h"
#include "PeakMemory.h"
#include "SourceGenerator.h"
#include "util/FileRead.h"

namespace Vastrel::Bench {

namespace {

using QZV::Lexer::LexerError;
using QZV::Lexer::Token;
using QZV::Lexer::TokenizeFile;

constexpr std::int64_t kib = 1024;
constexpr std::int64_t mib = 1024 * kib;
// The summary takes the first entry as the small end of its growth figures, and largestCorpus must
// stay in this list because it is looked up among the prepared corpora.
constexpr std::int64_t corpusSizes[] = {64 * kib, mib, 32 * mib};
constexpr std::int64_t largestCorpus = 32 * mib;

[[noreturn]] void Die(const std::string& message) {
    std::fprintf(stderr, "bench: %s\n", message.c_str());
    std::exit(1);
}

// One prepared input. The number of spans doubles as the token count that the benchmarks report.
struct Corpus {
    std::string source;
    std::vector<Span> spans;
    std::string flexBuffer;  // scratch that the flex scanners write into
};

// A map keeps references to its elements valid while others are inserted, so a Corpus& stays good
// after further sizes are prepared.
std::map<std::int64_t, Corpus>& Corpora() {
    static std::map<std::int64_t, Corpus> corpora;
    return corpora;
}

// Generates the corpus and checks, before anything is timed, that it is what the benchmarks need:
// valid, with every token type in it, and tokenized alike by the lexer and both flex scanners.
void PrepareCorpus(std::int64_t size) {
    Corpus& corpus = Corpora()[size];
    corpus.source = GenerateSource(static_cast<std::size_t>(size));
    auto lexed = TokenizeFile(corpus.source);
    if (!lexed.Success()) {
        Die("the generated corpus does not tokenize: " +
            std::string(QZV::Lexer::LexerErrorReasonName(lexed.Error().reason)) + " at " +
            std::to_string(lexed.Error().index));
    }
    // Checked after success is known, because Result() is meaningful only then. A corpus lacking a
    // type would leave that part of the lexer out of the timings.
    if (!MissingTypes(lexed.Result()).empty()) {
        Die("the generated corpus of " + std::to_string(size) + " bytes lacks a token type, such as " +
            QZV::Lexer::TokenTypeName(MissingTypes(lexed.Result()).front()));
    }
    corpus.spans = SpansOf(lexed.Result());
    corpus.flexBuffer = FlexBuffer(corpus.source);
    auto full = FlexTokenizeFullTables(corpus.source, corpus.flexBuffer);
    auto fast = FlexTokenizeFastTables(corpus.source, corpus.flexBuffer);
    // Both scanners are compared with the same lexer result, so passing both tests also means that
    // they agree with each other.
    if (!SameResult(lexed, full) || !SameResult(lexed, fast)) {
        Die("a flex scanner and the lexer disagree on the corpus of " + std::to_string(size) + " bytes");
    }
}

// at() throws for a size that was not prepared, so PrepareCorpus must have run for each size a
// benchmark is registered with.
Corpus& CorpusOf(const benchmark::State& state) { return Corpora().at(state.range(0)); }

void ReportVolume(benchmark::State& state, std::size_t bytes, std::size_t tokens) {
    // Bytes are given as the total over all iterations, while the token count below is per
    // iteration: the counter's flag makes the library multiply by the iterations and divide by the
    // time. With 1000 tokens and 10 iterations in 0.5 s it shows 20000 per second.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["tokens"] =
        benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsIterationInvariantRate);
}

void TokenizeFileBenchmark(benchmark::State& state) {
    const Corpus& corpus = CorpusOf(state);
    for (auto _ : state) {
        // The result dies at the end of each pass, so freeing the tokens is timed along with
        // making them. Success is not tested here because PrepareCorpus has already tokenized this
        // same source.
        auto result = TokenizeFile(corpus.source);
        benchmark::DoNotOptimize(result.Result().data());
    }
    ReportVolume(state, corpus.source.size(), corpus.spans.size());
}

void FloorBenchmark(benchmark::State& state) {
    const Corpus& corpus = CorpusOf(state);
    for (auto _ : state) {
        // BuildTokens also creates and destroys its vector within the call, so the floor pays for
        // allocation and release just as the lexer's loop does.
        benchmark::DoNotOptimize(BuildTokens(corpus.source, corpus.spans));
    }
    ReportVolume(state, corpus.source.size(), corpus.spans.size());
}

// Taking the scanner as a template argument gives each one a plain function of State&, the type
// that perCorpus expects, and leaves no function pointer to be loaded in the timed loop.
template <FlexResult (*Tokenize)(const std::string&, std::string&)>
void FlexBenchmark(benchmark::State& state) {
    // Not const, unlike in the other benchmarks: the scanner writes into flexBuffer, which is
    // reused from pass to pass so that its allocation stays out of the timing.
    Corpus& corpus = CorpusOf(state);
    for (auto _ : state) {
        auto result = Tokenize(corpus.source, corpus.flexBuffer);
        benchmark::DoNotOptimize(result.Result().data());
    }
    ReportVolume(state, corpus.source.size(), corpus.spans.size());
}

// Empty until Main assigns it, which must happen before the benchmarks run.
std::filesystem::path& CorpusFile() {
    static std::filesystem::path path;
    return path;
}

void ReadFileBenchmark(benchmark::State& state) {
    const Corpus& corpus = CorpusOf(state);
    for (auto _ : state) {
        // The file holds the largest corpus, so the volume reported below is right only when the
        // benchmark's argument is largestCorpus, as it is registered.
        auto file = Util::ReadFile(CorpusFile());
        benchmark::DoNotOptimize(file.Result().data());
    }
    ReportVolume(state, corpus.source.size(), corpus.spans.size());
}

void LocationAtEndBenchmark(benchmark::State& state) {
    const Corpus& corpus = CorpusOf(state);
    for (auto _ : state) {
        // The index is one past the last byte, the far end of the text. The largest corpus is
        // 33554432 bytes, so the cast to 32 bits loses nothing.
        benchmark::DoNotOptimize(
            Util::GetLocationAtStringIndex(corpus.source, static_cast<std::uint32_t>(corpus.source.size())));
    }
    ReportVolume(state, corpus.source.size(), corpus.spans.size());
}

// A pathological input and what the lexer must make of it.
struct Pathology {
    const char* name;
    std::string (*make)(std::size_t size);
    std::optional<LexerError::Reason> failure;  // none: success
    // Smallest first: the summary divides the time at back() by the time at front().
    std::vector<std::int64_t> sizes;
};

const std::vector<Pathology>& Pathologies() {
    // The identifier that succeeds stops at 65535 bytes, the most a 16-bit length can hold, while
    // the one expected to fail starts at 64 MiB. The failing and the succeeding case therefore
    // share a generator and differ in size alone.
    static const std::vector<Pathology> pathologies = {
        {"Pathological/Identifier", LetterRun, std::nullopt, {16 * kib, 65535}},
        // From here on both sizes lie beyond the last-level cache, so that they read memory alike.
        {"Pathological/IdentifierTooLong", LetterRun, LexerError::TokenTooLong, {64 * mib, 256 * mib}},
        {"Pathological/Comment", OneComment, std::nullopt, {64 * mib, 256 * mib}},
        {"Pathological/OpenStringLiteral",
         OpenStringLiteral,
         LexerError::UnterminatedStringLiteral,
         {64 * mib, 256 * mib}},
        {"Pathological/TinyTokens", TinyTokens, std::nullopt, {256 * kib, mib}},
    };
    return pathologies;
}

// Built once per pathology and size, on the first repetition.
const std::string& PathologicalInput(const Pathology& pathology, std::int64_t size) {
    static std::map<std::pair<std::string, std::int64_t>, std::string> inputs;
    // try_emplace leaves an existing entry alone and reports whether it added one, so later
    // repetitions get the finished text back without generating it again.
    auto [input, added] = inputs.try_emplace({pathology.name, size});
    if (added) {
        input->second = pathology.make(static_cast<std::size_t>(size));
    }
    return input->second;
}

void PathologyBenchmark(benchmark::State& state, const Pathology& pathology) {
    const std::string& source = PathologicalInput(pathology, state.range(0));
    std::size_t tokens = 0;
    {
        // An untimed trial run checks the outcome once. The inner block frees its tokens before
        // the timed loop starts.
        auto result = TokenizeFile(source);
        // Each failing text is one single token that starts at byte 0, so the error has to point
        // there as well as have the right reason.
        const bool asExpected = pathology.failure ? result.Failed() && result.Error().reason == *pathology.failure &&
                                                        result.Error().index == 0
                                                  : result.Success();
        if (!asExpected) {
            // A run marked this way is left out of the reporter's times, so its line in the
            // summary reads n/a if no repetition succeeded.
            state.SkipWithError("the lexer's outcome is not the expected one");
            return;
        }
        tokens = result.Success() ? result.Result().size() : 0;
    }
    for (auto _ : state) {
        auto result = TokenizeFile(source);
        // Some of these inputs fail by design, so the loop consumes Success(), which exists for
        // both outcomes, and not Result().
        benchmark::DoNotOptimize(result.Success());
    }
    ReportVolume(state, source.size(), tokens);
}

void RegisterBenchmarks() {
    const auto perCorpus = [](const char* name, void (*function)(benchmark::State&)) {
        // Arg adds the size to the benchmark's name, as in "TokenizeFile/65536". The summary looks
        // times up under names of that form, so renaming a benchmark here means renaming it there.
        auto* benchmark = benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond);
        for (const std::int64_t size : corpusSizes) {
            benchmark->Arg(size);
        }
    };
    perCorpus("TokenizeFile", TokenizeFileBenchmark);
    perCorpus("Floor", FloorBenchmark);
    perCorpus("FlexFullTables", FlexBenchmark<FlexTokenizeFullTables>);
    perCorpus("FlexFastTables", FlexBenchmark<FlexTokenizeFastTables>);
    benchmark::RegisterBenchmark("ReadFile", ReadFileBenchmark)->Unit(benchmark::kMillisecond)->Arg(largestCorpus);
    benchmark::RegisterBenchmark("GetLocationAtStringIndex/End", LocationAtEndBenchmark)
        ->Unit(benchmark::kMillisecond)
        ->Arg(largestCorpus);
    for (const Pathology& pathology : Pathologies()) {
        auto* benchmark =
            benchmark::RegisterBenchmark(pathology.name, PathologyBenchmark, pathology)->Unit(benchmark::kMillisecond);
        for (const std::int64_t size : pathology.sizes) {
            benchmark->Arg(size);
        }
    }
}

// Takes its values by copy, because sorting must not disturb the caller's order. An even count
// averages the middle two: 1, 3, 4, 10 gives 3.5.
std::optional<double> Median(std::vector<double> values) {
    if (values.empty()) {
        return std::nullopt;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Shows only the aggregates when there are repetitions, and keeps the CPU time per iteration of
// every single repetition, in the order they ran, for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colour codes are emitted only when standard output is a terminal, which keeps them out of
    // files and pipes.
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> shown;
        for (const Run& run : runs) {
            // Aggregates and failed runs are no repetitions to pair up, and the test on iterations
            // guards the division below.
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
                // The key is built from the function name and arguments alone, since the full run
                // name can also carry settings such as the repetition count, which the summary's
                // lookups do not spell out.
                times[run.run_name.function_name + "/" + run.run_name.args].push_back(
                    run.cpu_accumulated_time / static_cast<double>(run.iterations));
            }
            // A single run has no aggregates to stand for it, so it is shown itself. A batch of
            // plain repetitions adds nothing to the table.
            if (runs.size() == 1 || run.aggregate_name == "median" || run.aggregate_name == "cv") {
                shown.push_back(run);
            }
        }
        ConsoleReporter::ReportRuns(shown);
    }

    // Median over repetitions of numerator / denominator; nullopt when either was not run.
    [[nodiscard]] std::optional<double> MedianRatio(const std::string& numerator, const std::string& denominator,
                                                    double scale = 1.0) const {
        return MedianOfPairs(numerator, denominator,
                             [scale](double top, double bottom) { return top / bottom * scale; });
    }

    // Median over repetitions of (minuend - subtrahend), in seconds per iteration.
    [[nodiscard]] std::optional<double> MedianDifference(const std::string& minuend,
                                                         const std::string& subtrahend) const {
        return MedianOfPairs(minuend, subtrahend, std::minus<>());
    }

    [[nodiscard]] std::size_t Repetitions(const std::string& name) const {
        const auto found = times.find(name);
        return found == times.end() ? 0 : found->second.size();
    }

private:
    // Median over repetitions of combine(time of first, time of second), pairing the
    // repetitions in the order they ran.
    template <typename Combine>
    [[nodiscard]] std::optional<double> MedianOfPairs(const std::string& first, const std::string& second,
                                                      Combine combine) const {
        // With times 2, 4 for the first and 1, 4 for the second, the ratios are 2 and 1 and their
        // median is 1.5, where a ratio of means would give 1.2. A slow spell that hits both sides
        // of a pair largely cancels out.
        const auto left = times.find(first);
        const auto right = times.find(second);
        if (left == times.end() || right == times.end()) {
            return std::nullopt;
        }
        std::vector<double> values;
        // If one side has fewer usable repetitions, the surplus of the other is ignored. With no
        // pair left, Median returns nullopt.
        for (std::size_t i = 0; i < std::min(left->second.size(), right->second.size()); ++i) {
            values.push_back(combine(left->second[i], right->second[i]));
        }
        return Median(values);
    }

    // CPU seconds per iteration by "name/size". The order within each vector is what pairs the
    // repetitions, so it must not be sorted.
    std::map<std::string, std::vector<double>> times;
};

std::string SizeName(std::int64_t size) {
    // Integer division drops any remainder: 65536 gives "64 KiB" and 1048576 gives "1 MiB".
    return size >= mib ? std::to_string(size / mib) + " MiB" : std::to_string(size / kib) + " KiB";
}

void PrintRatio(const char* what, std::optional<double> ratio) {
    if (ratio) {
        std::printf("  %-58s %6.3f\n", what, *ratio);
    } else {
        std::printf("  %-58s    n/a\n", what);
    }
}

void PrintSpeedSummary(const RatioReporter& reporter) {
    const auto name = [](const char* family, std::int64_t size) {
        // Must give the same form as the keys that ReportRuns stores, or the lookups find nothing
        // and print n/a.
        return std::string(family) + "/" + std::to_string(size);
    };
    std::printf("\nRatios: median over %zu repetitions of the per-repetition ratio of CPU times\n",
                reporter.Repetitions(name("TokenizeFile", largestCorpus)));
    for (const std::int64_t size : corpusSizes) {
        std::printf(" corpus of %s:\n", SizeName(size).c_str());
        const std::string lexer = name("TokenizeFile", size);
        PrintRatio("lexer time / floor time", reporter.MedianRatio(lexer, name("Floor", size)));
        // Throughput is the inverse of time, so the flex time goes on top: 30 ms for flex against
        // 20 ms for the lexer prints 1.5, meaning that the lexer is 1.5 times as fast.
        PrintRatio("lexer throughput / flex -Cf (full tables) throughput",
                   reporter.MedianRatio(name("FlexFullTables", size), lexer));
        PrintRatio("lexer throughput / flex -CF (fast tables) throughput",
                   reporter.MedianRatio(name("FlexFastTables", size), lexer));
        PrintRatio("flex -Cf time / flex -CF time",
                   reporter.MedianRatio(name("FlexFullTables", size), name("FlexFastTables", size)));
    }
    // Dividing two lexer/floor ratios takes out the slowdown that larger data causes for both.
    // Ratios of 1.5 at the small size and 1.8 at the large one give a growth of 1.2.
    const auto small = reporter.MedianRatio(name("TokenizeFile", corpusSizes[0]), name("Floor", corpusSizes[0]));
    const auto large = reporter.MedianRatio(name("TokenizeFile", largestCorpus), name("Floor", largestCorpus));
    if (small && large) {
        std::printf(" growth: (lexer/floor at %s) / (lexer/floor at %s) = %.3f\n", SizeName(largestCorpus).c_str(),
                    SizeName(corpusSizes[0]).c_str(), *large / *small);
    }
    const auto ownSmall =
        reporter.MedianDifference(name("TokenizeFile", corpusSizes[0]), name("Floor", corpusSizes[0]));
    const auto ownLarge = reporter.MedianDifference(name("TokenizeFile", largestCorpus), name("Floor", largestCorpus));
    if (ownSmall && ownLarge) {
        // 64 KiB over 32 MiB is 1/512, so a cost that grows 512-fold along with the input comes
        // out as 1.
        const double scale = static_cast<double>(corpusSizes[0]) / static_cast<double>(largestCorpus);
        std::printf(" the lexer's own cost (lexer - floor) per byte at %s / at %s = %.3f (1 = linear)\n",
                    SizeName(largestCorpus).c_str(), SizeName(corpusSizes[0]).c_str(), *ownLarge / *ownSmall * scale);
    }
    std::printf(" pathological inputs, time per byte at the larger size / at the smaller (1 = linear):\n");
    for (const Pathology& pathology : Pathologies()) {
        const std::int64_t smaller = pathology.sizes.front();
        const std::int64_t larger = pathology.sizes.back();
        // The scale turns a ratio of times into one of times per byte: from 64 to 256 MiB, a run
        // that takes 4 times as long gives 4 * 0.25 = 1. The temporary label lives until the call
        // returns, so its c_str() stays valid.
        PrintRatio(
            (std::string(pathology.name) + " " + std::to_string(larger) + " vs " + std::to_string(smaller)).c_str(),
            reporter.MedianRatio(name(pathology.name, larger), name(pathology.name, smaller),
                                 static_cast<double>(smaller) / static_cast<double>(larger)));
    }
}

struct PeakMemory {
    std::optional<double> lexer;  // growth over the input size
    std::optional<double> floor;
};

// Three fresh children per role, alternating; the median of each.
PeakMemory MeasurePeakMemory() {
    std::vector<double> lexer;
    std::vector<double> floor;
    for (int round = 0; round < 3; ++round) {
        for (const PeakMemoryRole role : {PeakMemoryRole::Lexer, PeakMemoryRole::Floor}) {
            // A child that fails is left out, so the median may rest on fewer than three values.
            // If all three fail, it is nullopt and prints as n/a.
            const auto growth = MeasurePeakGrowth(role, largestCorpus);
            if (growth) {
                (role == PeakMemoryRole::Lexer ? lexer : floor).push_back(static_cast<double>(*growth) / largestCorpus);
            }
        }
    }
    return {Median(lexer), Median(floor)};
}

void PrintPeakMemory(const PeakMemory& peak) {
    std::printf(
        "\nPeak memory of one tokenization of the %s corpus (growth of the peak resident set in a fresh "
        "process, median of 3):\n",
        SizeName(largestCorpus).c_str());
    PrintRatio("lexer peak / input size", peak.lexer);
    PrintRatio("floor peak / input size", peak.floor);
    // Both medians must exist before they are dereferenced.
    PrintRatio("lexer peak / floor peak",
               peak.lexer && peak.floor ? std::optional<double>(*peak.lexer / *peak.floor) : std::nullopt);
}

// The defaults come first, so that the same flags given on the command line win.
std::vector<char*> WithDefaultFlags(int argc, char** argv) {
    // Static, because the returned pointers refer to these strings after the function has
    // returned.
    static std::string defaults[] = {
        "--benchmark_repetitions=10",
        "--benchmark_enable_random_interleaving=true",
        "--benchmark_min_time=0.3",
    };
    std::vector<char*> arguments{argv[0]};
    for (std::string& flag : defaults) {
        arguments.push_back(flag.data());
    }
    arguments.insert(arguments.end(), argv + 1, argv + argc);
    // Ends the array with the null pointer customary for argv. Main subtracts it again when it
    // counts the arguments.
    arguments.push_back(nullptr);
    return arguments;
}

int Main(int argc, char** argv) {
    // Tested before the benchmark library sees the arguments, and only in first place. The program
    // name and the flag are stripped, which leaves the role and the size.
    if (argc > 1 && std::string(argv[1]) == peakMemoryChildFlag) {
        return RunPeakMemoryChild(argc - 2, argv + 2);
    }
    // First, while this process is small: a child starts with its parent's peak as its own.
    const PeakMemory peak = MeasurePeakMemory();

    std::vector<char*> arguments = WithDefaultFlags(argc, argv);
    int count = static_cast<int>(arguments.size()) - 1;
    // Initialize removes the flags it knows and lowers count, so whatever remains is an unknown
    // argument and ends the program with status 2.
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) {
        return 2;
    }

    // Has to precede the runs, which look the corpora up by size, and the writing of the file,
    // which copies the largest one.
    for (const std::int64_t size : corpusSizes) {
        PrepareCorpus(size);
    }
    std::printf("Corpora: %s\n",
                [] {
                    std::string list;
                    for (const std::int64_t size : corpusSizes) {
                        list += (list.empty() ? "" : ", ") + SizeName(size) + " with " +
                                std::to_string(Corpora().at(size).spans.size()) + " tokens";
                    }
                    return list;
                }()
                    .c_str());
    std::printf("The lexer and both flex scanners give the same tokens on every corpus.\n");

    // The process id in the name keeps runs at the same time from writing to one another's file.
    CorpusFile() = std::filesystem::temp_directory_path() / ("vastrel-bench-" + std::to_string(getpid()) + ".qz");
    {
        std::FILE* file = std::fopen(CorpusFile().c_str(), "wb");
        const std::string& source = Corpora().at(largestCorpus).source;
        // The order matters: the null test protects fwrite, and fclose is checked too because
        // buffered bytes may fail to reach the disk only then.
        if (file == nullptr || std::fwrite(source.data(), 1, source.size(), file) != source.size() ||
            std::fclose(file) != 0) {
            Die("cannot write " + CorpusFile().string());
        }
    }

    RegisterBenchmarks();
    // Outlives the run, since the summary reads the times it has gathered.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Removed only after the runs, because ReadFile opens the file anew in each iteration.
    std::filesystem::remove(CorpusFile());

    PrintSpeedSummary(reporter);
    PrintPeakMemory(peak);
    return 0;
}

}  // namespace

}  // namespace Vastrel::Bench

int main(int argc, char** argv) { return Vastrel::Bench::Main(argc, argv); }
