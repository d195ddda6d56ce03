// One piece of the scanning core; how the core works is told in README.md in this folder.

// The second stage: a block's starts and ends into the bounds of its lexemes, and the bounds of a
// lexeme into the Lexeme it is, by the spelling tables.
//
// Included by each implementation's translation unit inside a namespace of its own, after
// FirstStage.h, so that each gets a copy compiled for its instructions. It includes nothing: the
// translation unit has.

// The bytes [start, end) of one lexeme; `open` when no end was found before the end of the source.
struct LexemeBounds {
    std::uint32_t start;
    std::uint32_t end;
    bool open;
};

constexpr Lexeme TokenLexeme(Token::TokenType type, std::uint32_t start, std::uint32_t end) {
    return {Lexeme::Kind::Token, type, LexerError::InvalidCharacter, start, end - start};
}

constexpr Lexeme ErrorLexeme(LexerError::Reason reason, std::uint32_t start, std::uint32_t end) {
    return {Lexeme::Kind::Error, Token::UNDEFINED, reason, start, end - start};
}

constexpr Lexeme CommentLexeme(std::uint32_t start, std::uint32_t end) {
    return {Lexeme::Kind::Comment, Token::UNDEFINED, LexerError::InvalidCharacter, start, end - start};
}

constexpr Lexeme EndLexeme(std::uint32_t length) {
    return {Lexeme::Kind::End, Token::UNDEFINED, LexerError::InvalidCharacter, length, 0};
}

// The lexemes that end in the block at `base`, in order: the pending one, if it ends there, then
// those that start there; the last of them may remain pending. False when `onLexeme` returned false.
template <class OnLexeme>
[[gnu::always_inline]] inline bool LexemesOfBlock(BlockMasks masks, std::uint32_t base, std::uint32_t& start,
                                                  bool& pending, OnLexeme& onLexeme) {
    auto [starts, ends] = masks;
    if (pending) {
        if (ends == 0) {
            return true;
        }
        pending = false;
        const std::uint32_t end = base + static_cast<std::uint32_t>(std::countr_zero(ends));
        ends &= ends - 1;
        if (!onLexeme(LexemeBounds{start, end, false})) {
            return false;
        }
    }
    while (starts != 0) {
        start = base + static_cast<std::uint32_t>(std::countr_zero(starts));
        starts &= starts - 1;
        if (ends == 0) {
            pending = true;
            return true;
        }
        const std::uint32_t end = base + static_cast<std::uint32_t>(std::countr_zero(ends));
        ends &= ends - 1;
        if (!onLexeme(LexemeBounds{start, end, false})) {
            return false;
        }
    }
    return true;
}

// Whether the word of a lexeme from `start` on can be loaded whole without reading past the end.
[[gnu::always_inline]] inline bool WholeWordAt(std::uint32_t length, std::uint32_t start) {
    return length - start >= sizeof(std::uint64_t);
}

// The keyword that the lexeme spells, or else the type that its first byte says; with no branch on
// the text. (A lexeme that is no letter run never matches: its first byte is no letter.)
[[gnu::always_inline]] inline Token::TokenType TypeOf(const char* text, std::uint32_t length, LexemeBounds bounds,
                                                      const LeadInfo& lead) {
    const std::uint64_t size = std::min<std::uint64_t>(bounds.end - bounds.start, wordBytes);
    std::uint64_t word = 0;
    if (WholeWordAt(length, bounds.start)) [[likely]] {
        std::memcpy(&word, text + bounds.start, sizeof word);
    } else {  // near the end of the source: only the bytes that count, and none beyond the end
        for (std::uint32_t i = 0; i < size; ++i) {
            word |= std::uint64_t{static_cast<unsigned char>(text[bounds.start + i])} << ByteShift(i);
        }
    }
    word = (word & LeadingBytes(size)) | LengthByte(size);
    return tables.keywords.TypeOr(word, lead.type);
}

// Whatever the common case leaves: errors, operator runs, long lexemes, an open end. (Every run ends
// by the end of the source, so a letter or digit run gets here only when it is too long.)
// (The bounds come as plain values: as a struct, they would go through memory on every call.)
[[gnu::noinline]] inline Lexeme CarefulLexeme(const char* text, std::uint32_t length, std::uint32_t start,
                                              std::uint32_t end, bool open) {
    const LexemeBounds bounds{start, end, open};
    switch (KindOf(text[start])) {
        case ByteKind::Letter:
        case ByteKind::Digit:
            return end - start > maxTokenLength
                       ? ErrorLexeme(LexerError::TokenTooLong, start, end)
                       : TokenLexeme(TypeOf(text, length, bounds, tables.lead[static_cast<unsigned char>(text[start])]),
                                     start, end);
        case ByteKind::Operator: {
            const auto op = operatorMap.Find(std::string_view(text + start, end - start));
            return op ? TokenLexeme(*op, start, end) : ErrorLexeme(LexerError::UnknownSymbolOrOperand, start, end);
        }
        case ByteKind::Symbol: return TokenLexeme(symbolMap[text[start]], start, end);
        case ByteKind::Quote:
            if (open) {
                return ErrorLexeme(LexerError::UnterminatedStringLiteral, start, length);
            }
            return end - start - 2 > maxTokenLength ? ErrorLexeme(LexerError::TokenTooLong, start, end)
                                                    : TokenLexeme(Token::StringLiteral, start, end);
        case ByteKind::CommentMark: return CommentLexeme(start, end);
        case ByteKind::Whitespace:  // never the first byte of a lexeme
        case ByteKind::Invalid: break;
    }
    return ErrorLexeme(LexerError::InvalidCharacter, start, end);
}

[[gnu::always_inline]] inline Lexeme LexemeOf(const char* text, std::uint32_t length, LexemeBounds bounds) {
    const LeadInfo& lead = tables.lead[static_cast<unsigned char>(text[bounds.start])];
    const std::uint32_t size = bounds.end - bounds.start;
    if (size > lead.plainSize) [[unlikely]] {
        return CarefulLexeme(text, length, bounds.start, bounds.end, bounds.open);
    }
    return {lead.kind, TypeOf(text, length, bounds, lead), LexerError::InvalidCharacter, bounds.start, size};
}
