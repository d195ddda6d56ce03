#pragma once

// Bytes written as a JSON string, the one way that qzlex's JSON, the language server's messages and the
// benchmarks write text into JSON.

#include <string>
#include <string_view>

namespace Vastrel::Diagnostics {

// Appends the bytes as a JSON string, quotes included: control characters, '"' and '\' escaped, and
// each maximal part of a sequence that is no valid UTF-8 replaced by U+FFFD, byte for byte as
// nlohmann-json's dump does with its replacing error handler and without ensure_ascii. Tells whether
// the bytes were valid UTF-8, that is whether nothing was replaced.
bool AppendJsonString(std::string& out, std::string_view bytes);

}  // namespace Vastrel::Diagnostics
