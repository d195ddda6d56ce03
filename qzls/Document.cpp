/*
 * Keeps a text and its line index in agreement while edits are applied. Apply turns each range
 * into byte offsets through Span, checks the resulting size, edits the text and rebuilds the index
 * before it resolves the next change. Synchronize wraps Apply with the out-of-step flag: a failure
 * sets it, and while it is set only the changes from the last whole-text replacement onward are
 * passed on.
 */
#include "qzls/Document.h"

#include <algorithm>
#include <iterator>
#include <memory>

namespace Vastrel::Qzls {

using Diagnostics::LineBreaks;
using Diagnostics::LineIndex;

namespace Internal {
namespace {

std::string Describe(const LinePosition& position) {
    return std::to_string(position.line) + ":" + std::to_string(position.character);
}

std::optional<std::string> TooLarge(std::size_t size) {
    if (size <= maxDocumentSize) {
        return std::nullopt;
    }
    return "the document would grow to " + std::to_string(size) + " bytes, over the limit of " +
           std::to_string(maxDocumentSize);
}

}  // namespace
}  // namespace Internal

Document::Document(std::string initialText, std::int64_t version)
    : text(std::move(initialText)), lines(text, LineBreaks::AnyBreak), version(version) {}

// Has to follow every change to `text`: positions looked up in the old index would be those of the
// text before the change.
void Document::Reindex() { lines = LineIndex(text, LineBreaks::AnyBreak); }

std::optional<ByteSpan> Document::Span(const TextRange& range, ColumnUnit unit, std::string& problem) const {
    const std::optional<std::uint32_t> begin = lines.IndexAt(range.start, unit);
    if (!begin) {
        problem = "the range starts at " + Internal::Describe(range.start) + ", beyond the last line, " +
                  std::to_string(lines.LineCount() - 1);
        return std::nullopt;
    }
    const std::uint32_t end = lines.IndexAt(range.end, unit).value_or(static_cast<std::uint32_t>(text.size()));
    // Equal offsets pass and give an empty span, which makes the change a pure insertion.
    if (end < *begin) {
        problem = "the range ends at " + Internal::Describe(range.end) + ", before its start " +
                  Internal::Describe(range.start);
        return std::nullopt;
    }
    return ByteSpan{*begin, end};
}

std::optional<std::string> Document::Apply(const std::vector<TextChange>& changes, std::int64_t newVersion,
                                           ColumnUnit unit) {
    // Several changes are tried on a copy, so that a bad one leaves the document as it was; a single one
    // is checked before it is made.
    std::unique_ptr<Document> scratch;
    Document* target = this;
    if (changes.size() > 1) {
        scratch = std::make_unique<Document>(text, version);
        target = scratch.get();
    }
    for (const TextChange& change : changes) {
        if (!change.range) {
            if (auto tooLarge = Internal::TooLarge(change.text.size())) {
                return tooLarge;
            }
            target->text = change.text;
            target->Reindex();
            continue;
        }
        std::string problem;
        const std::optional<ByteSpan> span = target->Span(*change.range, unit, problem);
        if (!span) {
            return problem;
        }
        // Worked out before the edit, so a refusal leaves the target as it is: 10 bytes with [2,
        // 5) replaced by 4 bytes gives 10 - 3 + 4 = 11.
        if (auto tooLarge = Internal::TooLarge(target->text.size() - (span->end - span->begin) + change.text.size())) {
            return tooLarge;
        }
        target->text.replace(span->begin, span->end - span->begin, change.text);
        target->Reindex();
    }
    // Reached only when every change went through. The scratch index refers to the scratch text,
    // so only the text is swapped over and the index is built anew.
    if (scratch) {
        text.swap(scratch->text);
        Reindex();
    }
    version = newVersion;
    return std::nullopt;
}

SyncOutcome Document::Synchronize(const std::vector<TextChange>& changes, std::int64_t newVersion, ColumnUnit unit) {
    const std::vector<TextChange>* toApply = &changes;
    std::vector<TextChange> fromWholeText;
    if (outOfStep) {
        // Only a whole new text puts it back in step; the changes before it were made to the editor's text.
        const auto wholeText =
            std::find_if(changes.rbegin(), changes.rend(), [](const TextChange& change) { return !change.range; });
        if (wholeText == changes.rend()) {
            version = newVersion;
            return {SyncOutcome::Kind::StillOutOfStep, {}};
        }
        // A reverse iterator's base is one past its element, hence the step back: for edit, whole
        // text, edit, the base is index 2, and the copy starts at index 1 and holds two changes.
        fromWholeText.assign(std::prev(wholeText.base()), changes.end());
        toApply = &fromWholeText;
    }
    if (std::optional<std::string> problem = Apply(*toApply, newVersion, unit)) {
        // Apply leaves the version alone when it fails, so it is set here. A whole text over the
        // size limit also lands here and keeps the flag set.
        outOfStep = true;
        version = newVersion;
        return {SyncOutcome::Kind::Lost, std::move(*problem)};
    }
    outOfStep = false;
    return {SyncOutcome::Kind::Applied, {}};
}

}  // namespace Vastrel::Qzls
