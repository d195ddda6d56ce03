#pragma once

// The C interface of the WebAssembly module: one call lexes a whole text and leaves every lexeme and
// every diagnostic in one buffer of 32-bit little-endian words, so that nothing crosses the boundary
// per lexeme. Positions are an editor's: lines end at "\n", "\r\n" or a lone "\r", lines and columns
// count from 0, and columns and lengths count UTF-16 code units. Each lexeme also carries qzlex's own
// position (lines from 1 at line feeds only, columns from 1 in bytes) and its semantic class, as qzls's
// semantic tokens class it.
//
// The buffer: a header of QzHeaderWords words, then lexemeCount records of QzLexemeWords words, then
// diagnosticCount records of QzDiagnosticWords words, then nameCount records of QzNameWords words (every
// token type and error reason), then the strings (zero-terminated names, and messages as UTF-8 bytes)
// at the byte offset `stringsOffset` from the buffer's start.

#include <cstdint>

extern "C" {

enum QzHeader : std::uint32_t {
    QzLexemeCount,
    QzDiagnosticCount,
    QzNameCount,
    QzStringsOffset,
    QzStringsLength,
    QzHeaderWords
};

// kind: 0 token, 1 comment, 2 error. code: the token type's number or the error reason's (0 for a
// comment), whose name the name records give. semantic: the number of its semantic class, or QzNoString
// for none.
enum QzLexemeField : std::uint32_t {
    QzKind,
    QzCode,
    QzSemantic,
    QzLine,
    QzColumn,
    QzEndLine,
    QzEndColumn,
    QzLength,     // UTF-16 units from the start to the end
    QzByteIndex,  // of the first byte in the UTF-8 text
    QzByteLength,
    QzDumpLine,    // qzlex's line of the first byte
    QzDumpColumn,  // qzlex's column of the first byte
    QzLexemeWords
};

// An error's range (an unterminated literal's ends with its first line, as the language server's does)
// and qzlex's message for it.
enum QzDiagnosticField : std::uint32_t {
    QzDiagnosticLexeme,  // the error's position among the lexemes
    QzDiagnosticLine,
    QzDiagnosticColumn,
    QzDiagnosticEndLine,
    QzDiagnosticEndColumn,
    QzMessage,        // byte offset of the message in the strings
    QzMessageLength,  // in bytes
    QzDiagnosticWords
};

// The name of one token type (kind 0), error reason (kind 2) or semantic class (kind 3):
// "Token::Identifier", "InvalidCharacter" or "keyword" and so on, and a token type's class ("Keyword",
// "Operator", "UserDefined", "Symbols" or "Misc"), as byte offsets into the strings; the other names'
// class is QzNoString.
enum QzNameField : std::uint32_t { QzNameKind, QzNameCode, QzName, QzClassName, QzNameWords };

inline constexpr std::uint32_t QzNoString = 0xFFFFFFFFU;

// Memory for the caller to write a text into; null when there is none.
void* qz_alloc(std::uint32_t size);
void qz_free(void* pointer);

// Lexes `size` bytes of UTF-8 at `text`; the buffer stays valid until the next call.
const std::uint32_t* qz_lex(const char* text, std::uint32_t size);

// The buffer's size in bytes.
std::uint32_t qz_result_size();

// The first stage that the scans take: "portable" or "avx2", zero-terminated.
const char* qz_scan_path();

}  // extern "C"
