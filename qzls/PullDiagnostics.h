#pragma once

// Diagnostics that the client asks for: one document's report and the report of every source file of
// the workspace folders, each with a result id, so that a report the client holds already is answered
// `unchanged`.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/JsonWriter.h"
#include "qzls/Analysis.h"
#include "qzls/Document.h"

namespace Vastrel::Qzls {

// Result ids. A file read from disk gets one from its bytes ("c" and a hash of them), so that an
// unchanged file is told without lexing it. An open document gets one from its encoded diagnostics
// ("d" and a hash of them): what it reports may depend on more than its text. The letters keep the
// two kinds apart. The hash is 64 bits, not made to resist a crafted collision: it only tells the
// client whether the report it holds is still the current one.
std::string ContentResultId(std::string_view bytes);
std::string ReportResultId(std::string_view encodedItems);

// One document's report: its items encoded once, since they make its result id.
struct DocumentReport {
    std::string resultId;
    std::string items;  // the JSON array; empty when the client's report is current
    bool unchanged = false;
};

DocumentReport MakeDocumentReport(std::span<const LexicalDiagnostic> diagnostics,
                                  const std::optional<std::string_view>& previousResultId);

// What the workspace report is made of.
struct WorkspaceSources {
    std::vector<std::string> folderUris;
    // The open documents by URI: their editor text and version stand in for the file on disk.
    std::vector<std::pair<std::string_view, const Document*>> openDocuments;
    // The result ids the client holds, by URI.
    std::vector<std::pair<std::string, std::string>> previousResultIds;
    // A document's diagnostics, as they are published, in the session's column unit.
    std::function<std::vector<LexicalDiagnostic>(const Document&)> diagnosticsOf;
    std::function<void(std::string_view)> log;
    // The most bytes that the output may hold once the items are written, all that comes before them
    // included; the files after the last one that fits are left out.
    std::size_t answerLimit = maxAnswerSize;
};

// Appends the report's `items` array to `out`, one for each source file under the folders, in the
// order of their paths. A file that cannot be read, or that is larger than a document may be, is
// left out with a line to `log`.
void WriteWorkspaceItems(std::string& out, const WorkspaceSources& sources);

}  // namespace Vastrel::Qzls
