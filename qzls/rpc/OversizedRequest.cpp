// A bounded scan of the head of an oversized body for its top-level "id" and "method" members.

#include "qzls/rpc/OversizedRequest.h"

#include <nlohmann/json.hpp>
#include <variant>

#include "qzls/rpc/JsonRpc.h"

namespace Vastrel::Qzls {

namespace Internal {
namespace {

// What the head shows of the message.
struct HeadFacts {
    enum class Kind : std::uint8_t { Request, Notification, Unknown };
    Kind kind = Kind::Unknown;
    std::string_view id;  // the id's JSON text, for a request
};

// Walks the members of the top-level object as far as the head goes: strings with their escapes,
// nested values by their depth. Nothing is decoded but the members' names.
class HeadScanner {
public:
    explicit HeadScanner(std::string_view head) : text(head) {}

    HeadFacts Scan() {
        SkipSpace();
        if (!Take('{')) {
            return {};
        }
        bool method = false;
        for (;;) {
            SkipSpace();
            const std::optional<std::string> name = MemberName();
            if (!name) {
                return {};
            }
            if (*name == "params" && method) {
                return {HeadFacts::Kind::Notification, {}};
            }
            const std::size_t valueStart = at;
            if (!SkipValue()) {
                return {};  // the head ends inside the value
            }
            if (*name == "id") {
                return {HeadFacts::Kind::Request, text.substr(valueStart, at - valueStart)};
            }
            method = method || *name == "method";
            SkipSpace();
            if (Take('}')) {
                return {method ? HeadFacts::Kind::Notification : HeadFacts::Kind::Unknown, {}};
            }
            if (!Take(',')) {
                return {};
            }
        }
    }

private:
    void SkipSpace() {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) {
            ++at;
        }
    }

    bool Take(char expected) {
        if (at < text.size() && text[at] == expected) {
            ++at;
            return true;
        }
        return false;
    }

    // A string from its opening quote; false when the head ends first.
    bool SkipString() {
        for (++at; at < text.size(); ++at) {
            if (text[at] == '\\') {
                ++at;
            } else if (text[at] == '"') {
                ++at;
                return true;
            }
        }
        return false;
    }

    // A member's name, decoded, and the colon after it, with the space before the value.
    std::optional<std::string> MemberName() {
        const std::size_t start = at;
        if (at >= text.size() || text[at] != '"' || !SkipString()) {
            return std::nullopt;
        }
        const nlohmann::json name = nlohmann::json::parse(text.substr(start, at - start), nullptr, false);
        SkipSpace();
        if (!name.is_string() || !Take(':')) {
            return std::nullopt;
        }
        SkipSpace();
        return name.get<std::string>();
    }

    // Any value, ended within the head: a string, an object or array whole, or a scalar up to what ends it.
    bool SkipValue() {
        if (at >= text.size()) {
            return false;
        }
        if (text[at] == '"') {
            return SkipString();
        }
        if (text[at] != '{' && text[at] != '[') {
            const std::size_t start = at;
            while (at < text.size() && std::string_view(",}] \t\r\n").find(text[at]) == std::string_view::npos) {
                ++at;
            }
            return at > start && at < text.size();
        }
        for (std::size_t depth = 0; at < text.size();) {
            const char c = text[at];
            if (c == '"') {
                if (!SkipString()) {
                    return false;
                }
                continue;
            }
            ++at;
            if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                return true;
            }
        }
        return false;
    }

    std::string_view text;
    std::size_t at = 0;
};

// The id read as any message's id is: an integer or a string, anything else no id at all.
RequestId IdFrom(std::string_view idText) {
    std::string envelope = R"({"jsonrpc":"2.0","method":"","id":)";
    envelope.append(idText).append("}");
    const auto read = ReadMessage(envelope);
    if (const auto* message = std::get_if<Message>(&read); message != nullptr && message->id) {
        return *message->id;
    }
    return RequestId(noId);
}

}  // namespace
}  // namespace Internal

std::optional<std::string> OversizedAnswer(std::string_view head, std::uint64_t size, std::uint64_t limit) {
    using Internal::HeadFacts;
    const HeadFacts facts = Internal::HeadScanner(head).Scan();
    if (facts.kind == HeadFacts::Kind::Notification) {
        return std::nullopt;
    }
    const RequestId id = facts.kind == HeadFacts::Kind::Request ? Internal::IdFrom(facts.id) : RequestId(noId);
    return ErrorResponse(id, ErrorCode::invalidRequest,
                         "the message of " + std::to_string(size) + " bytes is over the limit of " +
                             std::to_string(limit) + " bytes and was skipped");
}

}  // namespace Vastrel::Qzls
