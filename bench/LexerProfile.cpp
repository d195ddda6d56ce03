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

namespace {

std::size_t RunFile(const std::string& source) {
    auto result = Vastrel::QZV::Lexer::TokenizeFile(source);
    return result.Success() ? result.Result().size() : 0;
}

int Usage() {
    std::fprintf(stderr, "usage: lexer_profile file SIZE ROUNDS\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        return Usage();
    }
    const std::string_view face = argv[1];
    const std::string source = Vastrel::Bench::GenerateSource(std::strtoull(argv[2], nullptr, 10));
    const long rounds = std::strtol(argv[3], nullptr, 10);
    std::size_t total = 0;
    for (long round = 0; round < rounds; ++round) {
        if (face == "file") {
            total += RunFile(source);
        } else {
            return Usage();
        }
    }
    std::printf("%zu\n", total);
    return 0;
}
