// The scanning core's two first stages, portable and vector, against each other: every byte value
// at every place of a block and around its edges, and texts dense with the bytes that change how
// the rest is read ('#', '"'), must give the same lexemes and the same spans.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "LexerTestSupport.h"
#include "lexer/ScanPath.h"
#include "lexer/Scanner.h"

namespace {

using namespace Vastrel::QZV::Lexer;
using Internal::ScanPath;
using Vastrel::Testing::Escape;

// Sets a path for one scope and puts the one in force before back.
class PathInForce {
public:
    explicit PathInForce(ScanPath path) : before(Internal::CurrentScanPath()), now(Internal::SetScanPath(path)) {}
    ~PathInForce() { Internal::SetScanPath(before); }
    PathInForce(const PathInForce&) = delete;
    PathInForce& operator=(const PathInForce&) = delete;

    [[nodiscard]] ScanPath Now() const { return now; }

private:
    ScanPath before;
    ScanPath now;
};

struct Outcome {
    std::vector<Lexeme> lexemes;
    std::vector<TokenSpan> spans;
    std::optional<LexerError::Reason> reason;
    std::uint32_t errorIndex = 0;

    bool operator==(const Outcome&) const = default;
};

Outcome Scan(std::string_view source) {
    Outcome outcome;
    Scanner scanner(source);
    outcome.lexemes = Vastrel::Testing::ScanAll(scanner, source.size());
    const auto error = TokenizeSpans(source, outcome.spans);
    if (error) {
        outcome.reason = error->reason;
        outcome.errorIndex = error->index;
    }
    return outcome;
}

// The same source on both paths; skipped where the processor has no vector path.
void ExpectSamePaths(const std::string& source) {
    Outcome portable;
    {
        const PathInForce path(ScanPath::Portable);
        portable = Scan(source);
    }
    const PathInForce path(ScanPath::Avx2);
    if (path.Now() != ScanPath::Avx2) {
        GTEST_SKIP() << "this processor has no vector path";
    }
    EXPECT_TRUE(Scan(source) == portable) << "source \"" << Escape(source) << "\"";
}

// What the neighbours of the byte under test are: inside a letter run, between spaces, inside an
// open comment or literal.
constexpr std::string_view surroundings[] = {"a", " ", "#", "\"", "=", "0"};

TEST(ScanPaths, AgreeOnEveryByteValueAtEveryPlaceOfABlock) {
    for (const std::string_view around : surroundings) {
        for (int value = 0; value < 256; ++value) {
            for (const std::size_t at : {0, 1, 31, 32, 33, 62, 63, 64, 65, 127, 128}) {
                std::string source(130, around.front());
                source[at] = static_cast<char>(value);
                ExpectSamePaths(source);
                ExpectSamePaths(source.substr(0, at + 1));  // the byte last, in the padded block
            }
        }
    }
}

// Texts of the bytes that open and close comments and literals, with runs between them, over many
// blocks, so that every carry from one block into the next is taken both ways.
TEST(ScanPaths, AgreeOnTextsDenseWithCommentsAndLiterals) {
    constexpr std::string_view pieces[] = {"#", "\"", "ab", "12", "==", "=", " ", "\n", "(", "\x80", "@", "if", "x#y"};
    std::uint64_t state = 12345;
    for (int text = 0; text < 400; ++text) {
        std::string source;
        const std::size_t count = 1 + text % 97;
        for (std::size_t i = 0; i < count; ++i) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            source += pieces[(state >> 33) % std::size(pieces)];
        }
        ExpectSamePaths(source);
    }
}

// The portable test run sets the variable; then every scan must have taken the portable path.
TEST(ScanPaths, TheEnvironmentForcesThePortablePath) {
    const char* forced = std::getenv("VASTREL_LEXER_SCAN");
    if (forced == nullptr || std::string_view(forced) != "portable") {
        GTEST_SKIP() << "VASTREL_LEXER_SCAN=portable is not set";
    }
    EXPECT_EQ(Internal::DefaultScanPath(), ScanPath::Portable);
    EXPECT_EQ(Internal::CurrentScanPath(), ScanPath::Portable);
}

}  // namespace
