// The server's handlers of completion, occurrences, references, rename and selection ranges, over the
// lexical answers of Navigation.h.

#include "qzls/Server.h"

namespace Vastrel::Qzls {

namespace Internal {
namespace {

// The most an element of a list answer takes beside the strings it carries: a range in the longest
// numbers and the members around it.
constexpr std::size_t rangeElementSize = 128;

}  // namespace
}  // namespace Internal

std::uint32_t Server::IndexOf(const Document& document, LinePosition position) const {
    // `unit` decides how the position's character is counted, so the index is right only for the
    // encoding this session uses.
    const std::optional<std::uint32_t> index = document.Lines().IndexAt(position, unit);
    if (!index) {
        // Lines count from zero: in a document of 10 lines the message names 9 as the last.
        throw InvalidParams("the position " + std::to_string(position.line) + ":" + std::to_string(position.character) +
                            " is beyond the last line, " + std::to_string(document.Lines().LineCount() - 1));
    }
    return *index;
}

Completion Server::Complete(const Document& document, const TextDocumentPositionParams& params) {
    return CollectCompletion(document, unit, IndexOf(document, params.position));
}

DocumentHighlights Server::Highlight(const Document& document, const TextDocumentPositionParams& params) {
    // The last argument caps how many ranges come back. At 128 bytes counted for each, the cap
    // keeps the list within maxAnswerSize.
    return {CollectOccurrences(document, unit, IndexOf(document, params.position), true,
                               maxAnswerSize / Internal::rangeElementSize)};
}

Locations Server::References(const Document& document, const TextDocumentPositionParams& params) {
    const std::string& uri = params.textDocument.uri;
    // Each location repeats the URI, so its length counts per element: a URI of 72 bytes makes 200
    // bytes each and lowers the cap accordingly.
    return {uri, CollectOccurrences(document, unit, IndexOf(document, params.position), false,
                                    maxAnswerSize / (Internal::rangeElementSize + uri.size()))};
}

RenamePlaceholder Server::PrepareRename(const Document& document, const TextDocumentPositionParams& params) {
    // Finding no identifier is no error here, as the empty result goes into the answer; Rename
    // throws in the same case.
    return {IdentifierAt(document, unit, IndexOf(document, params.position))};
}

WorkspaceEdit Server::Rename(const Document& document, const RenameParams& params) {
    if (const std::optional<std::string> problem = ProblemWithNewName(params.newName)) {
        throw InvalidParams(*problem);
    }
    const std::uint32_t index = IndexOf(document, params.position);
    if (!IdentifierAt(document, unit, index)) {
        throw InvalidParams("there is no identifier at " + std::to_string(params.position.line) + ":" +
                            std::to_string(params.position.character) + " to rename");
    }
    const std::string& uri = params.textDocument.uri;
    const std::size_t editSize = Internal::rangeElementSize + params.newName.size();
    // The URI is counted once and the new name once per edit. The min keeps the unsigned
    // subtraction from wrapping: a URI longer than maxAnswerSize leaves a limit of 0.
    const std::size_t limit = (maxAnswerSize - std::min(maxAnswerSize, uri.size())) / editSize;
    // One more than the limit is asked for, to tell a full list from a cut one: with a limit of 3,
    // a fourth range means too many. Sending a cut list would rename only some of the occurrences.
    std::vector<TextRange> ranges = CollectOccurrences(document, unit, index, false, limit + 1);
    if (ranges.size() > limit) {
        throw InvalidParams("the rename would make an answer over the limit of " + std::to_string(maxAnswerSize) +
                            " bytes");
    }
    // The version ties the edit to the text it was computed from; it is given only to a client
    // that takes documentChanges.
    const std::optional<std::int64_t> version =
        documentChanges ? std::optional<std::int64_t>(document.Version()) : std::nullopt;
    return {uri, version, std::move(ranges), params.newName};
}

SelectionRanges Server::SelectionRange(const Document& document, const SelectionRangeParams& params) {
    const std::size_t rangeLimit = maxAnswerSize / Internal::rangeElementSize;
    // Checked before any position is resolved, with room for two ranges per position: a rangeLimit
    // of 1000 takes 500 positions and refuses 501.
    if (params.positions.size() * 2 > rangeLimit) {
        throw InvalidParams("too many positions: " + std::to_string(params.positions.size()));
    }
    std::vector<std::uint32_t> indexes;
    indexes.reserve(params.positions.size());
    for (const LinePosition& position : params.positions) {
        // One position beyond the last line throws and so fails the whole request. The order is
        // kept, since the protocol matches answers to positions by their place in the list.
        indexes.push_back(IndexOf(document, position));
    }
    return {CollectSelectionChains(document, unit, indexes, rangeLimit)};
}

}  // namespace Vastrel::Qzls
