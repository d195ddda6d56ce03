// ReturnVal, FunctionFail, DefaultError, EndProcess and TriggerBreakpoint.

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "Process.h"
#include "lexer/Lexer.h"
#include "util/Misc.h"

namespace {

using namespace Vastrel;
using QZV::Lexer::LexerContext;
using QZV::Lexer::LexerError;
using QZV::Lexer::Token;
using Testing::ChildResult;
using Testing::RunInChild;
using Util::DefaultError;
using Util::FunctionFail;
using Util::ReturnVal;

using TokenResult = ReturnVal<std::vector<Token>, LexerError>;

// The offsets and lengths fit the source "abc = 42": 3 characters at 0, 1 at 4 and 2 at 6. A
// caller with a differently laid out source would get other texts. The vector turns into a
// successful result on return.
TokenResult ThreeTokens(const LexerContext& context) {
    std::vector<Token> tokens;
    tokens.emplace_back(context, 0u, 3, Token::Identifier);
    tokens.emplace_back(context, 4u, 1, Token::Assign);
    tokens.emplace_back(context, 6u, 2, Token::NumLiteral);
    return tokens;
}

// No info text is passed, so the error's info keeps its default, which a test below expects to be
// empty.
TokenResult TokenFailure() { return FunctionFail<LexerError>(LexerError::InvalidCharacter, 17u); }

ReturnVal<int, DefaultError> SafeDivide(int dividend, int divisor) {
    // The check has to come before the division, because dividing an int by zero is undefined
    // behaviour.
    if (divisor == 0) {
        return FunctionFail<DefaultError>("");
    }
    return dividend / divisor;
}

TEST(ReturnValTests, SuccessfulTokenVectorIsReturnedUnchangedOnEveryCall) {
    const std::string source = "abc = 42";
    const LexerContext context(source);
    auto result = ThreeTokens(context);
    ASSERT_TRUE(result.Success());
    EXPECT_FALSE(result.Failed());

    std::vector<Token>& tokens = result.Result();
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0].type, Token::Identifier);
    EXPECT_STREQ(tokens[0].contents, "abc");
    EXPECT_EQ(tokens[1].type, Token::Assign);
    // An Assign token carries no text, so its contents are null; code reading contents must look
    // at the type or test for null first.
    EXPECT_EQ(tokens[1].contents, nullptr);
    EXPECT_EQ(tokens[2].type, Token::NumLiteral);
    EXPECT_STREQ(tokens[2].contents, "42");
    EXPECT_EQ(&result.Result(), &tokens) << "every call returns the same stored vector";
    EXPECT_EQ(result.Result().size(), 3u);
    EXPECT_TRUE(result.Success()) << "taking the result does not change the state";
}

TEST(ReturnValTests, FailedTokenResultCarriesReasonIndexAndEmptyInfo) {
    auto result = TokenFailure();
    ASSERT_FALSE(result.Success());
    EXPECT_TRUE(result.Failed());
    EXPECT_EQ(result.Error().reason, LexerError::InvalidCharacter);
    EXPECT_EQ(result.Error().index, 17u);
    EXPECT_EQ(result.Error().info, "");
    // Equal addresses show that Error() gives access to the one stored error on every call.
    EXPECT_EQ(&result.Error(), &result.Error());
}

TEST(ReturnValTests, FunctionFailForwardsAllConstructorArguments) {
    // The written return type makes the return statement convert the FunctionFail into a
    // TokenResult. Without it the lambda would return the FunctionFail itself, and the conversion
    // would go untested.
    const auto make = []() -> TokenResult {
        return FunctionFail<LexerError>(LexerError::UnknownSymbolOrOperand, 5u, std::string("=-"));
    };
    auto result = make();
    ASSERT_TRUE(result.Failed());
    EXPECT_EQ(result.Error().reason, LexerError::UnknownSymbolOrOperand);
    EXPECT_EQ(result.Error().index, 5u);
    EXPECT_EQ(result.Error().info, "=-");
}

