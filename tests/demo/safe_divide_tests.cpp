// The demonstration's division. SafeDivide is private to the program's source, so this test compiles
// that source into itself, with its main renamed so that GoogleTest's runner is the entry point.

#include <gtest/gtest.h>

#include <climits>

#define main ExampleUseMain
#include "demo/ExampleUse.cpp"
#undef main

namespace {

TEST(SafeDivide, ZeroDivisorFailsWithAnEmptyMessage) {
    auto quotient = SafeDivide(6, 0);
    ASSERT_TRUE(quotient.Failed());
    EXPECT_STREQ(quotient.Error().message, "");
}

TEST(SafeDivide, QuotientTruncatesTowardZero) {
    struct Case {
        int dividend;
        int divisor;
        int quotient;
    };
    for (const Case& c : {Case{7, 2, 3}, Case{-7, 2, -3}, Case{7, -2, -3}, Case{0, 5, 0}, Case{INT_MIN, 1, INT_MIN},
                          Case{INT_MAX, -1, -INT_MAX}, Case{INT_MIN, 2, INT_MIN / 2}}) {
        auto quotient = SafeDivide(c.dividend, c.divisor);
        ASSERT_FALSE(quotient.Failed()) << c.dividend << " / " << c.divisor;
        EXPECT_EQ(quotient.Result(), c.quotient) << c.dividend << " / " << c.divisor;
    }
}

// The one quotient of two ints that does not fit in an int.
TEST(SafeDivide, MostNegativeByMinusOneFails) {
    const auto quotient = SafeDivide(INT_MIN, -1);
    EXPECT_TRUE(quotient.Failed());
}

TEST(LogableExample, PrintsItsFixedText) { EXPECT_EQ(LogableExample().LogStr(), "Custom Log method called"); }

}  // namespace
