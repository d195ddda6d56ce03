// The semantic tokens of a document, their data array and its difference, the kept results and the
// encoders of the answers.

#include "qzls/SemanticTokens.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "lexer/Scanner.h"
#include "qzls/LexemePositions.h"

namespace Vastrel::Qzls {

using Diagnostics::PositionCursor;
using QZV::Lexer::Lexeme;
using QZV::Lexer::Scanner;

namespace Internal {
namespace {

// Gathers tokens into a small buffer and hands it on whenever it is full, and at the end.
class TokenBatch {
public:
    // Keeps a reference to the sink, not a copy, so the sink must outlive the batch.
    explicit TokenBatch(const SemanticTokenSink& take) : take(take) {}
    // The last tokens, fewer than a full buffer, reach the sink only here, when the batch goes out
    // of scope.
    ~TokenBatch() { Flush(); }
    TokenBatch(const TokenBatch&) = delete;
    TokenBatch& operator=(const TokenBatch&) = delete;

    void Add(const SemanticToken& token) {
        tokens[count++] = token;
        // Flushing as soon as the buffer fills keeps count below 256 between calls, so the store
        // above stays in bounds.
        if (count == tokens.size()) {
            Flush();
        }
    }

private:
    void Flush() {
        if (count != 0) {
            take(std::span<const SemanticToken>(tokens.data(), count));
            count = 0;
        }
    }

    const SemanticTokenSink& take;
    std::array<SemanticToken, 256> tokens{};
    std::size_t count = 0;
};

// Both ranges are half open. For an empty span at 7, a token over [3, 7) does not match and one
// over [7, 9) does, so of two adjoining tokens only the later one holds the position.
bool Intersects(std::uint32_t begin, std::uint32_t end, ByteSpan span) {
    if (span.begin == span.end) {
        return begin <= span.begin && span.begin < end;
    }
    return begin < span.end && end > span.begin;
}

// Writes the data array straight into the output: it is most of the bytes of an answer.
class TokenEncoder {
public:
    // The constructor and destructor write the brackets, so the array is complete only once the
    // encoder is destroyed.
    explicit TokenEncoder(std::string& out) : out(out) { out += '['; }
    ~TokenEncoder() { out += ']'; }
    TokenEncoder(const TokenEncoder&) = delete;
    TokenEncoder& operator=(const TokenEncoder&) = delete;

    void Add(const SemanticToken& token) {
        // Room for the longest case: five numbers of at most ten digits and five commas take 55
        // bytes.
        char buffer[64];
        char* at = buffer;
        for (const std::uint32_t value : RelativeTokenData(previous, token)) {
            if (!first) {
                *at++ = ',';
            }
            first = false;
            at = std::to_chars(at, buffer + sizeof buffer, value).ptr;
        }
        out.append(buffer, static_cast<std::size_t>(at - buffer));
        // The next token is measured from this one's start, not its end: after a token at column
        // 4, one at column 9 of the same line is written with a deltaStart of 5.
        previous = token.start;
    }

private:
    std::string& out;
    LinePosition previous{0, 0};
    bool first = true;
};

// Most of the bytes of a full answer, so written without the writer's bookkeeping per number.
void EncodeTokenData(Common::JsonWriter& out, std::span<const std::uint32_t> data) {
    std::string& text = out.Out();
    // A guess of four bytes a number, comma included, plus the two brackets: 1000 numbers reserve
    // 4002 bytes. Longer numbers merely make the string grow.
    text.reserve(text.size() + 4 * data.size() + 2);
    text += '[';
    char buffer[16];
    for (std::size_t i = 0; i < data.size(); ++i) {
        char* at = buffer;
        if (i != 0) {
            *at++ = ',';
        }
        at = std::to_chars(at, buffer + sizeof buffer, data[i]).ptr;
        text.append(buffer, static_cast<std::size_t>(at - buffer));
    }
    text += ']';
}

}  // namespace
}  // namespace Internal

void CollectSemanticTokens(const Document& document, ColumnUnit unit, ByteSpan span, const SemanticTokenSink& take) {
    // Its destructor flushes on every way out of the function, the early break included.
    Internal::TokenBatch batch(take);
    Scanner scanner(document.Text());
    PositionCursor cursor = Internal::EditorCursor(document, unit);
    for (Lexeme lexeme = scanner.Next(); lexeme.kind != Lexeme::Kind::End; lexeme = scanner.Next()) {
        const std::optional<SemanticType> type = SemanticTypeOf(lexeme);
        const std::uint32_t end = Internal::EndOf(lexeme);
        // A lexeme that ends exactly at span.begin passes this test and is turned away by
        // Intersects below.
        if (!type || end < span.begin) {
            continue;
        }
        // Lexemes come in source order, so nothing after this one can match. For the span [5, 10)
        // a lexeme at 10 stops the loop; for an empty span at 10 it is still examined, because it
        // holds that position.
        if (lexeme.index > span.end || (lexeme.index == span.end && span.begin != span.end)) {
            break;
        }
        // One token for the part on each line.
        for (std::uint32_t begin = lexeme.index; begin < end; begin = cursor.NextLineStart()) {
            // Moves the cursor to the piece's line, which LineTextEnd and NextLineStart then refer
            // to, so this call must come first. A comment over bytes [0, 10) with its line break
            // at byte 4 gives the pieces [0, 4) and [5, 10).
            const LinePosition start = Internal::EditorPosition(cursor, begin);
            const std::uint32_t pieceEnd = std::min(end, cursor.LineTextEnd());
            if (pieceEnd <= begin) {
                continue;  // an empty line inside a comment or a literal
            }
            const std::uint32_t length = Internal::EditorPosition(cursor, pieceEnd).character - start.character;
            // Tested for each piece, not for the whole lexeme, so a long comment yields only those
            // of its lines that the span touches.
            if (Internal::Intersects(begin, pieceEnd, span)) {
                batch.Add({start, length, *type});
            }
        }
    }
}

std::vector<std::uint32_t> SemanticTokenData(const Document& document, ColumnUnit unit) {
    std::vector<std::uint32_t> data;
    LinePosition previous{0, 0};
    // `previous` lives outside the callback because a batch's first token is relative to the last
    // token of the batch before it.
    CollectSemanticTokens(document, unit, wholeDocument, [&](std::span<const SemanticToken> batch) {
        for (const SemanticToken& token : batch) {
            const std::array<std::uint32_t, 5> numbers = RelativeTokenData(previous, token);
            data.insert(data.end(), numbers.begin(), numbers.end());
            previous = token.start;
        }
    });
    return data;
}

std::optional<TokenDataEdit> DiffTokenData(std::span<const std::uint32_t> before,
                                           std::span<const std::uint32_t> after) {
    // Compares from both ends. For [1, 2, 2, 3] and [1, 2, 3] the prefix is 2 and the suffix 1, so
    // the edit starts at 2, deletes one number and inserts none.
    const std::size_t shorter = std::min(before.size(), after.size());
    std::size_t prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix]) {
        ++prefix;
    }
    if (prefix == before.size() && prefix == after.size()) {
        return std::nullopt;
    }
    std::size_t suffix = 0;
    // The bound keeps the suffix from counting numbers already in the prefix. For [5, 5] and [5]
    // the prefix takes the only 5 of the shorter array; a suffix of 1 on top would make the size 1
    // - 1 - 1 wrap around.
    while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
        ++suffix;
    }
    // The inserted numbers are a view into `after`, so the edit is valid only as long as that
    // array's buffer.
    return TokenDataEdit{static_cast<std::uint32_t>(prefix),
                         static_cast<std::uint32_t>(before.size() - prefix - suffix),
                         after.subspan(prefix, after.size() - prefix - suffix)};
}