TEST(ReturnValTests, DefaultErrorFromEmptyLiteral) {
    auto failed = SafeDivide(7, 0);
    EXPECT_TRUE(failed.Failed());
    EXPECT_FALSE(failed.Success());
    ASSERT_NE(failed.Error().message, nullptr);
    EXPECT_STREQ(failed.Error().message, "");

    auto quotient = SafeDivide(9, 3);
    EXPECT_FALSE(quotient.Failed());
    EXPECT_EQ(quotient.Result(), 3);
}

TEST(ReturnValTests, DefaultErrorKeepsTheCallersPointer) {
    static const char message[] = "division by zero";
    const DefaultError error(message);
    // This compares addresses, not characters: the error holds the caller's pointer and no copy of
    // the text. Whoever builds a DefaultError must therefore keep the message alive as long as the
    // error is read, as the static array does here.
    EXPECT_EQ(error.message, message);
}

TEST(ReturnValTests, MovingOutOfResultLeavesTheStateAlone) {
    auto result = ReturnVal<std::string, DefaultError>(std::string(100, 'x'));
    // Result() gives access to the stored string, so std::move on it empties the result's own
    // value. Success() is kept apart from the value and does not change.
    const std::string taken = std::move(result.Result());
    EXPECT_EQ(taken, std::string(100, 'x'));
    EXPECT_TRUE(result.Success());
}

// Counts constructions and destructions per type; `Tag` keeps the value and the error apart.
template <int Tag>
struct Counted {
    // Each Tag is a type of its own with its own statics, so building an Error never changes the
    // counts of Value.
    static inline int constructed = 0;
    // The addresses are kept only for comparison and must never be followed, since the objects are
    // gone.
    static inline std::vector<const void*> destroyedAt;

    int payload;

    explicit Counted(int payload) : payload(payload) { ++constructed; }
    // A move counts as a construction too, so every object, moved-from ones included, must show up
    // once among the destructions.
    Counted(Counted&& other) noexcept : payload(other.payload) { ++constructed; }
    // With copying and assignment deleted, a result type that copied or assigned its content would
    // not compile with Counted; it has to build its value in place by moving.
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
    Counted& operator=(Counted&&) = delete;
    ~Counted() { destroyedAt.push_back(this); }

    static void Reset() {
        constructed = 0;
        destroyedAt.clear();
    }
    static int Destroyed() { return static_cast<int>(destroyedAt.size()); }
    // Storage can be reused, so two different objects that lived at one address one after the
    // other would both be counted. Ask while the address can have held only the object in
    // question.
    static int TimesDestroyedAt(const void* address) {
        int times = 0;
        for (const void* destroyed : destroyedAt) {
            times += destroyed == address ? 1 : 0;
        }
        return times;
    }
};

using Value = Counted<0>;
using Error = Counted<1>;
using CountedResult = ReturnVal<Value, Error>;

class ReturnValLifetimeTests : public ::testing::Test {
protected:
    // The counters are static and outlive a test, so each test has to start from zero.
    void SetUp() override {
        Value::Reset();
        Error::Reset();
    }
};

TEST_F(ReturnValLifetimeTests, SuccessfulResultDestroysOnlyTheValueExactlyOnce) {
    const void* storage = nullptr;
    {
        // This object lives in the outer block so that it is still alive when the result dies. The
        // one destruction counted after the inner block can then only be the stored value.
        Value value(3);
        {
            CountedResult result(std::move(value));
            storage = &result.Result();
            EXPECT_EQ(result.Result().payload, 3);
            EXPECT_EQ(Value::Destroyed(), 0);
        }
        EXPECT_EQ(Value::TimesDestroyedAt(storage), 1);
        EXPECT_EQ(Value::Destroyed(), 1);
    }
    // Two objects were built, `value` and the one moved into the result, and both are gone by now.
    // No error was ever built, so the unused alternative costs nothing.
    EXPECT_EQ(Value::Destroyed(), Value::constructed);
    EXPECT_EQ(Error::constructed, 0);
    EXPECT_EQ(Error::Destroyed(), 0);
}

