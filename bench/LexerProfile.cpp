// Runs one face of the lexer over a generated corpus, over and over, with nothing else in the
// process worth profiling: for callgrind or perf.
//   lexer_profile FACE SIZE ROUNDS     FACE: file | spans | reused | pull

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "SourceGenerator.h"
#include "lexer/Lexer.h"
#include "lexer/Scanner.h"

namespace {

using namespace Vastrel::QZV::Lexer;

std::size_t RunFile(const std::string& source) {
    // A source that does not tokenize counts as 0, so a printed total of 0 can be a sign of
    // failure.
    auto result = TokenizeFile(source);
    return result.Success() ? result.Result().size() : 0;
}

std::size_t RunSpans(const std::string& source) {
    auto result = TokenizeSpans(source);
    return result.Success() ? result.Result().size() : 0;
}

std::size_t RunReused(const std::string& source) {
    // Static, so the same vector is handed in each round and the storage it has already grown can
    // be reused, where RunSpans starts from a new result each time.
    static std::vector<TokenSpan> spans;
    TokenizeSpans(source, spans);
    return spans.size();
}

// Lexemes are counted as they come and not stored. The closing End is not counted.
std::size_t RunPull(const std::string& source) {
    Scanner scanner(source);
    std::size_t lexemes = 0;
    while (scanner.Next().kind != Lexeme::Kind::End) {
        ++lexemes;
    }
    return lexemes;
}

}  // namespace

int main(int argc, char** argv) {
    // Any other argument count leaves the face empty, which matches no name, so argv[2] and
    // argv[3] are read only when they exist.
    const std::string_view face = argc == 4 ? argv[1] : "";
    std::size_t (*run)(const std::string&) = face == "file"     ? RunFile
                                             : face == "spans"  ? RunSpans
                                             : face == "reused" ? RunReused
                                             : face == "pull"   ? RunPull
                                                                : nullptr;
    if (run == nullptr) {
        std::fprintf(stderr, "usage: lexer_profile file|spans|reused|pull SIZE ROUNDS\n");
        return 2;
    }
    const std::string source = Vastrel::Bench::GenerateSource(std::strtoull(argv[2], nullptr, 10));
    const long rounds = std::strtol(argv[3], nullptr, 10);
    std::size_t total = 0;
    for (long round = 0; round < rounds; ++round) {
        // Summing and printing gives the work a visible result: 100 tokens over 50 rounds print
        // 5000.
        total += run(source);
    }
    std::printf("%zu\n", total);
    return 0;
}
