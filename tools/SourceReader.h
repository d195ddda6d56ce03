#pragma once

// qzlex's reading of its inputs. Unlike Util::ReadFile, which takes regular files only, this reads
// whatever the path opens: regular files, pipes, FIFOs, character devices and procfs files, which
// report a size of 0 and still have content. Only directories are refused.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "lexer/Lexicon.h"
#include "util/FileRead.h"

namespace Vastrel::Qzlex {

// Bytes read from a file, in one block that grows in place (realloc moves large blocks by remapping
// their pages, so reading a stream of unknown length never holds two copies of it).
class SourceBytes {
public:
    [[nodiscard]] std::string_view View() const { return {data.get(), size}; }

private:
    friend class SourceReading;
    struct Free {
        void operator()(char* bytes) const;
    };
    std::unique_ptr<char, Free> data;
    std::size_t size = 0;
    std::size_t capacity = 0;
};

struct SourceFile {
    enum class Status {
        Read,
        TooLarge,    // a regular file of 2^32 bytes or more, or a stream that went past the limit
        Unreadable,  // `reason` and `systemError` say why
    };

    Status status = Status::Read;
    SourceBytes bytes;  // the whole content when Read
    Util::FileReadError::Reason reason = Util::FileReadError::FileNotFound;
    int systemError = 0;  // the errno behind an Unreadable status

    // The system's words for what went wrong, such as "No such file or directory".
    [[nodiscard]] std::string Message() const;
};

// Reads the file at `path` to its end; "-" reads standard input. A regular file larger than `limit` is
// refused from its size, unread; anything else is cut off as soon as it passes `limit` bytes.
SourceFile ReadSource(const std::string& path, std::uint64_t limit = QZV::Lexer::maxSourceLength);

// The library's reason for an errno value: not found, not a file, or else permission denied.
Util::FileReadError::Reason ReasonForSystemError(int error);

}  // namespace Vastrel::Qzlex