TEST_F(ReturnValLifetimeTests, FailedResultDestroysOnlyTheErrorExactlyOnce) {
    const void* storage = nullptr;
    {
        // Two errors are built here: one inside the temporary FunctionFail and one moved into the
        // result. The temporary ends with this statement, before `storage` is read.
        CountedResult result(FunctionFail<Error>(8));
        storage = &result.Error();
        EXPECT_EQ(result.Error().payload, 8);
        // Only the FunctionFail's moved-from error is gone so far.
        EXPECT_EQ(Error::Destroyed(), 1);
        EXPECT_EQ(Error::TimesDestroyedAt(storage), 0);
    }
    EXPECT_EQ(Error::TimesDestroyedAt(storage), 1);
    EXPECT_EQ(Error::Destroyed(), 2);
    EXPECT_EQ(Error::constructed, 2);
    EXPECT_EQ(Value::constructed, 0);
    EXPECT_EQ(Value::Destroyed(), 0);
}

TEST_F(ReturnValLifetimeTests, ResultBuiltInTheCallersSlotIsNeverMoved) {
    const auto produce = [](bool fail) -> CountedResult {
        if (fail) {
            return FunctionFail<Error>(1);
        }
        return Value(2);
    };
    {
        auto succeeded = produce(false);
        // Value(2) is one construction and moving it into the result is the second. Since C++17 a
        // returned temporary is built directly in the caller's variable; a third construction
        // would mean that the whole result had been moved once more.
        EXPECT_EQ(Value::constructed, 2) << "the temporary and the stored value";
        auto failed = produce(true);
        EXPECT_EQ(Error::constructed, 2) << "the FunctionFail's error and the stored error";
    }
    EXPECT_EQ(Value::Destroyed(), 2);
    EXPECT_EQ(Error::Destroyed(), 2);
}

TEST_F(ReturnValLifetimeTests, MoveConstructionMovesTheValueOrTheError) {
    {
        CountedResult succeeded(Value(5));
        // The new result gets its own Value by move, while the old one keeps a moved-from Value
        // that still has to be destroyed. That is why the old state must stay successful: the
        // totals at the end only match if both destructors run.
        CountedResult movedValue(std::move(succeeded));
        ASSERT_TRUE(movedValue.Success());
        EXPECT_EQ(movedValue.Result().payload, 5);
        EXPECT_EQ(Value::constructed, 3) << "the temporary, the first result's value and the moved one";
        EXPECT_TRUE(succeeded.Success()) << "the moved-from result keeps its state";  // NOLINT(bugprone-use-after-move)

        CountedResult failed(FunctionFail<Error>(6));
        CountedResult movedError(std::move(failed));
        ASSERT_TRUE(movedError.Failed());
        EXPECT_EQ(movedError.Error().payload, 6);
        EXPECT_EQ(Error::constructed, 3);
        EXPECT_TRUE(failed.Failed());  // NOLINT(bugprone-use-after-move)
        EXPECT_EQ(Value::constructed, 3) << "moving a failure builds no value";
    }
    EXPECT_EQ(Value::Destroyed(), Value::constructed);
    EXPECT_EQ(Error::Destroyed(), Error::constructed);
}

// A named result handed on to the caller, as an embedder writes it.
TokenResult Relay(const std::string& source) {
    auto result = QZV::Lexer::TokenizeFile(source);
    // The compiler may build `result` directly in the caller's variable, but this statement
    // compiles only if the type can be moved.
    return result;
}

// Two named results, so that the return cannot be elided and must move.
TokenResult FirstThatSucceeds(const std::string& first, const std::string& second) {
    auto one = QZV::Lexer::TokenizeFile(first);
    // Both sources are tokenized before either result is examined. The second result is returned
    // even when it is a failure, so two bad sources give the second one's error.
    auto other = QZV::Lexer::TokenizeFile(second);
    if (one.Success()) {
        return one;
    }
    return other;
}

