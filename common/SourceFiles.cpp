// The walk of a source folder.

#include "common/SourceFiles.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace Vastrel::Common {

namespace fs = std::filesystem;

namespace Internal {
namespace {

// Collects source paths by walking a folder depth first into one shared vector, then sorts the
// whole list once. Failures go to the callback and end only the listing of the folder concerned.
constexpr std::string_view sourceSuffix = ".qz";

bool IsSourceName(const std::string& name) {
    // The size test comes first because the subtraction would wrap for a shorter name; for "a.qz",
    // substr(1) leaves ".qz".
    return name.size() >= sourceSuffix.size() &&
           std::string_view(name).substr(name.size() - sourceSuffix.size()) == sourceSuffix;
}

void Walk(const fs::path& folder, std::vector<std::string>& found,
          const std::function<void(std::string_view)>& report) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
        report("cannot list " + folder.string() + ": " + error.message());
        return;
    }
    // A failed increment turns the iterator into the end one, so the loop stops. Each increment
    // also resets the error, so the check after the loop never sees a failed status call.
    for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
        const fs::directory_entry& entry = *entries;
        const std::string name = entry.path().filename().string();
        // The type of the entry itself, which the listing gives without a further system call.
        const fs::file_type type = entry.symlink_status(error).type();
        if (type == fs::file_type::directory && name.front() != '.') {
            Walk(entry.path(), found, report);
        } else if (IsSourceName(name) && (type == fs::file_type::regular ||
                                          (type == fs::file_type::symlink && entry.is_regular_file(error)))) {
            found.push_back(entry.path().string());
        }
    }
    if (error) {
        report("cannot list all of " + folder.string() + ": " + error.message());
    }
}

}  // namespace
}  // namespace Internal

std::vector<std::string> FindSourceFiles(const std::string& folder,
                                         const std::function<void(std::string_view)>& report) {
    std::vector<std::string> found;
    Internal::Walk(folder, found, report);
    // Listing order is unspecified; sorting puts "a.qz" before "a/b.qz", since '.' is below '/'.
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace Vastrel::Common
