#pragma once

// Semantic tokens, all in one place: a document's tokens collected from the lexer's Scanner in
// batches, the data array that the protocol encodes them in, the one edit between two such arrays,
// the results kept for each open document under their result ids, against which a client asks for a
// delta, and the encoders of the answers.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/JsonWriter.h"
#include "common/SemanticClasses.h"
#include "qzls/Document.h"

namespace Vastrel::Qzls {

// The semantic tokens' classes, which the playground shares.
using Common::SemanticType;
using Common::semanticTypeNames;
using Common::SemanticTypeOf;

struct SemanticToken {
    LinePosition start;
    std::uint32_t length;  // in the column unit, within its line
    SemanticType type;
};

// Takes the semantic tokens a batch at a time; the batch is valid only during the call.
using SemanticTokenSink = std::function<void(std::span<const SemanticToken> batch)>;

// Hands the document's semantic tokens to `take` in source order, a few hundred at a time (so that
// they never go further than the cache), for the tokens that intersect the bytes [span.begin,
// span.end); an empty span takes the tokens that hold its position. A token over several lines is one
// token a line; line breaks belong to none.
void CollectSemanticTokens(const Document& document, ColumnUnit unit, ByteSpan span, const SemanticTokenSink& take);

// The five numbers of a token in the data array: its start relative to the start of the token before
// it, its length, its type and no modifiers.
inline std::array<std::uint32_t, 5> RelativeTokenData(LinePosition previous, const SemanticToken& token) {
    const std::uint32_t deltaLine = token.start.line - previous.line;
    const std::uint32_t deltaStart =
        deltaLine == 0 ? token.start.character - previous.character : token.start.character;
    return {deltaLine, deltaStart, token.length, static_cast<std::uint32_t>(token.type), 0};
}

// The data array of the whole document's semantic tokens.
std::vector<std::uint32_t> SemanticTokenData(const Document& document, ColumnUnit unit);

// The part of a semantic token array that changed: `deleteCount` numbers from `start` are replaced
// by `data`.
struct TokenDataEdit {
    std::uint32_t start;
    std::uint32_t deleteCount;
    std::span<const std::uint32_t> data;
};

// The one edit that turns `before` into `after`: everything between their common start and their
// common end. Nothing when they are equal.
std::optional<TokenDataEdit> DiffTokenData(std::span<const std::uint32_t> before, std::span<const std::uint32_t> after);

// The semantic tokens of the bytes `span` of a document, collected while they are encoded, so that
// the answer is written in one pass over the text.
struct SemanticTokens {
    const Document& document;
    ColumnUnit unit;
    ByteSpan span;
};

// A full answer of semantic tokens with its result id, or, with `delta`, the edit from the previous
// result (no edit when nothing changed).
struct SemanticTokensAnswer {
    std::string resultId;
    std::span<const std::uint32_t> data;
    bool delta = false;
    std::optional<TokenDataEdit> edit;
};

// The last semantic tokens answered for each open document, each under a result id of its own. An
// answer's numbers point into the kept result, so it is valid until the next answer for its document.
class SemanticTokenResults {
public:
    // The full answer of `data`, kept as the document's latest.
    SemanticTokensAnswer Full(const std::string& uri, std::vector<std::uint32_t> data);
    // The edit from the document's latest result to `data`, which is kept in its place; the full
    // answer when `previousResultId` is not the latest result's.
    SemanticTokensAnswer Delta(const std::string& uri, std::string_view previousResultId,
                               std::vector<std::uint32_t> data);
    // Drops the document's result, for a document opened afresh or closed.
    void Forget(const std::string& uri) { results.erase(uri); }

private:
    struct Result {
        std::string id;
        std::vector<std::uint32_t> data;
    };

    // Keeps `data` as the document's latest under a new result id.
    Result& Keep(const std::string& uri, std::vector<std::uint32_t> data);

    std::map<std::string, Result, std::less<>> results;
    std::uint64_t lastResultId = 0;
};

// The data array relative token by token, as the protocol encodes it.
void Encode(Common::JsonWriter& out, const SemanticTokens& tokens);
void Encode(Common::JsonWriter& out, const SemanticTokensAnswer& answer);

}  // namespace Vastrel::Qzls
