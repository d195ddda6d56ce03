// What the list of lexical error reasons gives: each reason's name and description, and the bytes that an
// error of each reason covers.

#include <algorithm>
#include <string>
#include <string_view>

#include "lexer/ErrorReasons.h"
#include "lexer/Lexer.h"
#include "lexer/Scanner.h"

namespace Vastrel::QZV::Lexer {

namespace {

// Where the line that holds `index` ends: at the first "\n" or "\r" from there, or the source's end.
std::uint32_t LineTextEnd(std::string_view source, std::uint32_t index) {
    // Without a line break find_first_of gives npos, which min turns into the source's size. An
    // index on a line break gives that index back.
    return static_cast<std::uint32_t>(std::min(source.find_first_of("\r\n", index), source.size()));
}

}  // namespace

const char* LexerErrorReasonName(LexerError::Reason reason) {
    switch (reason) {
// `Reason` is the macro's parameter here, so the case becomes LexerError::TokenTooLong, for
// instance, and #Reason the text "TokenTooLong".
#define VASTREL_QZ_REASON_NAME(Reason, Value, Description) \
    case LexerError::Reason: return #Reason;
        VASTREL_QZ_ERROR_REASONS(VASTREL_QZ_REASON_NAME)
#undef VASTREL_QZ_REASON_NAME
    }
    // Reached only by a value that is not in the list.
    return "UNKNOWN";
}

// Returns a std::string because some descriptions are expressions that put a limit's number into
// the text.
std::string LexerErrorReasonDescription(LexerError::Reason reason) {
    switch (reason) {
#define VASTREL_QZ_REASON_DESCRIPTION(Reason, Value, Description) \
    case LexerError::Reason: return Description;
        VASTREL_QZ_ERROR_REASONS(VASTREL_QZ_REASON_DESCRIPTION)
#undef VASTREL_QZ_REASON_DESCRIPTION
    }
    return {};
}

ByteRange OffendingRange(std::string_view source, const Lexeme& error) {
    switch (error.reason) {
        case LexerError::InvalidCharacter:
        case LexerError::UnknownSymbolOrOperand:
        case LexerError::TokenTooLong: break;
        // The lexeme of an unterminated literal runs to the source's end; the range stops at the
        // end of its first line.
        case LexerError::UnterminatedStringLiteral: return {error.index, LineTextEnd(source, error.index)};
        case LexerError::SourceTooLarge: return {0, 0};
    }
    return {error.index, error.index + error.length};
}

// A LexerError holds no length, so the run is found by scanning again from its index. An error
// that does not fit the source gets an empty range.
ByteRange OffendingRange(std::string_view source, const LexerError& error) {
    // Clamped because substr throws for a start beyond the size.
    const auto index = static_cast<std::uint32_t>(std::min<std::size_t>(error.index, source.size()));
    switch (error.reason) {
        case LexerError::InvalidCharacter:
        case LexerError::UnknownSymbolOrOperand:
        case LexerError::TokenTooLong: break;
        case LexerError::UnterminatedStringLiteral:
            if (index < source.size() && source[index] == '"') {
                return {index, LineTextEnd(source, index)};
            }
            return {index, index};
        case LexerError::SourceTooLarge: return {0, 0};
    }
    const Lexeme first = Scanner(source.substr(index)).Next();
    // An index other than 0 means that the scanner skipped whitespace, so no error starts here.
    if (first.kind != Lexeme::Kind::Error || first.reason != error.reason || first.index != 0) {
        return {index, index};
    }
    return {index, index + first.length};
}

}  // namespace Vastrel::QZV::Lexer