TEST(ReturnValTests, NamedTokenResultsAreReturnedByMove) {
    // A move that cannot throw lets containers such as std::vector move results when they grow.
    // The check happens at compile time.
    static_assert(std::is_nothrow_move_constructible_v<TokenResult>);

    auto relayed = Relay("name = 42");
    ASSERT_TRUE(relayed.Success());
    ASSERT_EQ(relayed.Result().size(), 3u);
    EXPECT_STREQ(relayed.Result()[0].contents, "name");

    // The first source has its ^ at index 2 and the second at index 0, so the index tells which
    // error came back.
    auto failed = FirstThatSucceeds("x ^", "^ y");
    ASSERT_TRUE(failed.Failed());
    EXPECT_EQ(failed.Error().index, 0u) << "the second source's error";
    auto succeeded = FirstThatSucceeds("a \"text\"", "^");
    ASSERT_TRUE(succeeded.Success());
    ASSERT_EQ(succeeded.Result().size(), 2u);
    EXPECT_STREQ(succeeded.Result()[1].contents, "text");

    // The tokens themselves move with the vector: their texts stay where they were.
    const char* text = succeeded.Result()[1].contents;
    // Moving a vector hands over its buffer, so the tokens are not rebuilt and the pointer saved
    // above still points to the same text. A moved-from vector is guaranteed to be empty, while
    // the result around it still reports success.
    auto moved(std::move(succeeded));
    EXPECT_EQ(moved.Result()[1].contents, text);
    EXPECT_TRUE(succeeded.Success());  // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(succeeded.Result().empty()) << "the moved-from vector";
}

// The child's output on both streams, for the failure message.
std::string Describe(const ChildResult& child) {
    return "signal " + std::to_string(child.signal) + ", exit " + std::to_string(child.exitCode) + ", stdout \"" +
           child.out + "\", stderr \"" + child.err + "\"";
}

// Silence matters as much as the signal: a failed assert() also ends by SIGABRT but writes a
// message to stderr, which would fail here. The value returned by `body` counts only if it
// survives; it then becomes the child's exit code and shows in the failure text.
void ExpectSilentAbort(const std::function<int()>& body) {
    const ChildResult child = RunInChild(body);
    EXPECT_TRUE(child.Signalled(SIGABRT)) << Describe(child);
    EXPECT_EQ(child.out, "");
    EXPECT_EQ(child.err, "");
}

TEST(ReturnValMisuseTests, ResultOnFailedValueAbortsSilently) {
    ExpectSilentAbort([] {
        auto failed = TokenFailure();
        [[maybe_unused]] auto& tokens = failed.Result();
        return 0;
    });
    ExpectSilentAbort([] {
        auto failed = SafeDivide(1, 0);
        return failed.Result();
    });
}

TEST(ReturnValMisuseTests, ErrorOnSuccessfulValueAbortsSilently) {
    ExpectSilentAbort([] {
        auto quotient = SafeDivide(4, 2);
        // If Error() returned, the child would exit with 3 or 4, which the failure text would show
        // instead of a signal.
        return quotient.Error().message == nullptr ? 3 : 4;
    });
    ExpectSilentAbort([] {
        const std::string source = "abc = 42";
        const LexerContext context(source);
        auto result = ThreeTokens(context);
        return static_cast<int>(result.Error().index);
    });
}

TEST(EndProcessTests, EndsBySigabrtWithoutOutputEitherWay) {
    // The return after the call is reached only if EndProcess comes back, and would then appear as
    // a normal exit with code 0. Both values of the argument must end the same way.
    ExpectSilentAbort([] {
        Util::EndProcess(true);
        return 0;
    });
    ExpectSilentAbort([] {
        Util::EndProcess(false);
        return 0;
    });
}

TEST(EndProcessTests, TriggerBreakpointReturnsAndTheProgramContinues) {
    const ChildResult child = RunInChild([] {
        // An unhandled trap would end the child by a signal, so exit code 42 shows that both calls
        // returned. The second call shows that the first leaves the process able to pass another
        // breakpoint.
        Util::TriggerBreakpoint();
        Util::TriggerBreakpoint();
        return 42;
    });
    EXPECT_TRUE(child.Exited(42)) << Describe(child);
    EXPECT_EQ(child.out, "");
    EXPECT_EQ(child.err, "");
}

}  // namespace
