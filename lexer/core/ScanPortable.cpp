// The scanning core in plain C++, for every processor: the first stage classifies a block by the
// byte kind table, one byte at a time. The stages and the faces' loops come from the shared
// headers, compiled here in a namespace of their own.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "lexer/Lexer.h"
#include "lexer/Scanner.h"
#include "lexer/core/Blocks.h"
#include "lexer/core/ByteKinds.h"
#include "lexer/core/Faces.h"
#include "lexer/core/PullCursor.h"
#include "lexer/core/SpellingTables.h"

namespace Vastrel::QZV::Lexer::Internal {

namespace Portable {
namespace {

[[gnu::always_inline]] inline KindMasks Classify(const unsigned char* block) {
    KindMasks masks{};
    for (std::uint32_t i = 0; i < blockSize; ++i) {
        masks[IndexOf(KindOf(static_cast<char>(block[i])))] |= std::uint64_t{1} << i;
    }
    return masks;
}

constexpr std::uint64_t PrefixXor(std::uint64_t bits) { return PortablePrefixXor(bits); }

// Each builds on the one before (apart, so that no tool sorts them).
#include "lexer/core/FirstStage.h"

#include "lexer/core/SecondStage.h"

#include "lexer/core/FaceLoops.h"

}  // namespace
}  // namespace Portable

const ScanFaces& PortableFaces() { return Portable::faces; }

}  // namespace Vastrel::QZV::Lexer::Internal
