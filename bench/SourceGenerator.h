#pragma once

// Deterministic, valid source text of the language, shaped like hand-written programs.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Vastrel::Bench {

// Exactly `size` bytes: whole functions (with comments and blank lines between them) followed by
// line feeds up to the size. The same size and seed always give the same text.
std::string GenerateSource(std::size_t size, std::uint64_t seed = 1);

}  // namespace Vastrel::Bench
