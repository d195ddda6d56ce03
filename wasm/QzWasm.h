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
//
// An editor relexing on every keystroke needs less: qz_scan gives each lexeme's place as a document-wide
// UTF-16 offset and length, which is all that highlighting needs, and qz_details then gives the full
// records of the buffer above for one range of lexemes and one range of diagnostics, those shown.
//
// The enumerations below are the one statement of the buffers' layout: playground/src/lexer.js reads
// by the same slots, and playground/test/layout.test.mjs fails when the two differ.

#include <cstdint>

extern "C" {

enum QzHeader : std::uint32_t {
    QzLexemeCount,
    QzDiagnosticCount,
    QzNameCount,
    QzStringsOffset,
    QzStringsLength,
    QzFirstLexeme,      // the first record's position among the lexemes
    QzFirstDiagnostic,  // the first record's position among the diagnostics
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

// An error's range, the bytes that it covers as every tool marks them (Vastrel::QZV::Lexer::OffendingRange),
// and qzlex's message for it.
enum QzDiagnosticField : std::uint32_t {
    QzDiagnosticLexeme,  // the error's position among the lexemes
    QzDiagnosticLine,
    QzDiagnosticColumn,
    QzDiagnosticEndLine,
    QzDiagnosticEndColumn,
    QzMessage,        // byte offset of the message in the strings
    QzMessageLength,  // in bytes
    QzDiagnosticReason,
    QzDiagnosticWords
};

// The name of one token type (kind 0), error reason (kind 2) or semantic class (kind 3):
// "Token::Identifier", "InvalidCharacter" or "keyword" and so on, and a token type's class ("Keyword",
// "Operator", "UserDefined", "Symbols" or "Misc"), as byte offsets into the strings; the other names'
// class is QzNoString.
enum QzNameField : std::uint32_t { QzNameKind, QzNameCode, QzName, QzClassName, QzNameWords };

inline constexpr std::uint32_t QzNoString = 0xFFFFFFFFU;

// qz_scan's buffer: a header, then lexemeCount spans, then diagnosticCount marks.
enum QzScanHeader : std::uint32_t { QzScanLexemeCount, QzScanDiagnosticCount, QzScanHeaderWords };

// A lexeme's place: UTF-16 units from the text's start to its first byte, and from there to its end.
enum QzSpanField : std::uint32_t { QzSpanKind, QzSpanCode, QzSpanSemantic, QzSpanOffset, QzSpanLength, QzSpanWords };

// An error's underline, as QzDiagnosticField's range, in UTF-16 units from the text's start.
enum QzMarkField : std::uint32_t { QzMarkLexeme, QzMarkOffset, QzMarkLength, QzMarkWords };

// Memory for the caller to write a text into; null when there is none.
void* qz_alloc(std::uint32_t size);
void qz_free(void* pointer);

// Lexes `size` bytes of UTF-8 at `text`; the buffer stays valid until the next call.
const std::uint32_t* qz_lex(const char* text, std::uint32_t size);

// The buffer's size in bytes.
std::uint32_t qz_result_size();

// Lexes `size` bytes of UTF-8 at `text` into spans and marks; the text must stay as it is while
// qz_details is asked about it, and the buffer stays valid until the next qz_scan or qz_lex.
const std::uint32_t* qz_scan(const char* text, std::uint32_t size);

// qz_lex's buffer for the lexemes [firstLexeme, firstLexeme + lexemeCount) and the diagnostics
// [firstDiagnostic, firstDiagnostic + diagnosticCount) of the last scan, both cut at its end; valid
// until the next call, its size in qz_result_size.
const std::uint32_t* qz_details(std::uint32_t firstLexeme, std::uint32_t lexemeCount, std::uint32_t firstDiagnostic,
                                std::uint32_t diagnosticCount);

// The first stage that the scans take: "portable" or "avx2", zero-terminated.
const char* qz_scan_path();

}  // extern "C"
