#pragma once

// JSON text written straight into a string: a writer that puts the commas between members and
// elements, and the line breaks and indentation of the containers that ask for them; strings are
// escaped by Diagnostics::AppendJsonString. The language server's messages are compact; qzlex's JSON
// and SARIF are indented on the outside and compact within.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Vastrel::Common {

class JsonWriter {
public:
    // How a container sets out what it holds.
    enum class Layout : std::uint8_t {
        Compact,   // {"a":1,"b":2}
        Spaced,    // {"a": 1, "b": 2}
        Indented,  // each member or element on a line of its own, two spaces deeper than the container
    };

    explicit JsonWriter(std::string& out) : out(out) {}
    // A writer of a value that sits inside text already indented `outerLevels` levels deep.
    JsonWriter(std::string& out, std::size_t outerLevels) : out(out), outerLevels(outerLevels) {}
    // A writer of members alone, such as `"a":1,"b":2`, for a compact object whose braces are written
    // elsewhere.
    static JsonWriter Members(std::string& out) {
        JsonWriter writer(out);
        writer.depth = 1;
        return writer;
    }

    JsonWriter& BeginObject(Layout layout = Layout::Compact) { return Open('{', layout); }
    JsonWriter& EndObject() { return Close('}'); }
    JsonWriter& BeginArray(Layout layout = Layout::Compact) { return Open('[', layout); }
    JsonWriter& EndArray() { return Close(']'); }

    // A member's name, which must need no escaping; its value follows.
    JsonWriter& Key(std::string_view name) {
        Separate();
        out += '"';
        out.append(name);
        out.append(Current() == Layout::Compact ? "\":" : "\": ");
        afterKey = true;
        return *this;
    }
    // A member's name that may need escaping, such as a URI.
    JsonWriter& EscapedKey(std::string_view name);
    // A member's name on the line of the member before it, even in an indented container: for a
    // member that goes with that one, such as the exact bytes of a text beside the text.
    JsonWriter& KeyOnSameLine(std::string_view name);

    JsonWriter& String(std::string_view text);
    JsonWriter& Number(std::int64_t number);
    JsonWriter& Bool(bool value) { return Raw(value ? "true" : "false"); }
    JsonWriter& Null() { return Raw("null"); }
    // A value that is JSON text already; in a compact object, also members that are, such as
    // `"a":1,"b":2`.
    JsonWriter& Raw(std::string_view json) {
        Separate();
        out.append(json);
        return *this;
    }

    // The string written into, for an encoder that appends a long value itself.
    std::string& Out() {
        Separate();
        return out;
    }

private:
    // Containers deeper than this are compact, whatever they asked for.
    static constexpr std::size_t laidOutDepth = 16;

    // The writer's steps for every value are here, where the compiler sees them whole: qzlex writes a
    // few for each token of a file.
    JsonWriter& Open(char bracket, Layout layout) {
        Separate();
        out += bracket;
        if (depth < laidOutDepth) {
            layouts[depth] = layout;
        }
        ++depth;
        needsComma = false;
        return *this;
    }

    JsonWriter& Close(char bracket) {
        // An empty container closes on the line it opened on.
        if (needsComma && Current() == Layout::Indented) {
            LineBreak(false, depth - 1);
        }
        depth -= depth > 0 ? 1 : 0;
        out += bracket;
        needsComma = true;
        return *this;
    }

    // What comes before a member or an element: a comma after another, and the container's spacing.
    void Separate() {
        if (afterKey) {
            afterKey = false;
            return;
        }
        const Layout layout = Current();
        if (layout == Layout::Compact) {
            if (needsComma) {
                out += ',';
            }
        } else {
            SeparateLaidOut(layout);
        }
        needsComma = true;
    }

    void SeparateLaidOut(Layout layout);
    // A line break, after a comma or not, and the indentation of a line `levels` deep.
    void LineBreak(bool comma, std::size_t levels);
    void NameSeparator();
    [[nodiscard]] Layout Current() const {
        return depth == 0 || depth > laidOutDepth ? Layout::Compact : layouts[depth - 1];
    }

    std::string& out;
    std::size_t outerLevels = 0;
    std::size_t depth = 0;  // of the containers open
    std::array<Layout, laidOutDepth> layouts{};
    bool needsComma = false;
    bool afterKey = false;  // a member's name was written and its value comes next
};

}  // namespace Vastrel::Common
