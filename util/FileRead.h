#pragma once

// Whole-file reading with typed failures, and byte index to line and column.

#include <cstdint>
#include <filesystem>
#include <string>

#include "util/Misc.h"

namespace Vastrel::Util {

struct FileReadError {
    enum Reason : std::uint32_t {
        FileNotFound = 0,
        PermissionDenied = 1,
        NotAFile = 2,
    };

    const std::filesystem::path path;  // absolute, with ".", ".." and links left as given
    const Reason reason;

    FileReadError(const std::filesystem::path& path, Reason reason);

    // A static text for the reason; "Unknown reason" for a value outside the enumeration.
    static const char* ReasonStr(Reason reason);
};

// 1-based line and column; both 0 for an index beyond the text. The fields wrap modulo 65536.
struct StringLocation {
    std::uint16_t column;
    std::uint16_t line;
};

// Reads the whole file as raw bytes. Relative paths are taken against the working directory.
ReturnVal<std::string, FileReadError> ReadFile(const std::filesystem::path& path);

// Only a line feed ends a line; every other byte counts as one column.
StringLocation GetLocationAtStringIndex(const std::string& text, std::uint32_t index);

}  // namespace Vastrel::Util
