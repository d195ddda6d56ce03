#pragma once

// The workspace on disk: file URIs and the paths they name (percent-encoding both ways), and the walk
// that finds the source files under a workspace folder.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Vastrel::Qzls {

// The local path of a `file:` URI (with an empty or `localhost` authority), percent-escapes decoded;
// none for any other URI or a malformed escape.
std::optional<std::string> PathOfFileUri(std::string_view uri);

// The `file:` URI of an absolute path: every byte but the unreserved ones and `/` percent-encoded.
std::string FileUriOfPath(std::string_view path);

// Every regular file whose name ends in `.qz` under `folder`, sorted. Folders whose name begins with
// `.` are skipped and symbolic links to folders are not followed, so no link makes a loop; a folder
// that cannot be listed is told to `log` and skipped.
std::vector<std::string> FindSourceFiles(const std::string& folder, const std::function<void(std::string_view)>& log);

}  // namespace Vastrel::Qzls
