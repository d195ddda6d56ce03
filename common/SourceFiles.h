#pragma once

// The walk that finds the .qz source files under a folder, for the programs that take a folder.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Vastrel::Common {

// Every regular file whose name ends in `.qz` under `folder` (and links to such files), in byte
// order of their paths. Folders whose name begins with `.` are skipped and symbolic links to folders
// are not followed, so no link makes a loop. A folder that cannot be listed, wholly or in part, is
// told to `report` ("cannot list PATH: WHY") and the walk goes on without it.
std::vector<std::string> FindSourceFiles(const std::string& folder,
                                         const std::function<void(std::string_view)>& report);

}  // namespace Vastrel::Common
