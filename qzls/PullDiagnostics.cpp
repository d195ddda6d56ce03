// Document and workspace reports of diagnostics, and their result ids.

#include "qzls/PullDiagnostics.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_map>

#include "common/FileUri.h"
#include "common/SourceFiles.h"
#include "qzls/DiagnosticEncoders.h"
#include "util/FileRead.h"

namespace Vastrel::Qzls {

using Common::JsonWriter;

namespace Internal {
namespace {

// Eight bytes a step, each word multiplied in and rotated, then the bits of the whole mixed: fast
// enough to stay far below reading the file.
std::uint64_t HashBytes(std::string_view bytes) {
    constexpr std::uint64_t multiplier = 0x9E3779B97F4A7C15ULL;
    // The length goes into the starting value because the tail below is padded with zero bytes:
    // "a" and "a" followed by a zero byte give the same tail word, and only their lengths, 1 and
    // 2, tell them apart.
    std::uint64_t hash = 0xCBF29CE484222325ULL ^ (bytes.size() * multiplier);
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word = 0;
        // Copied rather than read through a cast pointer, since the bytes may start at any
        // alignment. The word takes the machine's byte order, so the same text can get another id
        // on a machine of the other order.
        std::memcpy(&word, bytes.data() + at, 8);
        hash = std::rotl((hash ^ word) * multiplier, 29);
    }
    // The last zero to seven bytes, the rest of the word zero. When the size is a multiple of
    // eight the tail stays zero and the final mixing still runs.
    std::uint64_t tail = 0;
    if (at < bytes.size()) {
        std::memcpy(&tail, bytes.data() + at, bytes.size() - at);
    }
    hash = (hash ^ tail) * multiplier;
    hash ^= hash >> 32;
    hash *= 0xD6E8FEB86659FD93ULL;
    return hash ^ (hash >> 29);
}

// The id is 17 characters: the kind letter, then the hash as 16 hex digits with its leading zeros
// kept.
std::string ResultId(char kind, std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string id(17, kind);
    std::uint64_t hash = HashBytes(bytes);
    // Fills from the last digit back, lowest four bits first, and stops before index 0, where the
    // letter stays. A hash of 0x2f gives the letter, fourteen zeros and "2f".
    for (std::size_t at = 16; at > 0; --at, hash >>= 4) {
        id[at] = digits[hash & 15];
    }
    return id;
}

// A lookup by local path, so that a URI the client spelt with other escapes still finds its file.
template <class Value>
std::unordered_map<std::string, Value> ByPath(const std::vector<std::pair<std::string_view, Value>>& byUri) {
    std::unordered_map<std::string, Value> byPath;
    for (const auto& [uri, value] : byUri) {
        // An entry whose URI gives no local path is dropped, so it never matches a file found on
        // disk.
        if (std::optional<std::string> path = Common::PathOfFileUri(uri)) {
            // When two URIs lead to the same path, emplace keeps the first and ignores the later
            // one.
            byPath.emplace(std::move(*path), value);
        }
    }
    return byPath;
}

// Keeps the client's own spelling of the URI, since the lookup key is the path and the report must
// name the document as the client does.
struct OpenFile {
    std::string_view uri;
    const Document* document;
};

// Holds references to the output and the sources, and its maps hold views into the sources'
// strings, so both must outlive it.
class WorkspaceReport {
public:
    WorkspaceReport(std::string& out, const WorkspaceSources& sources) : out(out), sources(sources) {
        std::vector<std::pair<std::string_view, OpenFile>> open;
        for (const auto& [uri, document] : sources.openDocuments) {
            open.emplace_back(uri, OpenFile{uri, document});
        }
        openFiles = ByPath(open);
        std::vector<std::pair<std::string_view, std::string_view>> previous(sources.previousResultIds.begin(),
                                                                            sources.previousResultIds.end());
        previousIds = ByPath(previous);
    }

