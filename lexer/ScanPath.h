#pragma once

// Which implementation of the scanning core's first stage the faces use: the portable one, or one
// that classifies a block with vector instructions. Both give exactly the same results; the choice
// is here so that tests and fuzzing can compare them. Not installed: for this project's own tests.

#include <cstdint>

namespace Vastrel::QZV::Lexer::Internal {

enum class ScanPath : std::uint8_t {
    Portable,  // plain C++, on every processor
    Avx2,      // x86-64 processors with AVX2
};

// The fastest path this processor runs, or Portable when the environment variable
// VASTREL_LEXER_SCAN is "portable". Every scan takes this path unless SetScanPath says otherwise.
ScanPath DefaultScanPath();

// Scans started from now on take `path` if this processor runs it, else the portable path; returns
// the path now in force. Call it while no other thread scans.
ScanPath SetScanPath(ScanPath path);

ScanPath CurrentScanPath();

}  // namespace Vastrel::QZV::Lexer::Internal