SemanticTokenResults::Result& SemanticTokenResults::Keep(const std::string& uri, std::vector<std::uint32_t> data) {
    Result& result = results[uri];
    // One counter serves all documents and is never reset, so an id given out before a document
    // was closed cannot match a result kept after it is opened again.
    result.id = std::to_string(++lastResultId);
    result.data = std::move(data);
    return result;
}

SemanticTokensAnswer SemanticTokenResults::Full(const std::string& uri, std::vector<std::uint32_t> data) {
    const Result& kept = Keep(uri, std::move(data));
    return {kept.id, kept.data, false, std::nullopt};
}

SemanticTokensAnswer SemanticTokenResults::Delta(const std::string& uri, std::string_view previousResultId,
                                                 std::vector<std::uint32_t> data) {
    const auto previous = results.find(uri);
    // Without a kept result, or with an id other than the latest, there is no array to compare
    // with, so the client gets everything.
    if (previous == results.end() || previous->second.id != previousResultId) {
        return Full(uri, std::move(data));
    }
    // The difference must be taken before Keep, which replaces the previous array that it reads.
    const std::optional<TokenDataEdit> edit = DiffTokenData(previous->second.data, data);
    // The edit's numbers point into `data`, whose buffer moves along into the kept result.
    const Result& kept = Keep(uri, std::move(data));
    // Even when nothing changed the answer carries a new id, and the client's next delta must name
    // that one.
    return {kept.id, {}, true, edit};
}

void Encode(Common::JsonWriter& out, const SemanticTokens& tokens) {
    out.BeginObject().Key("data");
    std::string& text = out.Out();
    text.reserve(text.size() + tokens.document.Text().size() + 16);  // about what real code needs
    {
        // The inner block ends the encoder's life, and so writes the closing bracket, before
        // EndObject closes the object around it.
        Internal::TokenEncoder encoder(text);
        CollectSemanticTokens(tokens.document, tokens.unit, tokens.span,
                              [&encoder](std::span<const SemanticToken> batch) {
                                  for (const SemanticToken& token : batch) {
                                      encoder.Add(token);
                                  }
                              });
    }
    out.EndObject();
}

void Encode(Common::JsonWriter& out, const SemanticTokensAnswer& answer) {
    out.BeginObject();
    if (!answer.delta) {
        out.Key("data");
        Internal::EncodeTokenData(out, answer.data);
    } else {
        out.Key("edits").BeginArray();
        // Equal arrays have no edit, which leaves the list of edits empty.
        if (answer.edit) {
            out.BeginObject().Key("data");
            Internal::EncodeTokenData(out, answer.edit->data);
            out.Key("deleteCount").Number(answer.edit->deleteCount).Key("start").Number(answer.edit->start);
            out.EndObject();
        }
        out.EndArray();
    }
    out.Key("resultId").String(answer.resultId).EndObject();
}

}  // namespace Vastrel::Qzls
