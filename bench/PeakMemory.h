#pragma once

// Peak memory of one tokenization, measured in a fresh process so that nothing the benchmark
// program allocated before can hide or inflate it.

#include <cstddef>
#include <optional>

namespace Vastrel::Bench {

// TokenizeFile, the floor of its data model, and TokenizeSpans into a fresh vector.
enum class PeakMemoryRole { Lexer, Floor, Spans };

// The command-line flag that turns the program into a measuring child.
inline constexpr const char* peakMemoryChildFlag = "--peak-memory-child";

// Runs this program again as a child in `role` over a generated corpus of `corpusSize` bytes and
// returns the growth of its peak resident memory over the tokenization, in bytes. Must be called
// while this process is still small: a child starts with its parent's peak as its own.
std::optional<std::size_t> MeasurePeakGrowth(PeakMemoryRole role, std::size_t corpusSize);

// The child's side: called with the arguments after the flag; returns the exit status.
int RunPeakMemoryChild(int argc, char** argv);

}  // namespace Vastrel::Bench
