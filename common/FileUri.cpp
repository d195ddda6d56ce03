// Paths as URIs and back.

#include "common/FileUri.h"

#include "diagnostics/Hex.h"

namespace Vastrel::Common {

namespace Internal {
namespace {

// Converts between byte paths and percent-encoded URIs. Both encoders share one escaping routine
// that leaves slashes alone and differ only in the scheme in front; the decoder strips scheme and
// authority, then undoes the escapes, so an absolute path survives the round trip byte for byte.
constexpr std::string_view fileScheme = "file://";

// The digit's value from 0 to 15, or -1 for any other character.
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

void AppendPercentEncoded(std::string& uri, std::string_view path) {
    for (const char character : path) {
        // Where char is signed, bytes from 0x80 up would be negative; the cast gives AppendHex 0
        // to 255. A space becomes "%20", and each byte of a UTF-8 sequence is escaped separately.
        const auto byte = static_cast<unsigned char>(character);
        if (IsUnreserved(byte) || byte == '/') {
            uri += character;
        } else {
            uri += '%';
            Diagnostics::AppendHex(uri, byte, 2, Diagnostics::HexCase::Upper);
        }
    }
}

}  // namespace
}  // namespace Internal

// A colon is escaped too, so "a:b" becomes "a%3Ab" and its start cannot be read as a scheme.
std::string UriReferenceOfPath(std::string_view path) {
    std::string uri;
    uri.reserve(path.size());
    Internal::AppendPercentEncoded(uri, path);
    return uri;
}

std::string FileUriOfPath(std::string_view path) {
    std::string uri(Internal::fileScheme);
    uri.reserve(uri.size() + path.size());
    Internal::AppendPercentEncoded(uri, path);
    return uri;
}

std::optional<std::string> PathOfFileUri(std::string_view uri) {
    if (uri.substr(0, Internal::fileScheme.size()) != Internal::fileScheme) {
        return std::nullopt;
    }
    uri.remove_prefix(Internal::fileScheme.size());
    const std::size_t slash = uri.find('/');
    const std::string_view authority = uri.substr(0, slash);
    // Without a slash there is no path. Only an empty host or "localhost" is accepted.
    if (slash == std::string_view::npos || (!authority.empty() && authority != "localhost")) {
        return std::nullopt;
    }
    uri.remove_prefix(slash);
    std::string path;
    path.reserve(uri.size());
    for (std::size_t at = 0; at < uri.size(); ++at) {
        // Tested on the raw text, so an escaped "%3F" or "%23" still ends up in the path.
        if (uri[at] == '?' || uri[at] == '#') {
            break;
        }
        if (uri[at] != '%') {
            path += uri[at];
            continue;
        }
        // Both digits must lie inside the text; a failed first digit also keeps the second from
        // being read. "%2F" gives 2 * 16 + 15 = 47, a slash.
        const int high = at + 2 < uri.size() ? Internal::HexValue(uri[at + 1]) : -1;
        const int low = high >= 0 ? Internal::HexValue(uri[at + 2]) : -1;
        if (low < 0) {
            return std::nullopt;
        }
        path += static_cast<char>(high * 16 + low);
        // Skips the two digits; the loop's own step skips the '%'.
        at += 2;
    }
    return path;
}

}  // namespace Vastrel::Common
