// One piece of the scanning core; how the core works is told in README.md in this folder.

// The faces' loops over the two stages: the tokens of a whole source into a vector of spans or of
// owned tokens, the count of lexeme starts that sizes a fresh vector, and the pull scanner's
// Next(), which decodes one lexeme per call from the masks of the last block classified. At the
// end, `faces`, the table of them that the path choice hands out.
//
// Included by each implementation's translation unit inside a namespace of its own, after
// SecondStage.h, so that each gets a copy compiled for its instructions. It includes nothing: the
// translation unit has.

// Hands the lexemes of the whole source to `onLexeme` in order, until it returns false. The first
// stage runs 16 blocks ahead of the second, in one call.
template <class OnLexeme>
[[gnu::always_inline]] inline void ForEachLexeme(const char* text, std::uint32_t length, OnLexeme& onLexeme) {
    constexpr std::uint32_t chunkBlocks = 16;
    Carries carries{};
    std::array<unsigned char, blockSize> padded;  // NOLINT(*-member-init): filled for the last block only
    BlockMasks masks[chunkBlocks];                // NOLINT(*-member-init): filled before each use
    std::uint32_t start = 0;
    bool pending = false;
    const std::uint32_t lastBase = LastBase(length);
    for (std::uint32_t base = 0;;) {
        const std::uint32_t count = std::min((lastBase - base) / blockSize, chunkBlocks);
        if (count == 0) {
            masks[0] = MaskBlock(text, length, base, carries, padded);
        } else {
            MaskBlocks(text, base, count, carries, masks);
        }
        for (std::uint32_t i = 0; i < std::max(count, 1U); ++i) {
            if (!LexemesOfBlock(masks[i], base + i * blockSize, start, pending, onLexeme)) {
                return;
            }
        }
        if (count == 0) {
            break;
        }
        base += count * blockSize;
    }
    if (pending) {
        onLexeme.Open(LexemeBounds{start, length, true});
    }
}

// The token of each lexeme to `emit`, up to the first error. (A function object rather than a
// lambda, so that its call can be marked for inlining: compilers are not all willing otherwise.)
template <class Emit>
struct TokensOfLexemes {
    std::string_view source;
    Emit& emit;
    std::optional<LexerError> error;

    [[gnu::always_inline]] bool operator()(LexemeBounds bounds) {
        const char* const text = source.data();
        const auto length = static_cast<std::uint32_t>(source.size());
        const LeadInfo& lead = tables.lead[static_cast<unsigned char>(text[bounds.start])];
        const std::uint32_t size = bounds.end - bounds.start;
        if (size > lead.plainSize) [[unlikely]] {
            return Careful(bounds);
        }
        if (lead.kind == Lexeme::Kind::Token) {
            emit(TokenSpan{TypeOf(text, length, bounds, lead), bounds.start + lead.quoted, size - 2U * lead.quoted});
        }
        return true;
    }

    // The lexeme that runs to the end of the source.
    void Open(LexemeBounds bounds) { Careful(bounds); }

    bool Careful(LexemeBounds bounds) {
        const Lexeme lexeme = CarefulLexeme(source.data(), static_cast<std::uint32_t>(source.size()), bounds.start,
                                            bounds.end, bounds.open);
        if (lexeme.kind == Lexeme::Kind::Error) {
            error = ToLexerError(source, lexeme);
            return false;
        }
        if (lexeme.kind == Lexeme::Kind::Token) {
            emit(TokenSpanOf(lexeme));
        }
        return true;
    }
};

template <class Emit>
[[gnu::always_inline]] inline std::optional<LexerError> ScanTokens(std::string_view source, Emit& emit) {
    TokensOfLexemes<Emit> tokens{source, emit, std::nullopt};
    ForEachLexeme(source.data(), static_cast<std::uint32_t>(source.size()), tokens);
    return std::move(tokens.error);
}

struct PushSpans {
    std::vector<TokenSpan>& spans;
    [[gnu::always_inline]] void operator()(const TokenSpan& span) const { spans.push_back(span); }
};

struct PushTokens {
    LexerContext& context;
    [[gnu::always_inline]] void operator()(const TokenSpan& span) const {
        context.tokens.emplace_back(context, span.index, static_cast<unsigned short>(span.length), span.type);
    }
};

// The spans go into a vector of the function's own, which the compiler tracks better than one
// behind a reference.
inline std::optional<LexerError> ScanSpans(std::string_view source, std::vector<TokenSpan>& spans) {
    std::vector<TokenSpan> own = std::move(spans);
    PushSpans push{own};
    auto error = ScanTokens(source, push);
    spans = std::move(own);
    return error;
}

inline std::optional<LexerError> ScanIntoContext(std::string_view source, LexerContext& context) {
    PushTokens push{context};
    return ScanTokens(source, push);
}

// At least the number of tokens in the source: the lexeme starts, from the first stage alone.
inline std::size_t CountLexemeStarts(std::string_view source) {
    const char* const text = source.data();
    const auto length = static_cast<std::uint32_t>(source.size());
    Carries carries{};
    std::array<unsigned char, blockSize> padded;  // NOLINT(*-member-init): filled for the last block only
    std::size_t starts = 0;
    for (std::uint32_t base = 0;; base += blockSize) {
        starts += static_cast<std::size_t>(std::popcount(MaskBlock(text, length, base, carries, padded).starts));
        if (base == LastBase(length)) {
            return starts;
        }
    }
}

// ---- The pull scanner ----

