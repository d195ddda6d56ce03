// The JSON writer: its commas, the spacing of each layout, and its pieces written elsewhere.

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/JsonWriter.h"

namespace {

using Vastrel::Common::JsonWriter;
using Layout = JsonWriter::Layout;

// The same document in a layout: {"a":1,"b":[true,null,{}],"c":{"d":"e"},"f":[]}, with only its outer
// object and the array "b" in that layout.
std::string Sample(Layout layout) {
    std::string out;
    JsonWriter writer(out);
    writer.BeginObject(layout).Key("a").Number(1);
    // The empty object inside "b" is begun without a layout and must come out compact even in an
    // indented array: a container does not inherit its parent's layout.
    writer.Key("b").BeginArray(layout).Bool(true).Null().BeginObject().EndObject().EndArray();
    writer.Key("c").BeginObject().Key("d").String("e").EndObject();
    // "f" takes the layout but has no elements, so it stays `[]` with no line break inside, even
    // when indented.
    writer.Key("f").BeginArray(layout).EndArray().EndObject();
    return out;
}

TEST(JsonWriter, LaysOutEachContainerAsItAsks) {
    struct Case {
        Layout layout;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {Layout::Compact, R"({"a":1,"b":[true,null,{}],"c":{"d":"e"},"f":[]})"},
        {Layout::Spaced, R"({"a": 1, "b": [true, null, {}], "c": {"d":"e"}, "f": []})"},
        {Layout::Indented,
         "{\n  \"a\": 1,\n  \"b\": [\n    true,\n    null,\n    {}\n  ],\n  \"c\": {\"d\":\"e\"},\n"
         "  \"f\": []\n}"},
    };
    for (const Case& test : cases) {
        const std::string written = Sample(test.layout);
        EXPECT_EQ(written, test.expected);
        // The layouts may differ in whitespace only, so each text must parse to the same value as
        // the compact one.
        EXPECT_EQ(nlohmann::json::parse(written), nlohmann::json::parse(cases[0].expected));
    }
}

TEST(JsonWriter, EscapesStringsAndKeysThatAskForIt) {
    std::string out;
    // The byte FF is not valid UTF-8 and comes out as U+FFFD, the bytes EF BF BD.
    JsonWriter(out).BeginObject().EscapedKey("file:///a\"b").String("x\ny\xFF").Key("n").Number(-7).EndObject();
    EXPECT_EQ(out, "{\"file:///a\\\"b\":\"x\\ny\xEF\xBF\xBD\",\"n\":-7}");
}

TEST(JsonWriter, TakesTextWrittenElsewhereAsValuesAndMembers) {
    std::string out;
    JsonWriter writer(out);
    writer.BeginArray(Layout::Indented).Raw(R"({"pre":"formatted"})");
    // Raw text may hold several members at once; the writer counts it as written, so "c" still
    // gets its comma.
    writer.BeginObject().Raw(R"("a":1,"b":2)").Key("c").Number(3).EndObject();
    // The comma and indent before 42 must be in place by the time Out() returns, since the text is
    // appended behind the writer's back.
    writer.Out() += "42";
    writer.BeginObject().Key("long");
    writer.Out() += "\"appended\"";
    writer.EndObject().EndArray();
    EXPECT_EQ(out, "[\n  {\"pre\":\"formatted\"},\n  {\"a\":1,\"b\":2,\"c\":3},\n  42,\n  {\"long\":\"appended\"}\n]");
}

TEST(JsonWriter, PutsAMemberOnTheLineOfTheOneBefore) {
    for (const Layout layout : {Layout::Compact, Layout::Indented}) {
        std::string out;
        JsonWriter writer(out);
        // The second key follows its comma directly, with no break or indent, and the next
        // ordinary key starts a new line again.
        writer.BeginObject(layout).Key("path").String("p").KeyOnSameLine("path_hex").String("70");
        writer.Key("next").Null().EndObject();
        EXPECT_EQ(out, layout == Layout::Compact ? R"({"path":"p","path_hex":"70","next":null})"
                                                 : "{\n  \"path\": \"p\",\"path_hex\": \"70\",\n  \"next\": null\n}");
    }
}

TEST(JsonWriter, WritesMembersAloneAndValuesInsideIndentedText) {
    std::string members;
    // Members writes no braces around the members, and no comma before the first.
    JsonWriter::Members(members).Key("a").Number(1).Key("b").BeginArray().Number(2).EndArray();
    EXPECT_EQ(members, R"("a":1,"b":[2])");

    std::string nested;
    // Starting at depth 2, elements stand at depth 3, six spaces in, and the closing bracket at
    // four. The opening bracket gets no indent, as it continues a line already begun.
    JsonWriter(nested, 2).BeginArray(Layout::Indented).Number(1).Number(2).EndArray();
    EXPECT_EQ(nested, "[\n      1,\n      2\n    ]");
}

TEST(JsonWriter, LeavesContainersPastItsDepthCompact) {
    std::string out;
    JsonWriter writer(out);
    for (int level = 0; level < 20; ++level) {
        writer.BeginArray(Layout::Indented);
    }
    writer.Number(1).Number(2);
    for (int level = 0; level < 20; ++level) {
        writer.EndArray();
    }
    // Well formed whatever the depth; the innermost four arrays, past the writer's depth, on one line.
    nlohmann::json expected = {1, 2};
    for (int level = 1; level < 20; ++level) {
        // The explicit array() is needed: braces around a single json value can be taken as a copy
        // instead of a new array around it. The loop starts at 1 because `{1, 2}` is already the
        // innermost level.
        expected = nlohmann::json::array({expected});
    }
    EXPECT_EQ(nlohmann::json::parse(out), expected);
    // Sixteen levels are indented by two spaces each, which gives the 32 before the four compact
    // arrays.
    EXPECT_NE(out.find(std::string(32, ' ') + "[[[[1,2]]]]\n"), std::string::npos) << out;
}

}  // namespace
