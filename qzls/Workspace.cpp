// File URIs and the walk of a workspace folder.

#include "qzls/Workspace.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace Vastrel::Qzls {

namespace fs = std::filesystem;

namespace Internal {
namespace {

constexpr std::string_view fileScheme = "file://";
constexpr std::string_view sourceSuffix = ".qz";

// The value of a hex digit in either case, 12 for `c` and `C`, or -1 for any other character,
// which PathOfFileUri takes as a malformed escape.
int HexValue(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    if (digit >= 'A' && digit <= 'F') {
        return digit - 'A' + 10;
    }
    return -1;
}

bool IsUnreserved(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

bool IsSourceName(const std::string& name) {
    // The length test comes first because the subtraction would wrap for a name shorter than the
    // suffix. The comparison is case-sensitive, and a file named just `.qz` counts.
    return name.size() >= sourceSuffix.size() &&
           std::string_view(name).substr(name.size() - sourceSuffix.size()) == sourceSuffix;
}

void Walk(const fs::path& folder, std::vector<std::string>& found, const std::function<void(std::string_view)>& log) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
        log("qzls: cannot list " + folder.string() + ": " + error.message());
        return;
    }
    // A failed increment sets `error` and turns the iterator into the end, so the loop stops and
    // the test after it reports the partial listing. The calls in the body share `error`, but each
    // increment sets it anew, so their failures do not reach that test.
    for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
        const fs::directory_entry& entry = *entries;
        const std::string name = entry.path().filename().string();
        // The type of the entry itself, which the listing gives without a further system call.
        const fs::file_type type = entry.symlink_status(error).type();
        // The dot rule is for folders alone: a file `.a.qz` is still found, and a folder `b.qz` is
        // walked, not listed as a source. A link to a file counts when its target is a regular
        // file, so a dangling one is left out.
        if (type == fs::file_type::directory && name.front() != '.') {
            Walk(entry.path(), found, log);
        } else if (IsSourceName(name) && (type == fs::file_type::regular ||
                                          (type == fs::file_type::symlink && entry.is_regular_file(error)))) {
            found.push_back(entry.path().string());
        }
    }
    if (error) {
        log("qzls: cannot list all of " + folder.string() + ": " + error.message());
    }
}

}  // namespace
}  // namespace Internal

std::optional<std::string> PathOfFileUri(std::string_view uri) {
    if (uri.substr(0, Internal::fileScheme.size()) != Internal::fileScheme) {
        return std::nullopt;
    }
    uri.remove_prefix(Internal::fileScheme.size());
    const std::size_t slash = uri.find('/');
    const std::string_view authority = uri.substr(0, slash);
    if (slash == std::string_view::npos || (!authority.empty() && authority != "localhost")) {
        return std::nullopt;
    }
    uri.remove_prefix(slash);
    std::string path;
    path.reserve(uri.size());
    for (std::size_t at = 0; at < uri.size(); ++at) {
        // A bare `?` or `#` starts the query or fragment and ends the path; as part of a file name
        // they arrive escaped and are decoded below.
        if (uri[at] == '?' || uri[at] == '#') {
            break;
        }
        if (uri[at] != '%') {
            path += uri[at];
            continue;
        }
        // Both digits must lie within the URI, and `low` is read only once `high` has passed that
        // test. `%20` gives 2 * 16 + 0 = 32, a space, while a trailing `%2` rejects the URI.
        const int high = at + 2 < uri.size() ? Internal::HexValue(uri[at + 1]) : -1;
        const int low = high >= 0 ? Internal::HexValue(uri[at + 2]) : -1;
        if (low < 0) {
            return std::nullopt;
        }
        path += static_cast<char>(high * 16 + low);
        at += 2;
    }
    return path;
}

std::string FileUriOfPath(std::string_view path) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string uri(Internal::fileScheme);
    uri.reserve(uri.size() + path.size());
    for (const char character : path) {
        // Where char is signed, a byte from 0x80 up would be negative and its shifted value no
        // valid index into `digits`. As unsigned, 0xC3 splits into 12 and 3 and becomes `%C3`.
        const auto byte = static_cast<unsigned char>(character);
        if (Internal::IsUnreserved(byte) || byte == '/') {
            uri += character;
        } else {
            uri += '%';
            uri += digits[byte >> 4];
            uri += digits[byte & 15];
        }
    }
    return uri;
}

std::vector<std::string> FindSourceFiles(const std::string& folder, const std::function<void(std::string_view)>& log) {
    std::vector<std::string> found;
    Internal::Walk(folder, found, log);
    // Directory listings come in no specified order, so the sort makes the result the same from
    // run to run.
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace Vastrel::Qzls
