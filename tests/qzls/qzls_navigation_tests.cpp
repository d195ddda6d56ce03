// qzls's lexical navigation on its own: the token at a position, completion, occurrences, the check of
// a new name, selection ranges and the semantic token difference, each over small documents whose
// cursor is marked with '|' (a byte the language never accepts, taken out before the document is made).

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "qzls/Document.h"
#include "qzls/Navigation.h"
#include "qzls/SemanticTokens.h"

namespace {

using namespace Vastrel;
using Diagnostics::ColumnUnit;

// A one-line document with its cursor: columns are bytes in either unit for this ASCII text.
struct Marked {
    explicit Marked(std::string_view marked) : text(marked), cursor(static_cast<std::uint32_t>(marked.find('|'))) {
        text.erase(cursor, 1);
    }
    std::string text;
    std::uint32_t cursor;
};

struct Span {
    std::uint32_t begin;
    std::uint32_t end;
    bool operator==(const Span&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Span& span) {
    return out << '[' << span.begin << ',' << span.end << ')';
}

Span OnTheLine(const Qzls::TextRange& range) {
    EXPECT_EQ(range.start.line, 0u);
    EXPECT_EQ(range.end.line, 0u);
    return {range.start.character, range.end.character};
}

std::vector<Span> OnTheLine(const std::vector<Qzls::TextRange>& ranges) {
    std::vector<Span> spans;
    spans.reserve(ranges.size());
    for (const Qzls::TextRange& range : ranges) {
        spans.push_back(OnTheLine(range));
    }
    return spans;
}

TEST(Navigation, FindsTheNameTokenAtAPosition) {
    const std::vector<std::pair<const char*, std::optional<Span>>> cases = {
        {"a|(", Span{0, 1}},       {"(|a", Span{1, 2}},       {"wh|ile", Span{0, 5}},  {"|while", Span{0, 5}},
        {"x |+ y", std::nullopt},  {"x =|= y", std::nullopt}, {"ab  |", std::nullopt}, {"\"ab|\"", std::nullopt},
        {"#ab|# x", std::nullopt}, {"12|3", std::nullopt},    {"|", std::nullopt},     {"a+|b", Span{2, 3}},
    };
    for (const auto& [marked, expected] : cases) {
        const Marked at(marked);
        const auto token = Qzls::NameTokenAt(at.text, at.cursor);
        // Compared part by part: g++ 12 at -O3 takes the printer of an empty optional for a read of its value.
        ASSERT_EQ(token.has_value(), expected.has_value()) << marked;
        if (token) {
            EXPECT_EQ((Span{token->index, token->index + token->length}), *expected) << marked;
        }
    }
}

TEST(Navigation, CompletesKeywordsAndTheDocumentsIdentifiers) {
    const std::vector<std::string> keywords = {"for", "while", "if", "elif", "else", "return", "func"};
    struct Case {
        const char* marked;
        bool offered;  // keywords and identifiers, or nothing at all
        std::vector<std::string> identifiers;
        Span replaced;
    };
    const std::vector<Case> cases = {
        {"ab cd a|", true, {"ab", "cd"}, {6, 7}},   // the word typed occurs nowhere else
        {"ab cd ab|", true, {"ab", "cd"}, {6, 8}},  // it does
        {"ab cd a|b", true, {"ab", "cd"}, {6, 7}},  // only the letters before the cursor are replaced
        {"x = |", true, {"x"}, {4, 4}},             // no letter before the cursor
        {"x = \"ab\"|", true, {"x"}, {8, 8}},       // just after a literal
        {"x #c#|", true, {"x"}, {5, 5}},            // just after a comment
        {"wh|ile x", true, {"x"}, {0, 2}},          // a keyword under the cursor is offered still
        {"x \"y z|\"", false, {}, {5, 6}},          // inside a literal
        {"x # y|", false, {}, {4, 5}},              // inside a comment that runs to the end
        {"x \"y|", false, {}, {3, 4}},              // inside a literal that no quote closes
        {"x #|", false, {}, {3, 3}},                // just after a lone '#'
    };
    for (const Case& test : cases) {
        const Marked at(test.marked);
        const Qzls::Document document(at.text, 1);
        const Qzls::Completion completion = Qzls::CollectCompletion(document, ColumnUnit::Utf16, at.cursor);
        std::vector<std::string> expected;
        if (test.offered) {
            expected = keywords;
            expected.insert(expected.end(), test.identifiers.begin(), test.identifiers.end());
        }
        std::vector<std::string> labels;
        for (const Qzls::CompletionItem& item : completion.items) {
            labels.emplace_back(item.label);
            EXPECT_EQ(item.keyword, labels.size() <= keywords.size()) << test.marked << ": " << item.label;
        }
        EXPECT_EQ(labels, expected) << test.marked;
        EXPECT_EQ(OnTheLine(completion.replaced), test.replaced) << test.marked;
    }
}

TEST(Navigation, FindsTheOccurrencesOfANameAndNothingInCommentsOrLiterals) {
    struct Case {
        const char* marked;
        std::vector<Span> everyToken;  // of the same type and text
        bool identifier;               // references take only identifiers
    };
    const std::vector<Case> cases = {
        {"a| b \"a\" #a# a(ab)", {{0, 1}, {12, 13}}, true},
        {"a b \"a\" #a# a|(ab)", {{0, 1}, {12, 13}}, true},
        {"if x {} |if", {{0, 2}, {8, 10}}, false},
        {"If |if", {{3, 5}}, false},
        {"a |= a", {}, false},
        {"\"a|\" a", {}, false},
    };
    for (const Case& test : cases) {
        const Marked at(test.marked);
        const Qzls::Document document(at.text, 1);
        EXPECT_EQ(OnTheLine(Qzls::CollectOccurrences(document, ColumnUnit::Utf8, at.cursor, true, 100)),
                  test.everyToken)
            << test.marked;
        const std::vector<Span> references =
            OnTheLine(Qzls::CollectOccurrences(document, ColumnUnit::Utf8, at.cursor, false, 100));
        EXPECT_EQ(references, test.identifier ? test.everyToken : std::vector<Span>{}) << test.marked;
        EXPECT_EQ(Qzls::IdentifierAt(document, ColumnUnit::Utf8, at.cursor).has_value(), test.identifier)
            << test.marked;
    }
    const Qzls::Document many("x x x x", 1);
    EXPECT_EQ(Qzls::CollectOccurrences(many, ColumnUnit::Utf8, 0, true, 3).size(), 3u) << "the limit holds";
}

TEST(Navigation, AcceptsOneIdentifierAsANewName) {
    const std::vector<std::pair<std::string, const char*>> cases = {
        {"b", nullptr},
        {"If", nullptr},
        {"", "empty"},
        {"while", "is a keyword"},
        {"a1", "not one identifier"},
        {"a b", "not one identifier"},
        {" a", "not one identifier"},
        {"a_b", "not one identifier"},
        {"_", "invalid character '_'"},
        {"caf\xc3\xa9", "not one identifier"},
        {"#a#", "not one identifier"},
        {std::string(70'000, 'a'), "too long"},
    };
    for (const auto& [name, problem] : cases) {
        const std::optional<std::string> found = Qzls::ProblemWithNewName(name);
        if (problem == nullptr) {
            EXPECT_FALSE(found) << name << ": " << *found;
        } else {
            ASSERT_TRUE(found) << name;
            EXPECT_NE(found->find(problem), std::string::npos) << name << ": " << *found;
        }
    }
}

TEST(Navigation, WidensASelectionThroughTheEnclosingBrackets) {
    const std::vector<std::pair<const char*, std::vector<Span>>> cases = {
        {"f(a, [b|]) x", {{6, 7}, {5, 8}, {2, 8}, {1, 9}, {0, 11}}},
        {"{ (x|) } y", {{3, 4}, {2, 5}, {1, 6}, {0, 7}, {0, 9}}},
        {"{ (|x) }", {{3, 4}, {2, 5}, {1, 6}, {0, 7}}},  // the outer pair is the whole document
        {"( | ) x", {{2, 2}, {1, 3}, {0, 4}, {0, 6}}},   // between tokens: an empty range first
        {"( |) x", {{2, 3}, {0, 3}, {0, 5}}},            // on the closing bracket
        {"|(a) x", {{0, 1}, {0, 3}, {0, 5}}},            // on the opening bracket
        {"(a|) x", {{1, 2}, {0, 3}, {0, 5}}},
        {"<a|> x", {{1, 2}, {0, 5}}},                      // `<` and `>` pair nothing
        {"{ ( a| } x", {{4, 5}, {0, 9}}},                  // an enclosing bracket without its partner
        {"{ a| ) } x", {{2, 3}, {1, 6}, {0, 7}, {0, 9}}},  // a stray closing bracket pairs nothing
        {"(\"a(b|)\" #c#)", {{1, 7}, {1, 11}, {0, 12}}},   // a literal is one token whole
    };
    for (const auto& [marked, expected] : cases) {
        const Marked at(marked);
        const Qzls::Document document(at.text, 1);
        const std::vector<std::uint32_t> indexes = {at.cursor};
        const auto chains = Qzls::CollectSelectionChains(document, ColumnUnit::Utf16, indexes, 100);
        ASSERT_EQ(chains.size(), 1u);
        EXPECT_EQ(OnTheLine(chains[0]), expected) << marked;
    }
    const Qzls::Document deep("((((x))))", 1);
    const std::vector<std::uint32_t> middle = {4};
    const auto cut = Qzls::CollectSelectionChains(deep, ColumnUnit::Utf16, middle, 3);
    EXPECT_EQ(OnTheLine(cut[0]), (std::vector<Span>{{4, 5}, {3, 6}, {0, 9}})) << "a chain cut short keeps the document";
}

TEST(Navigation, DiffsTwoTokenArraysAsOneEditOfTheirMiddle) {
    using Data = std::vector<std::uint32_t>;
    const std::vector<std::tuple<Data, Data, std::optional<std::pair<std::uint32_t, std::uint32_t>>>> cases = {
        {{1, 2, 3}, {1, 2, 3}, std::nullopt},
        {{}, {}, std::nullopt},
        {{1, 2, 3}, {1, 9, 3}, std::pair{1u, 1u}},
        {{1, 2, 3}, {1, 2, 3, 4}, std::pair{3u, 0u}},
        {{1, 2, 3}, {0, 1, 2, 3}, std::pair{0u, 0u}},
        {{1, 2, 2, 3}, {1, 2, 3}, std::pair{2u, 1u}},  // common start and end never overlap
        {{5, 5}, {}, std::pair{0u, 2u}},
        {{}, {7}, std::pair{0u, 0u}},
    };
    for (const auto& [before, after, expected] : cases) {
        const auto edit = Qzls::DiffTokenData(before, after);
        ASSERT_EQ(edit.has_value(), expected.has_value());
        if (!edit) {
            continue;
        }
        EXPECT_EQ(std::pair(edit->start, edit->deleteCount), *expected);
        Data applied = before;
        applied.erase(applied.begin() + edit->start, applied.begin() + edit->start + edit->deleteCount);
        applied.insert(applied.begin() + edit->start, edit->data.begin(), edit->data.end());
        EXPECT_EQ(applied, after);
    }
}

}  // namespace
