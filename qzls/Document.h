#pragma once

// An open document: its text, its version and its lines as the editor protocol counts them, changed
// by whole replacements or by edits of a range given in the session's column unit, and whether an
// edit it could not apply left it out of step with the editor's text.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/SourcePositions.h"

namespace Vastrel::Qzls {

using Diagnostics::ColumnUnit;
using Diagnostics::LinePosition;

// A document never grows past this; an edit that would make it larger is refused.
inline constexpr std::size_t maxDocumentSize = std::size_t{256} << 20;
// The largest answer the server writes, the size a document may reach: a list is cut short there,
// and a rename or a workspace report that would pass it is refused or cut at a file.
inline constexpr std::size_t maxAnswerSize = maxDocumentSize;

struct TextRange {
    LinePosition start;
    LinePosition end;
};

// Bytes [begin, end) of a document.
struct ByteSpan {
    std::uint32_t begin;
    std::uint32_t end;
};

// Every byte of a document, whatever its size.
inline constexpr ByteSpan wholeDocument = {0, std::numeric_limits<std::uint32_t>::max()};

struct TextChange {
    std::optional<TextRange> range;  // none: `text` replaces the whole document
    std::string text;
};

// What became of an editor's changes to a document.
struct SyncOutcome {
    enum class Kind : std::uint8_t {
        Applied,         // the text is the editor's again, or still
        Lost,            // a change could not be applied: from now on the text is out of step
        StillOutOfStep,  // out of step before, and no whole-text change among these
    };
    Kind kind;
    std::string problem;  // for Lost, why the change could not be applied
};

class Document {
public:
    Document(std::string text, std::int64_t version);
    // The line index points into the text, so a document stays where it was made.
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    [[nodiscard]] const std::string& Text() const { return text; }
    [[nodiscard]] const Diagnostics::LineIndex& Lines() const { return lines; }
    [[nodiscard]] std::int64_t Version() const { return version; }

    // The bytes that a range covers: an error for a start beyond the last line or an end before the
    // start; an end beyond the last line is the end of the text, a character past a line's end that
    // line's end.
    [[nodiscard]] std::optional<ByteSpan> Span(const TextRange& range, ColumnUnit unit, std::string& problem) const;

    // Applies the changes in order, each to the text that the one before left; all of them or, with
    // an error returned, none.
    std::optional<std::string> Apply(const std::vector<TextChange>& changes, std::int64_t newVersion, ColumnUnit unit);

    // Applies an editor's changes as Apply does, but a change that cannot be applied leaves the document
    // out of step with the editor's text: later changes, made to a text the server does not have, are
    // not applied, until one that replaces the whole text. The version follows the editor's either way.
    SyncOutcome Synchronize(const std::vector<TextChange>& changes, std::int64_t newVersion, ColumnUnit unit);

    // Whether a change was lost and the text may differ from the editor's.
    [[nodiscard]] bool OutOfStep() const { return outOfStep; }

private:
    void Reindex();

    std::string text;
    Diagnostics::LineIndex lines;
    std::int64_t version;
    bool outOfStep = false;
};

}  // namespace Vastrel::Qzls
