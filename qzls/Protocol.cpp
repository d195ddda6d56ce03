// The decoders of the methods' params and the encoders of their results.

#include "qzls/Protocol.h"

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "common/SemanticClasses.h"
#include "qzls/PositionEncoding.h"

namespace Vastrel::Qzls {

using nlohmann::json;

namespace Internal {
namespace {

// `where` names the object in a fault's text, as a path from params.
const json& Field(const json& object, const char* name, const std::string& where) {
    // Tested before the lookup because find also gives end() on a value that is no object; without
    // the test, a string sent in place of an object would be reported as lacking the member.
    if (!object.is_object()) {
        throw InvalidParams(where + " is not an object");
    }
    const auto found = object.find(name);
    if (found == object.end()) {
        throw InvalidParams(where + " has no \"" + name + "\"");
    }
    // This is a reference into `object`, so the caller's JSON must outlive it. A member whose
    // value is null counts as found; refusing it is left to the type check of the calling helper.
    return *found;
}

// Returns a copy, so the decoded params do not depend on the JSON they came from. An empty string
// passes, and a null is refused like any other wrong type.
std::string StringField(const json& object, const char* name, const std::string& where) {
    const json& value = Field(object, name, where);
    if (!value.is_string()) {
        throw InvalidParams(where + "." + name + " is not a string");
    }
    return value.get<std::string>();
}

// Accepts negative numbers but not a number with a fraction part, so 1.0 is refused although its
// value is whole.
std::int64_t IntegerField(const json& object, const char* name, const std::string& where) {
    const json& value = Field(object, name, where);
    // is_number_integer also holds for unsigned numbers, and those above the signed maximum would
    // turn negative in the conversion below: 9223372036854775808 is refused here and
    // 9223372036854775807 passes.
    if (!value.is_number_integer() ||
        (value.is_number_unsigned() && value.get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max())) {
        throw InvalidParams(where + "." + name + " is not an integer");
    }
    return value.get<std::int64_t>();
}

// A uinteger of the protocol; anything past 2^32 - 1 is as far as the text can go anyway.
std::uint32_t UnsignedField(const json& object, const char* name, const std::string& where) {
    const json& value = Field(object, name, where);
    if (!value.is_number_unsigned()) {  // the parser gives every integer from 0 up this type
        throw InvalidParams(where + "." + name + " is not a non-negative integer");
    }
    // Read at 64 bits first so that the comparison sees the real value: 4294967296 becomes
    // 4294967295, where a plain cast would give 0 and move the position to the start.
    const auto number = value.get<std::uint64_t>();
    return number > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                              : static_cast<std::uint32_t>(number);
}

// The path grows with the nesting, so a bad line in params.position is reported as
// "params.position.line is not a non-negative integer". Nothing here compares the position with a
// document; it may lie past the end of the text.
LinePosition PositionField(const json& object, const char* name, const std::string& where) {
    const json& position = Field(object, name, where);
    const std::string inner = where + "." + name;
    return {UnsignedField(position, "line", inner), UnsignedField(position, "character", inner)};
}

// Only the shape is checked: a range whose start lies after its end is decoded as it stands.
TextRange RangeField(const json& object, const std::string& where) {
    const json& range = Field(object, "range", where);
    const std::string inner = where + ".range";
    return {PositionField(range, "start", inner), PositionField(range, "end", inner)};
}

// Throws unless params is an object with a textDocument. Decoders that call this first may then
// use `contains` and `[]` on params without testing its type again.
TextDocumentIdentifier TextDocumentField(const json& params) {
    return {StringField(Field(params, "textDocument", "params"), "uri", "textDocument")};
}

// Gives a reference into params. An empty array is accepted, so callers loop zero times and decode
// an empty list.
const json& ArrayField(const json& params, const char* name) {
    const json& array = Field(params, name, "params");
    if (!array.is_array()) {
        throw InvalidParams(std::string("params.") + name + " is not an array");
    }
    return array;
}

// Keeps the order in which the client sent the changes. That order matters, since by the protocol
// each change applies to the text that the one before it left.
std::vector<TextChange> ContentChangesField(const json& params) {
    const json& changes = ArrayField(params, "contentChanges");
    std::vector<TextChange> parsed;
    parsed.reserve(changes.size());
    for (const json& change : changes) {
        // StringField throws when the change is not an object or has no text, so every change that
        // gets past this line has its new text. The range stays unset for a change that replaces
        // the whole document.
        TextChange next{std::nullopt, StringField(change, "text", "a content change")};
        // The mere presence of a range demands a sound one: "range": null is refused by RangeField
        // and not read as a change of the whole text.
        if (change.is_object() && change.contains("range")) {
            next.range = RangeField(change, "a content change");
        }
        parsed.push_back(std::move(next));
    }
    return parsed;
}

// The member at the end of a path of names, or null where an object or the member is missing.
const json* Member(const json& object, std::initializer_list<const char*> names) {
    // Unlike Field, this walk reports a gap by a null pointer and throws nothing, which suits
    // optional members. The pointer leads into `object`; a last member that holds JSON null gives
    // a pointer to that null, not a null pointer.
    const json* member = &object;
    for (const char* name : names) {
        if (!member->is_object()) {
            return nullptr;
        }
        const auto found = member->find(name);
        if (found == member->end()) {
            return nullptr;
        }
        member = &*found;
    }
    return member;
}

// The type is tested before get<bool>, which throws on any other type. A capability sent as 1 or
// "true" thus counts as not offered and does not fail the request.
bool IsTrue(const json* value) { return value != nullptr && value->is_boolean() && value->get<bool>(); }

// Any entry without a string URI is passed over, as a client that offers nothing sound.
std::vector<std::string> WorkspaceFolders(const json& params) {
    std::vector<std::string> uris;
    const json* folders = Member(params, {"workspaceFolders"});
    // An array here settles the matter even when it is empty or holds no usable entry: rootUri is
    // then not consulted. A missing or null workspaceFolders falls through to it.
    if (folders != nullptr && folders->is_array()) {
        for (const json& folder : *folders) {
            const json* uri = Member(folder, {"uri"});
            if (uri != nullptr && uri->is_string()) {
                uris.push_back(uri->get<std::string>());
            }
        }
        return uris;
    }
    // The older way to name a single root. A null rootUri, which a client sends when no folder is
    // open, leaves the list empty.
    const json* root = Member(params, {"rootUri"});
    if (root != nullptr && root->is_string()) {
        uris.push_back(root->get<std::string>());
    }
    return uris;
}

}  // namespace
}  // namespace Internal

InitializeParams InitializeParams::Decode(const json& params) {
    // Null passes because Member finds nothing in it, so all the lookups below come out as not
    // offered.
    if (!params.is_object() && !params.is_null()) {
        throw InvalidParams("params is not an object");
    }
    // A client may leave out any of these objects, or send them malformed: it then offers nothing.
    InitializeParams decoded;
    const json* encodings = Internal::Member(params, {"capabilities", "general", "positionEncodings"});
    if (encodings != nullptr && encodings->is_array()) {
        // The client's order is kept, and names the server does not speak are kept as well;
        // choosing among them is the work of ChoosePositionEncoding.
        for (const json& encoding : *encodings) {
            if (encoding.is_string()) {
                decoded.positionEncodings.push_back(encoding.get<std::string>());
            }
        }
    }
    decoded.documentChanges =
        Internal::IsTrue(Internal::Member(params, {"capabilities", "workspace", "workspaceEdit", "documentChanges"}));
    // Presence alone counts here, unlike the flags around it: the protocol makes this capability
    // an object, and an empty one still announces support for pulled diagnostics.
    decoded.pullDiagnostics = Internal::Member(params, {"capabilities", "textDocument", "diagnostic"}) != nullptr;
    decoded.watchedFilesRegistration = Internal::IsTrue(
        Internal::Member(params, {"capabilities", "workspace", "didChangeWatchedFiles", "dynamicRegistration"}));
    decoded.diagnosticRefresh =
        Internal::IsTrue(Internal::Member(params, {"capabilities", "workspace", "diagnostics", "refreshSupport"}));
    decoded.workspaceFolders = Internal::WorkspaceFolders(params);
    return decoded;
}

DocumentDiagnosticParams DocumentDiagnosticParams::Decode(const json& params) {
    DocumentDiagnosticParams decoded{Internal::TextDocumentField(params), std::nullopt};
    // Left out on a client's first request, so its absence is no fault. When it is present it must
    // be a string; null is refused.
    if (params.contains("previousResultId")) {
        decoded.previousResultId = Internal::StringField(params, "previousResultId", "params");
    }
    return decoded;
}

WorkspaceDiagnosticParams WorkspaceDiagnosticParams::Decode(const json& params) {
    WorkspaceDiagnosticParams decoded;
    for (const json& previous : Internal::ArrayField(params, "previousResultIds")) {
        std::string uri = Internal::StringField(previous, "uri", "a previous result id");
        // std::move is only a cast here; the string is moved inside emplace_back, after both
        // arguments are ready. A missing value therefore throws before any pair is added.
        decoded.previousResultIds.emplace_back(std::move(uri),
                                               Internal::StringField(previous, "value", "a previous result id"));
    }
    return decoded;
}

DidChangeWatchedFilesParams DidChangeWatchedFilesParams::Decode(const json& params) {
    DidChangeWatchedFilesParams decoded;
    for (const json& change : Internal::ArrayField(params, "changes")) {
        // Just the URI is taken. The kind of event (created, changed or deleted) is neither read
        // nor checked, so whoever uses the list has to find out what became of each file.
        decoded.changedUris.push_back(Internal::StringField(change, "uri", "a file event"));
    }
    return decoded;
}

TextDocumentParams TextDocumentParams::Decode(const json& params) { return {Internal::TextDocumentField(params)}; }

SemanticTokensRangeParams SemanticTokensRangeParams::Decode(const json& params) {
    TextDocumentIdentifier textDocument = Internal::TextDocumentField(params);
    return {std::move(textDocument), Internal::RangeField(params, "params")};
}

DidOpenTextDocumentParams DidOpenTextDocumentParams::Decode(const json& params) {
    const json& item = Internal::Field(params, "textDocument", "params");
    std::string uri = Internal::StringField(item, "uri", "textDocument");
    std::string text = Internal::StringField(item, "text", "textDocument");
    // The inner braces build the document item and the outer ones the params around it. The
    // version is signed, as the protocol allows negative ones.
    return {{std::move(uri), std::move(text), Internal::IntegerField(item, "version", "textDocument")}};
}

// Reads the textDocument itself and not through TextDocumentField, because a change also needs the
// version that the document has after it.
DidChangeTextDocumentParams DidChangeTextDocumentParams::Decode(const json& params) {
    const json& item = Internal::Field(params, "textDocument", "params");
    std::string uri = Internal::StringField(item, "uri", "textDocument");
    const std::int64_t version = Internal::IntegerField(item, "version", "textDocument");
    return {{std::move(uri), version}, Internal::ContentChangesField(params)};
}

TextDocumentPositionParams TextDocumentPositionParams::Decode(const json& params) {
    TextDocumentIdentifier textDocument = Internal::TextDocumentField(params);
    return {std::move(textDocument), Internal::PositionField(params, "position", "params")};
}

// Shares the decoding of document and position with the other position requests. Any string is
// accepted as the new name here, even an empty one; whether it is an identifier is for
// ProblemWithNewName to say.
RenameParams RenameParams::Decode(const json& params) {
    TextDocumentPositionParams at = TextDocumentPositionParams::Decode(params);
    return {std::move(at.textDocument), at.position, Internal::StringField(params, "newName", "params")};
}

SelectionRangeParams SelectionRangeParams::Decode(const json& params) {
    SelectionRangeParams decoded{Internal::TextDocumentField(params), {}};
    const json& positions = Internal::Field(params, "positions", "params");
    if (!positions.is_array()) {
        throw InvalidParams("params.positions is not an array");
    }
    decoded.positions.reserve(positions.size());
    for (const json& position : positions) {
        // The order and number of positions must be kept, as the client matches the answers to its
        // positions by index.
        decoded.positions.push_back({Internal::UnsignedField(position, "line", "a position"),
                                     Internal::UnsignedField(position, "character", "a position")});
    }
    return decoded;
}

SemanticTokensDeltaParams SemanticTokensDeltaParams::Decode(const json& params) {
    TextDocumentIdentifier textDocument = Internal::TextDocumentField(params);
    // Required here, unlike in DocumentDiagnosticParams: a delta has no meaning without the result
    // it starts from.
    return {std::move(textDocument), Internal::StringField(params, "previousResultId", "params")};
}

void Encode(JsonWriter& out, std::nullptr_t) { out.Null(); }

// The text goes out unchecked and unescaped, so it must be exactly one complete JSON value, or the
// whole message becomes invalid.
void Encode(JsonWriter& out, const EncodedJson& value) { out.Raw(value.text); }

void Encode(JsonWriter& out, const InitializeResult& result) {
    const ServerCapabilities& capabilities = result.capabilities;
    // Members in the order of their names, at every level.
    out.BeginObject().Key("capabilities").BeginObject();
    // A capability that is off is left out and not written as false. Each block below must leave
    // the object at the level where it found it, so its Begin and End calls have to balance.
    if (capabilities.codeAction) {
        out.Key("codeActionProvider").BeginObject().Key("codeActionKinds").BeginArray().String(quickFixKind);
        out.EndArray().EndObject();
    }
    if (capabilities.completion) {
        // An empty object is enough to announce completion; it names no trigger characters, so the
        // client asks on its own terms.
        out.Key("completionProvider").BeginObject().EndObject();
    }
    if (capabilities.diagnostic) {
        // Says that the diagnostics of one document do not depend on other documents, so the
        // client need not ask again for the rest after an edit to one.
        out.Key("diagnosticProvider").BeginObject().Key("interFileDependencies").Bool(false);
        out.Key("workspaceDiagnostics").Bool(true).EndObject();
    }
    if (capabilities.documentHighlight) {
        out.Key("documentHighlightProvider").Bool(true);
    }
    if (capabilities.foldingRange) {
        out.Key("foldingRangeProvider").Bool(true);
    }
    // Written without a condition, as the client needs the unit to read every column the server
    // sends and to count those it sends itself.
    out.Key("positionEncoding").String(PositionEncodingName(capabilities.positionEncoding));
    if (capabilities.references) {
        out.Key("referencesProvider").Bool(true);
    }
    if (capabilities.rename) {
        // The object form, in place of a plain true, tells the client that it may ask for the
        // range and placeholder before it renames; RenamePlaceholder is the answer to that.
        out.Key("renameProvider").BeginObject().Key("prepareProvider").Bool(true).EndObject();
    }
    if (capabilities.selectionRange) {
        out.Key("selectionRangeProvider").Bool(true);
    }
    if (capabilities.semanticTokensFull || capabilities.semanticTokensRange) {
        out.Key("semanticTokensProvider").BeginObject();
        // Delta support is a detail of "full", so the delta flag has no effect without the full
        // one. With range alone, no "full" member is written.
        if (capabilities.semanticTokensFull && capabilities.semanticTokensDelta) {
            out.Key("full").BeginObject().Key("delta").Bool(true).EndObject();
        } else if (capabilities.semanticTokensFull) {
            out.Key("full").Bool(true);
        }
        // Tokens name their type by its index in tokenTypes, so the order of semanticTypeNames
        // must agree with the numbers in the encoded tokens. The empty tokenModifiers list means
        // that no modifier bit has a meaning.
        out.Key("legend").BeginObject().Key("tokenModifiers").BeginArray().EndArray().Key("tokenTypes").BeginArray();
        for (const std::string_view name : Common::semanticTypeNames) {
            out.String(name);
        }
        out.EndArray().EndObject();
        if (capabilities.semanticTokensRange) {
            out.Key("range").Bool(true);
        }
        out.EndObject();
    }
    if (capabilities.openClose || capabilities.incrementalChange) {
        out.Key("textDocumentSync").BeginObject();
        if (capabilities.incrementalChange) {
            out.Key("change").Number(2);  // TextDocumentSyncKind.Incremental
        }
        if (capabilities.openClose) {
            out.Key("openClose").Bool(true);
        }
        out.EndObject();
    }
    // Closes "capabilities"; serverInfo is its sibling in the result, not a member of it.
    out.EndObject();
    out.Key("serverInfo").BeginObject().Key("name").String(result.name).Key("version").String(result.version);
    out.EndObject().EndObject();
}

// Only lines are sent, with no columns, so a client folds from the end of the start line to the
// end of the end line. Ranges that are not comments carry no kind.
void Encode(JsonWriter& out, const std::vector<FoldingRange>& ranges) {
    out.BeginArray();
    for (const FoldingRange& range : ranges) {
        out.BeginObject().Key("endLine").Number(range.endLine);
        if (range.comment) {
            out.Key("kind").String("comment");
        }
        out.Key("startLine").Number(range.startLine).EndObject();
    }
    out.EndArray();
}

void Encode(JsonWriter& out, const PublishDiagnosticsParams& params) {
    out.BeginObject().Key("uri").String(params.uri).Key("version").Number(params.version);
    out.Key("diagnostics");
    // Has to write exactly one value, since a key has just been written and waits for it.
    EncodeDiagnostics(out, params.diagnostics);
    out.EndObject();
}

void Encode(JsonWriter& out, const DocumentDiagnosticReport& result) {
    const DocumentReport& report = result.report;
    out.BeginObject();
    if (!report.unchanged) {
        // The items are JSON text already and go in as they are. An unchanged report leaves them
        // out, and its resultId tells the client which earlier result still holds.
        out.Key("items").Raw(report.items);
    }
    out.Key("kind").String(report.unchanged ? "unchanged" : "full").Key("resultId").String(report.resultId);
    out.EndObject();
}

void Encode(JsonWriter& out, const WorkspaceDiagnosticReport& result) {
    out.BeginObject().Key("items");
    // Out() first does the writer's separator step and then hands over the string itself, so it
    // must come after the key and be followed by one whole value. Keeping the string and appending
    // later would bypass the comma handling.
    WriteWorkspaceItems(out.Out(), result.sources);
    out.EndObject();
}

// One registration with one watcher. The id is the name by which the registration could be
// withdrawn later.
void Encode(JsonWriter& out, const WatchedFilesRegistration& params) {
    out.BeginObject().Key("registrations").BeginArray().BeginObject();
    out.Key("id").String(params.id).Key("method").String("workspace/didChangeWatchedFiles");
    out.Key("registerOptions").BeginObject().Key("watchers").BeginArray();
    out.BeginObject().Key("globPattern").String(params.globPattern).EndObject();
    out.EndArray().EndObject();
    out.EndObject().EndArray().EndObject();
}

void Encode(JsonWriter& out, const ShowMessageParams& params) {
    // The enumerators go out as their numbers, so they must keep the values of the protocol's
    // MessageType.
    out.BeginObject().Key("type").Number(static_cast<int>(params.type)).Key("message").String(params.message);
    out.EndObject();
}

bool CodeActionParams::Accepts(std::string_view kind) const {
    // No list means no filter, while a list that is present but empty accepts nothing, because
    // any_of is false over an empty range.
    if (!only) {
        return true;
    }
    return std::any_of(only->begin(), only->end(), [kind](const std::string& asked) {
        // Kinds form a hierarchy split at dots: "quickfix" admits "quickfix" and
        // "quickfix.spelling" but not "quickfixes". The index is in range because equality was
        // ruled out first, so a kind that starts with `asked` is longer than it.
        return asked.empty() || kind == asked || (kind.starts_with(asked) && kind[asked.size()] == '.');
    });
}

CodeActionParams CodeActionParams::Decode(const json& params) {
    CodeActionParams decoded{Internal::TextDocumentField(params), Internal::RangeField(params, "params"), std::nullopt};
    // A client that sends no context asks for every kind.
    const json& context = params.contains("context") ? params["context"] : json::object();
    // An explicit null context ends up here and is refused; only a missing one is replaced by an
    // empty object.
    if (!context.is_object()) {
        throw InvalidParams("params.context is not an object");
    }
    if (const auto only = context.find("only"); only != context.end()) {
        if (!only->is_array()) {
            throw InvalidParams("params.context.only is not an array");
        }
        // Creates the list before the loop so that "only": [] stays distinct from no "only" at
        // all, a difference that Accepts depends on.
        decoded.only.emplace();
        for (const json& kind : *only) {
            if (!kind.is_string()) {
                throw InvalidParams("params.context.only holds a kind that is not a string");
            }
            decoded.only->push_back(kind.get<std::string>());
        }
    }
    return decoded;
}

void Encode(JsonWriter& out, const CodeActions& actions) {
    out.BeginArray();
    for (const QuickFix& fix : actions.fixes) {
        out.BeginObject().Key("title").String(fix.title).Key("kind").String(quickFixKind);
        out.Key("diagnostics").BeginArray();
        Encode(out, fix.fixes);
        out.EndArray().Key("isPreferred").Bool(fix.preferred);
        // The URI is a member name here, hence EscapedKey. Each fix holds a single edit of the one
        // document that the actions were asked for.
        out.Key("edit").BeginObject().Key("changes").BeginObject().EscapedKey(actions.uri).BeginArray();
        out.BeginObject().Key("range");
        Encode(out, fix.range);
        out.Key("newText").String(fix.newText).EndObject();
        out.EndArray().EndObject().EndObject();
        out.EndObject();
    }
    out.EndArray();
}

namespace Internal {
namespace {

// Writes the same new text for each range. The protocol takes all ranges of an edit as positions
// in the text before any of them is applied, so none is shifted for the others; they must not
// overlap.
void EncodeTextEdits(JsonWriter& out, const WorkspaceEdit& edit) {
    out.BeginArray();
    for (const TextRange& range : edit.ranges) {
        out.BeginObject().Key("newText").String(edit.newText).Key("range");
        Encode(out, range);
        out.EndObject();
    }
    out.EndArray();
}

}  // namespace
}  // namespace Internal

void Encode(JsonWriter& out, const Completion& completion) {
    constexpr int keywordKind = 14;  // CompletionItemKind.Keyword
    constexpr int variableKind = 6;  // CompletionItemKind.Variable
    out.BeginObject().Key("isIncomplete").Bool(false).Key("items").BeginArray();
    for (const CompletionItem& item : completion.items) {
        // The label is written twice, here and as newText. CollectCompletion budgets for this with
        // twice the label's length plus completionItemOverhead, 180 bytes for a label of 10, so a
        // member added here must still fit that allowance.
        out.BeginObject().Key("kind").Number(item.keyword ? keywordKind : variableKind).Key("label").String(item.label);
        out.Key("textEdit").BeginObject().Key("newText").String(item.label).Key("range");
        // Every item replaces the same range, the letters typed before the cursor, so accepting
        // one completes the word and does not append to it.
        Encode(out, completion.replaced);
        out.EndObject().EndObject();
    }
    out.EndArray().EndObject();
}

void Encode(JsonWriter& out, const DocumentHighlights& highlights) {
    out.BeginArray();
    for (const TextRange& range : highlights.ranges) {
        out.BeginObject().Key("kind").Number(1).Key("range");  // DocumentHighlightKind.Text
        Encode(out, range);
        out.EndObject();
    }
    out.EndArray();
}

void Encode(JsonWriter& out, const Locations& locations) {
    out.BeginArray();
    for (const TextRange& range : locations.ranges) {
        out.BeginObject().Key("range");
        Encode(out, range);
        // One URI serves all the ranges, because occurrences are looked for within a single
        // document.
        out.Key("uri").String(locations.uri).EndObject();
    }
    out.EndArray();
}

void Encode(JsonWriter& out, const RenamePlaceholder& placeholder) {
    // Null tells the client that nothing at this position can be renamed, which is an ordinary
    // answer and not an error.
    if (!placeholder.name) {
        out.Null();
        return;
    }
    out.BeginObject().Key("placeholder").String(placeholder.name->text).Key("range");
    Encode(out, placeholder.name->range);
    out.EndObject();
}

void Encode(JsonWriter& out, const WorkspaceEdit& edit) {
    out.BeginObject();
    // With a version, the client can refuse the edit if the document has moved on since. The plain
    // "changes" form has no place for one, and it is the form that clients without documentChanges
    // support understand.
    if (edit.version) {
        out.Key("documentChanges").BeginArray().BeginObject().Key("edits");
        Internal::EncodeTextEdits(out, edit);
        out.Key("textDocument").BeginObject().Key("uri").String(edit.uri).Key("version").Number(*edit.version);
        out.EndObject().EndObject().EndArray();
    } else {
        out.Key("changes").BeginObject().EscapedKey(edit.uri);
        Internal::EncodeTextEdits(out, edit);
        out.EndObject();
    }
    out.EndObject();
}

void Encode(JsonWriter& out, const SelectionRanges& ranges) {
    out.BeginArray();
    for (const std::vector<TextRange>& chain : ranges.chains) {
        // Outermost last, written innermost first as nested parents.
        for (const TextRange& range : chain) {
            out.BeginObject().Key("range");
            Encode(out, range);
            // Compares addresses, so `range` must stay a reference into the chain; a copy would
            // never match the last element and would leave a "parent" without a value.
            if (&range != &chain.back()) {
                out.Key("parent");
            }
        }
        // The objects opened above are still nested, so they are closed together: three ranges
        // give {"range":A,"parent":{"range":B,"parent":{"range":C}}}. An empty chain would write
        // nothing and shift the later answers against their positions, so each chain needs at
        // least one range.
        for (std::size_t i = 0; i < chain.size(); ++i) {
            out.EndObject();
        }
    }
    out.EndArray();
}

}  // namespace Vastrel::Qzls
