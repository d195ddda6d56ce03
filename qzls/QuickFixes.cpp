// The quick fixes of lexical errors, each worked out from the error's bytes and its neighbours with
// the lexer's own byte kinds and operator table.

#include "qzls/QuickFixes.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "diagnostics/Diagnostic.h"
#include "lexer/Lexicon.h"
#include "lexer/Scanner.h"

namespace Vastrel::Qzls {

using QZV::Lexer::ByteKind;
using QZV::Lexer::ByteKindOf;
using QZV::Lexer::Lexeme;
using QZV::Lexer::LexerError;
using QZV::Lexer::maxTokenLength;

namespace Internal {
namespace {

// The fix's edit, before the diagnostic it fixes is attached.
struct Edit {
    std::string title;
    bool preferred;
    std::string newText;
    bool atEnd;  // an insertion at the diagnostic's end; otherwise the diagnostic's range is replaced
};

// The run split into known operators with one space between them: the fewest parts, and of those the
// split whose first part is longest (and so on for the rest). Nothing when no split exists.
std::optional<std::string> SplitIntoOperators(std::string_view run) {
    constexpr std::size_t impossible = std::numeric_limits<std::size_t>::max();
    // For the bytes from i on: the fewest parts, and the length of the first part of the split chosen.
    std::vector<std::size_t> parts(run.size() + 1, impossible);
    std::vector<std::size_t> firstLength(run.size() + 1, 0);
    parts[run.size()] = 0;
    for (std::size_t i = run.size(); i-- > 0;) {
        for (const auto& [spelling, type] : QZV::Lexer::operatorSpellings) {
            const std::size_t next = i + spelling.size();
            if (!run.substr(i).starts_with(spelling) || parts[next] == impossible) {
                continue;
            }
            const std::size_t count = parts[next] + 1;
            if (count < parts[i] || (count == parts[i] && spelling.size() > firstLength[i])) {
                parts[i] = count;
                firstLength[i] = spelling.size();
            }
        }
    }
    if (parts[0] == impossible) {
        return std::nullopt;
    }
    std::string split;
    for (std::size_t i = 0; i < run.size(); i += firstLength[i]) {
        if (i != 0) {
            split += ' ';
        }
        split.append(run.substr(i, firstLength[i]));
    }
    return split;
}

std::optional<Edit> SplitFix(std::string_view run) {
    std::optional<std::string> split = SplitIntoOperators(run);
    if (!split) {
        return std::nullopt;
    }
    std::string title = "Split into `" + Diagnostics::QuotedSourceText(*split) + "`";
    return Edit{std::move(title), true, std::move(*split), false};
}

// A literal never closed: closed by a quote at the end of its line (where what the error covers ends)
// when the scanner then reads the line's rest as that one literal. It does not where a comment opened
// inside it is still open there (a quote in a comment closes nothing), or where its text would be
// longer than a token may be.
std::optional<Edit> CloseLiteralFix(std::string_view text, const Lexeme& error) {
    const std::uint32_t quote = error.index;
    const std::uint32_t lineEnd = QZV::Lexer::OffendingRange(text, error).end;
    if (lineEnd - quote > maxTokenLength + 1) {
        return std::nullopt;  // too long however it is read, and not copied to find that out
    }
    std::string closed(text.substr(quote, lineEnd - quote));
    closed += '"';
    const Lexeme literal = QZV::Lexer::Scanner(closed).Next();
    if (literal.kind != Lexeme::Kind::Token || literal.length != closed.size()) {
        return std::nullopt;
    }
    return Edit{"Close the string at the end of the line", true, "\"", true};
}

// The bytes of the run of `kind` that ends at `end` and of the one that starts at `begin`, looked at no
// further than a token can reach.
std::size_t RunLengthBefore(std::string_view text, std::size_t end, ByteKind kind) {
    std::size_t at = end;
    while (at > 0 && end - at <= maxTokenLength && ByteKindOf(text[at - 1]) == kind) {
        --at;
    }
    return end - at;
}

std::size_t RunLengthAfter(std::string_view text, std::size_t begin, ByteKind kind) {
    std::size_t at = begin;
    while (at < text.size() && at - begin <= maxTokenLength && ByteKindOf(text[at]) == kind) {
        ++at;
    }
    return at - begin;
}

// Whether the runs on either side of the bytes [begin, end) would join into an error without them:
// operators into a run that is no operator, letters or digits into a run too long.
bool NeighboursWouldJoinIntoAnError(std::string_view text, std::size_t begin, std::size_t end) {
    if (begin == 0 || end >= text.size() || ByteKindOf(text[begin - 1]) != ByteKindOf(text[end])) {
        return false;
    }
    const ByteKind kind = ByteKindOf(text[end]);
    const std::size_t before = RunLengthBefore(text, begin, kind);
    const std::size_t after = RunLengthAfter(text, end, kind);
    switch (kind) {
        case ByteKind::Operator: {
            std::string joined(text.substr(begin - before, before));
            joined.append(text.substr(end, after));
            return !QZV::Lexer::OperatorType(joined).has_value();
        }
        case ByteKind::Letter:
        case ByteKind::Digit: return before + after > maxTokenLength;
        default: return false;
    }
}

Edit RemoveInvalidFix(std::string_view text, const Lexeme& error) {
    const std::string quoted = Diagnostics::QuotedSourceText(text.substr(error.index, error.length));
    if (NeighboursWouldJoinIntoAnError(text, error.index, error.index + error.length)) {
        return {"Replace `" + quoted + "` with a space", false, " ", false};
    }
    return {"Remove `" + quoted + "`", false, "", false};
}

std::optional<Edit> FixOf(std::string_view text, const Lexeme& error) {
    switch (error.reason) {
        case LexerError::UnknownSymbolOrOperand: return SplitFix(text.substr(error.index, error.length));
        case LexerError::UnterminatedStringLiteral: return CloseLiteralFix(text, error);
        case LexerError::InvalidCharacter: return RemoveInvalidFix(text, error);
        case LexerError::TokenTooLong:
        case LexerError::SourceTooLarge: break;
    }
    return std::nullopt;
}

// Whether the bytes [begin, end) of an error meet `span`: overlap it, or for an empty span, hold its
// position or end at it.
bool Touches(std::uint32_t begin, std::uint32_t end, ByteSpan span) {
    if (span.begin == span.end) {
        return begin <= span.begin && span.begin <= end;
    }
    return begin < span.end && span.begin < end;
}

}  // namespace
}  // namespace Internal

std::vector<QuickFix> CollectQuickFixes(const Document& document, ColumnUnit unit, ByteSpan span) {
    const std::string_view text = document.Text();
    std::vector<QuickFix> fixes;
    VisitDiagnostics(
        document, unit, span.begin, [&](const Lexeme& error, ByteSpan covered, LexicalDiagnostic diagnostic) {
            if (error.index > span.end) {
                return false;
            }
            if (!Internal::Touches(covered.begin, covered.end, span)) {
                return true;
            }
            std::optional<Internal::Edit> edit = Internal::FixOf(text, error);
            if (edit) {
                const TextRange range = edit->atEnd ? TextRange{diagnostic.end, diagnostic.end}
                                                    : TextRange{diagnostic.start, diagnostic.end};
                fixes.push_back(
                    {std::move(edit->title), edit->preferred, std::move(diagnostic), range, std::move(edit->newText)});
            }
            return fixes.size() < maxDiagnostics;
        });
    return fixes;
}

}  // namespace Vastrel::Qzls