    void Write(const std::vector<std::string>& paths) {
        out += '[';
        std::size_t written = 0;
        for (std::size_t index = 0; index < paths.size(); ++index) {
            // Taken before the comma, so that cutting back to it removes the separator along with
            // the item.
            const std::size_t before = out.size();
            // Counts items written, not paths seen: if the first file is skipped, the second still
            // gets no comma before it.
            if (written != 0) {
                out += ',';
            }
            JsonWriter item(out);
            if (!WriteFile(item, paths[index])) {
                out.resize(before);
                continue;
            }
            // With a limit of 100, an item that brings the output to 99 bytes stays, as the
            // bracket makes it 100; one that brings it to 100 is taken out again.
            if (out.size() + 1 > sources.answerLimit) {  // with the closing bracket
                out.resize(before);
                sources.log("qzls: the workspace report leaves out " + std::to_string(paths.size() - index) +
                            " files from " + paths[index] + " on: the answer would pass " +
                            std::to_string(sources.answerLimit) + " bytes");
                // Later files are not tried even if they are small enough to fit, which keeps the
                // logged "from this path on" true.
                break;
            }
            ++written;
        }
        out += ']';
    }

private:
    // False for a file that is left out.
    bool WriteFile(JsonWriter& item, const std::string& path) {
        const auto open = openFiles.find(path);
        if (open != openFiles.end()) {
            const Document& document = *open->second.document;
            // An open document is analysed each time, because its id comes from the diagnostics
            // themselves.
            const DocumentReport report = MakeDocumentReport(sources.diagnosticsOf(document), Previous(path));
            WriteItem(item, open->second.uri, report, document.Version());
            return true;
        }
        Util::ReturnVal<std::string, Util::FileReadError> read = Util::ReadFile(path);
        if (read.Failed()) {
            sources.log("qzls: cannot read " + path + ": " + Util::FileReadError::ReasonStr(read.Error().reason));
            return false;
        }
        std::string& text = read.Result();
        if (text.size() > maxDocumentSize) {
            sources.log("qzls: " + path + " is left out: " + std::to_string(text.size()) +
                        " bytes is over the limit of " + std::to_string(maxDocumentSize));
            return false;
        }
        // The id must be made before the text is moved into the document below.
        DocumentReport report{ContentResultId(text), {}, false};
        // A missing previous id compares unequal. So does one starting with "d", left from when
        // the file was open, so the first report after closing is a full one.
        report.unchanged = Previous(path) == report.resultId;
        if (!report.unchanged) {
            // The version 0 only fills the constructor's argument; the item written for a file
            // from disk has a null version.
            const Document document(std::move(text), 0);
            JsonWriter items(report.items);
            EncodeDiagnostics(items, sources.diagnosticsOf(document));
        }
        WriteItem(item, Common::FileUriOfPath(path), report, std::nullopt);
        return true;
    }

    [[nodiscard]] std::optional<std::string_view> Previous(const std::string& path) const {
        const auto found = previousIds.find(path);
        return found == previousIds.end() ? std::nullopt : std::optional<std::string_view>(found->second);
    }

    static void WriteItem(JsonWriter& out, std::string_view uri, const DocumentReport& report,
                          std::optional<std::int64_t> version) {
        out.BeginObject();
        if (!report.unchanged) {
            // The items are a finished JSON array, so they go in as they are, not as a string.
            out.Key("items").Raw(report.items);
        }
        out.Key("kind").String(report.unchanged ? "unchanged" : "full");
        out.Key("resultId").String(report.resultId).Key("uri").String(uri).Key("version");
        if (version) {
            out.Number(*version);
        } else {
            out.Null();
        }
        out.EndObject();
    }

    std::string& out;
    const WorkspaceSources& sources;
    std::unordered_map<std::string, OpenFile> openFiles;
    std::unordered_map<std::string, std::string_view> previousIds;
};

}  // namespace
}  // namespace Internal

std::string ContentResultId(std::string_view bytes) { return Internal::ResultId('c', bytes); }

std::string ReportResultId(std::string_view encodedItems) { return Internal::ResultId('d', encodedItems); }

DocumentReport MakeDocumentReport(std::span<const LexicalDiagnostic> diagnostics,
                                  const std::optional<std::string_view>& previousResultId) {
    DocumentReport report;
    JsonWriter items(report.items);
    EncodeDiagnostics(items, diagnostics);
    report.resultId = ReportResultId(report.items);
    // The encoding has been done by now, so an unchanged report saves the bytes sent, not the
    // analysis.
    report.unchanged = previousResultId == report.resultId;
    if (report.unchanged) {
        report.items.clear();
    }
    return report;
}

void WriteWorkspaceItems(std::string& out, const WorkspaceSources& sources) {
    std::vector<std::string> paths;
    for (const std::string& uri : sources.folderUris) {
        const std::optional<std::string> folder = Common::PathOfFileUri(uri);
        if (!folder) {
            sources.log("qzls: the workspace folder " + uri + " is not a local file: URI; it is left out");
            continue;
        }
        std::vector<std::string> found = Common::FindSourceFiles(
            *folder, [&sources](std::string_view problem) { sources.log("qzls: " + std::string(problem)); });
        paths.insert(paths.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    // Folders inside one another list their files twice.
    std::sort(paths.begin(), paths.end());
    // `unique` drops only equal neighbours, so it relies on the sort just before. With folders /a
    // and /a/b, the file /a/b/x is found twice and reported once.
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    Internal::WorkspaceReport(out, sources).Write(paths);
}

}  // namespace Vastrel::Qzls
