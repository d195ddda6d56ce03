// One piece of the scanning core; how the core works is told in README.md in this folder.

// The first stage's steps 2 to 4: the kind masks of a block into its lexeme starts and ends, and the
// loops that run it over whole blocks and over the padded last block.
//
// Included by each implementation's translation unit inside a namespace of its own, after that
// implementation's `Classify` (a block of 64 bytes into KindMasks) and `PrefixXor`, so that each
// gets a copy compiled for its instructions. It includes nothing: the translation unit has.

// Steps 2 to 4 of the first stage.
[[gnu::always_inline]] inline BlockMasks MaskLexemes(const KindMasks& kinds, Carries& carries) {
    const auto kind = [&kinds](ByteKind kind) { return kinds[IndexOf(kind)]; };
    const auto lastBit = [&carries](Carry carry) { return carries.masks[carry] >> 63; };
    const auto region = [&carries](Carry carry) {
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(carries.masks[carry]) >> 63);
    };

    const std::uint64_t hashes = kind(ByteKind::CommentMark);
    const std::uint64_t inComment = PrefixXor(hashes) ^ region(commentOpen);  // opening '#' on, closing off
    const std::uint64_t comments = inComment | hashes;
    const std::uint64_t quotes = kind(ByteKind::Quote) & ~comments;
    const std::uint64_t inLiteral = PrefixXor(quotes) ^ region(literalOpen);  // likewise the quotes
    const std::uint64_t literals = inLiteral | quotes;
    const std::uint64_t outside = ~(comments | literals);

    const std::uint64_t symbols = kind(ByteKind::Symbol) & outside;
    const std::uint64_t last = symbols | (quotes & ~inLiteral) | (hashes & ~inComment & ~literals);
    std::uint64_t starts = symbols | (quotes & inLiteral) | (hashes & inComment & ~literals);
    std::uint64_t ends = (last << 1) | lastBit(lastBytes);
    const auto run = [&](ByteKind runKind, Carry carry) {
        const std::uint64_t members = kind(runKind) & outside;
        const std::uint64_t afterMember = (members << 1) | lastBit(carry);
        starts |= members & ~afterMember;
        ends |= afterMember & ~members;
        carries.masks[carry] = members;
    };
    run(ByteKind::Letter, letterRun);
    run(ByteKind::Digit, digitRun);
    run(ByteKind::Operator, operatorRun);
    run(ByteKind::Invalid, invalidRun);
    carries.masks[commentOpen] = inComment;
    carries.masks[literalOpen] = inLiteral;
    carries.masks[lastBytes] = last;
    return {starts, ends};
}

// The block that holds the end of the source, copied into `padded` and filled up with spaces.
[[gnu::noinline]] inline const unsigned char* PaddedBlock(const char* text, std::uint32_t length, std::uint32_t base,
                                                          std::array<unsigned char, blockSize>& padded) {
    padded.fill(' ');
    if (length > base) {
        std::memcpy(padded.data(), text + base, length - base);
    }
    return padded.data();
}

// The block of the source that starts at `base`, which is never beyond the end of the source. A
// call of its own: the loops over the lexemes keep their registers to themselves.
[[gnu::noinline]] inline BlockMasks MaskBlock(const char* text, std::uint32_t length, std::uint32_t base,
                                              Carries& carries, std::array<unsigned char, blockSize>& padded) {
    const unsigned char* const block = std::uint64_t{base} + blockSize <= length
                                           ? reinterpret_cast<const unsigned char*>(text) + base
                                           : PaddedBlock(text, length, base, padded);
    return MaskLexemes(Classify(block), carries);
}

// `count` whole blocks from `base` on, in one loop that keeps the constants and the carries in
// registers.
[[gnu::noinline]] inline void MaskBlocks(const char* text, std::uint32_t base, std::uint32_t count, Carries& carries,
                                         BlockMasks* masks) {
    Carries state = carries;
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto* block = reinterpret_cast<const unsigned char*>(text) + base + std::size_t{i} * blockSize;
        masks[i] = MaskLexemes(Classify(block), state);
    }
    carries = state;
}
