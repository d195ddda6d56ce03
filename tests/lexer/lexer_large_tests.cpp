// A source too large for the lexer's 32-bit positions. Allocates 4 GiB.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "lexer/Lexer.h"

namespace {

using namespace Vastrel::QZV::Lexer;

TEST(LargeSourceTests, SourceOf2To32BytesFailsAtOnce) {
    // A wrapped length would lex nothing and succeed; a scan without the check would stop at the
    // invalid first byte. Only the size check gives SourceTooLarge.
    std::string source(std::size_t{1} << 32, ' ');
    source.front() = '^';
    auto result = TokenizeFile(source);
    ASSERT_TRUE(result.Failed());
    EXPECT_STREQ(LexerErrorReasonName(result.Error().reason), "SourceTooLarge");
    EXPECT_EQ(result.Error().index, 0u);
    EXPECT_EQ(result.Error().info, "");
}

TEST(LargeSourceTests, SourceOneByteShorterIsLexed) {
    // The largest source that fits is scanned; its invalid first byte ends the scan at once.
    std::string source((std::size_t{1} << 32) - 1, ' ');
    source.front() = '^';
    auto result = TokenizeFile(source);
    ASSERT_TRUE(result.Failed());
    EXPECT_STREQ(LexerErrorReasonName(result.Error().reason), "InvalidCharacter");
    EXPECT_EQ(result.Error().index, 0u);
}

}  // namespace
