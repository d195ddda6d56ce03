#pragma once

// Paths as URIs and back: a path's bytes percent-encoded as the path of a URI, as a `file:` URI or as
// a URI reference relative to some base, and the local path that a `file:` URI names.

#include <optional>
#include <string>
#include <string_view>

namespace Vastrel::Common {

// The path as a URI reference: `/` and the unreserved characters kept, every other byte %XX in
// upper-case hexadecimal. A relative path stays relative.
std::string UriReferenceOfPath(std::string_view path);

// The `file:` URI of an absolute path: "file://" and the path as a URI reference.
std::string FileUriOfPath(std::string_view path);

// The local path of a `file:` URI (with an empty or `localhost` authority), percent-escapes decoded and
// any query or fragment left out; none for any other URI or a malformed escape.
std::optional<std::string> PathOfFileUri(std::string_view uri);

}  // namespace Vastrel::Common
