#include "util/FileRead.h"

#include <fstream>
#include <system_error>

namespace Vastrel::Util {

FileReadError::FileReadError(const std::filesystem::path& path, Reason reason) : path(path), reason(reason) {}

const char* FileReadError::ReasonStr(Reason reason) {
    static const char* const reasons[] = {
        "File cannot be found",
        "File reading permissions are denied",
        "Not a file",
    };
    const auto value = static_cast<std::uint32_t>(reason);
    return value < std::size(reasons) ? reasons[value] : "Unknown reason";
}

namespace {

// As absolute as the path can be made; an empty path stands for the working directory.
std::filesystem::path AbsoluteOf(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path absolute =
        path.empty() ? std::filesystem::current_path(error) : std::filesystem::absolute(path, error);
    return error ? path : absolute;
}

FunctionFail<FileReadError> Fail(const std::filesystem::path& path, FileReadError::Reason reason) {
    return FunctionFail<FileReadError>(AbsoluteOf(path), reason);
}

// A status query that could not be answered: a directory on the way that may not be searched
// is a permission problem, anything else means the file cannot be reached.
FileReadError::Reason ReasonForQueryError(const std::error_code& error) {
    return error == std::errc::permission_denied ? FileReadError::PermissionDenied : FileReadError::FileNotFound;
}

}  // namespace

ReturnVal<std::string, FileReadError> ReadFile(const std::filesystem::path& path) {
    if (path.empty()) {
        return Fail(path, FileReadError::FileNotFound);
    }
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        return Fail(path, error ? ReasonForQueryError(error) : FileReadError::FileNotFound);
    }
    if (!std::filesystem::is_regular_file(path, error)) {
        return Fail(path, error ? ReasonForQueryError(error) : FileReadError::NotAFile);
    }

    std::ifstream stream(path, std::ios::binary | std::ios::ate);
    if (!stream) {
        return Fail(path, FileReadError::PermissionDenied);
    }
    const std::streamoff size = stream.tellg();
    if (size < 0) {
        return Fail(path, FileReadError::PermissionDenied);
    }
    stream.seekg(0, std::ios::beg);

    std::string content(static_cast<std::size_t>(size), '\0');
    stream.read(content.data(), static_cast<std::streamsize>(size));
    // The file may have shrunk since its size was taken; never hand back padding as content.
    content.resize(static_cast<std::size_t>(stream.gcount()));
    return content;
}

StringLocation GetLocationAtStringIndex(const std::string& text, std::uint32_t index) {
    if (index > text.size()) {
        return {0, 0};
    }
    StringLocation location{1, 1};
    for (std::uint32_t i = 0; i < index; ++i) {
        if (text[i] == '\n') {
            location.column = 0;
            ++location.line;
        }
        ++location.column;
    }
    return location;
}

}  // namespace Vastrel::Util