// Classifies blocks until one holds an end for the pending lexeme, or, with none pending, a start;
// false when every block is classified.
inline bool ClassifyNextBlock(PullCursor& cursor) {
    std::array<unsigned char, blockSize> padded;  // NOLINT(*-member-init): filled for the last block only
    while (cursor.stage == PullStage::BeforeFirstBlock || cursor.stage == PullStage::InsideSource) {
        const std::uint32_t base = cursor.stage == PullStage::BeforeFirstBlock ? 0 : cursor.base + blockSize;
        const BlockMasks masks = MaskBlock(cursor.text, cursor.length, base, cursor.carries, padded);
        cursor.stage = base == LastBase(cursor.length) ? PullStage::PastLastBlock : PullStage::InsideSource;
        cursor.base = base;
        cursor.starts = masks.starts;
        cursor.ends = masks.ends;
        if (cursor.pending ? masks.ends != 0 : masks.starts != 0) {
            return true;
        }
    }
    return false;
}

// Takes the next end of the last block classified, which is there.
[[gnu::always_inline]] inline std::uint32_t TakeEnd(PullCursor& cursor) {
    const std::uint32_t end = cursor.base + static_cast<std::uint32_t>(std::countr_zero(cursor.ends));
    cursor.ends &= cursor.ends - 1;
    return end;
}

// What Next() does when the last block classified has no whole lexeme left: a lexeme that began in
// an earlier block, the next block, the lexeme open at the end, the end, or the one error of a
// source too large.
inline Lexeme NextAcrossBlocks(PullCursor& cursor) {
    if (cursor.stage == PullStage::TooLarge) {
        cursor.stage = PullStage::PastLastBlock;
        return ErrorLexeme(LexerError::SourceTooLarge, 0, 0);
    }
    for (;;) {
        if (cursor.pending && cursor.ends != 0) {
            cursor.pending = false;
            return LexemeOf(cursor.text, cursor.length, LexemeBounds{cursor.pendingStart, TakeEnd(cursor), false});
        }
        if (!cursor.pending && cursor.starts != 0) {
            const auto start = cursor.base + static_cast<std::uint32_t>(std::countr_zero(cursor.starts));
            cursor.starts &= cursor.starts - 1;
            if (cursor.ends != 0) {
                return LexemeOf(cursor.text, cursor.length, LexemeBounds{start, TakeEnd(cursor), false});
            }
            cursor.pending = true;
            cursor.pendingStart = start;
        }
        if (!ClassifyNextBlock(cursor)) {
            break;
        }
    }
    if (cursor.pending) {
        cursor.pending = false;
        return CarefulLexeme(cursor.text, cursor.length, cursor.pendingStart, cursor.length, true);
    }
    return EndLexeme(cursor.length);
}

// The words of a lexeme with no error.
[[gnu::always_inline]] inline LexemeWords WordsOf(Lexeme::Kind kind, Token::TokenType type, std::uint32_t start,
                                                  std::uint32_t size) {
    static_assert(offsetof(Lexeme, type) == 2 && offsetof(Lexeme, reason) == 4 && offsetof(Lexeme, index) == 8 &&
                  offsetof(Lexeme, length) == 12 && LexerError::InvalidCharacter == 0);
    if constexpr (std::endian::native == std::endian::little) {
        return {static_cast<std::uint64_t>(kind) | std::uint64_t{type} << 16, start | std::uint64_t{size} << 32};
    } else {
        return std::bit_cast<LexemeWords>(Lexeme{kind, type, LexerError::InvalidCharacter, start, size});
    }
}

// The uncommon cases of NextLexeme, each a call of its own that answers in words as it does.
[[gnu::noinline]] inline LexemeWords WordsAcrossBlocks(PullCursor& cursor) {
    return std::bit_cast<LexemeWords>(NextAcrossBlocks(cursor));
}

[[gnu::noinline]] inline LexemeWords WordsNearTheEnd(const char* text, std::uint32_t length, std::uint32_t start,
                                                     std::uint32_t end) {
    return std::bit_cast<LexemeWords>(LexemeOf(text, length, LexemeBounds{start, end, false}));
}

[[gnu::noinline]] inline LexemeWords CarefulWords(const char* text, std::uint32_t length, std::uint32_t start,
                                                  std::uint32_t end) {
    return std::bit_cast<LexemeWords>(CarefulLexeme(text, length, start, end, false));
}

// One lexeme per call: in the common case the next start of the block and its next end, with no
// state beyond the two masks (no lexeme is pending here: NextAcrossBlocks never leaves one).
// Whatever else is a tail call, so that the common case saves no register.
inline LexemeWords NextLexeme(PullCursor& cursor) {
    const std::uint64_t starts = cursor.starts;
    const std::uint64_t ends = cursor.ends;
    if (starts == 0 || ends == 0) [[unlikely]] {
        return WordsAcrossBlocks(cursor);
    }
    cursor.starts = starts & (starts - 1);
    cursor.ends = ends & (ends - 1);
    const std::uint32_t start = cursor.base + static_cast<std::uint32_t>(std::countr_zero(starts));
    const std::uint32_t end = cursor.base + static_cast<std::uint32_t>(std::countr_zero(ends));
    if (!WholeWordAt(cursor.length, start)) [[unlikely]] {
        return WordsNearTheEnd(cursor.text, cursor.length, start, end);
    }
    const LeadInfo& lead = tables.lead[static_cast<unsigned char>(cursor.text[start])];
    if (end - start > lead.plainSize) [[unlikely]] {
        return CarefulWords(cursor.text, cursor.length, start, end);
    }
    return WordsOf(lead.kind, TypeOf(cursor.text, cursor.length, LexemeBounds{start, end, false}, lead), start,
                   end - start);
}

inline constexpr ScanFaces faces{ScanSpans, ScanIntoContext, CountLexemeStarts, NextLexeme};
