/*
 * Reads a named file or standard input to its end into one growing buffer and reports failure
 * through the status of the returned SourceFile. ReadSource opens the path and hands the
 * descriptor to a SourceReading, which picks a first buffer from the file's type and size, then
 * alternates growing and reading until the end, an error or the limit. A SourceReading serves one
 * Read(), since that moves its result out.
 */
#include "tools/SourceReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace Vastrel::Qzlex {

using Util::FileReadError;

// Grow gets the block from realloc, so it has to go back through free, not delete.
void SourceBytes::Free::operator()(char* bytes) const { std::free(bytes); }

namespace {

SourceFile UnreadableFile(int error) {
    SourceFile failed;
    failed.status = SourceFile::Status::Unreadable;
    failed.systemError = error;
    failed.reason = ReasonForSystemError(error);
    return failed;
}

}  // namespace

// Reads one descriptor into a SourceFile.
class SourceReading {
public:
    SourceReading(int descriptor, std::uint64_t limit) : descriptor(descriptor), limit(limit) {}

    SourceFile Read() {
        struct stat status {};
        if (fstat(descriptor, &status) != 0) {
            return UnreadableFile(errno);
        }
        if (S_ISDIR(status.st_mode)) {
            return UnreadableFile(EISDIR);
        }
        std::size_t firstBuffer = streamChunk;
        if (S_ISREG(status.st_mode) && status.st_size > 0) {
            if (static_cast<std::uint64_t>(status.st_size) > limit) {
                return TooLarge();
            }
            // One byte more than the size, so that reaching the end needs no second buffer.
            firstBuffer = static_cast<std::size_t>(status.st_size) + 1;
        }
        return ReadToEnd(firstBuffer);
    }

private:
    static constexpr std::size_t streamChunk = std::size_t{1} << 16;

    SourceFile ReadToEnd(std::size_t firstBuffer) {
        SourceBytes& bytes = file.bytes;
        if (!Grow(firstBuffer)) {
            return UnreadableFile(ENOMEM);
        }
        for (;;) {
            // A read into zero free bytes would return 0 and pass for the end of the file, so
            // there must be room first. Before the cap in Grow, 65536 becomes 131072 and a full
            // 11-byte buffer jumps to 65547.
            if (bytes.size == bytes.capacity && !Grow(std::max(bytes.capacity * 2, bytes.capacity + streamChunk))) {
                return UnreadableFile(ENOMEM);
            }
            const ssize_t got = read(descriptor, bytes.data.get() + bytes.size, bytes.capacity - bytes.size);
            if (got == 0) {
                return std::move(file);
            }
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return UnreadableFile(errno);
            }
            bytes.size += static_cast<std::size_t>(got);
            // Stopping here keeps a buffer of limit + 1 bytes, which cannot grow, from reaching
            // the growth step full.
            if (bytes.size > limit) {
                return TooLarge();
            }
        }
    }

    // The buffer never needs to hold more than one byte past the limit: that byte proves the excess.
    bool Grow(std::size_t wanted) {
        SourceBytes& bytes = file.bytes;
        const std::size_t capacity = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, limit + 1));
        if (capacity <= bytes.capacity) {
            return true;
        }
        auto* grown = static_cast<char*>(std::realloc(bytes.data.get(), capacity));
        if (grown == nullptr) {
            return false;
        }
        // realloc has already disposed of the old block, so reset alone would free it twice. When
        // realloc fails, the old block stays valid and owned by data.
        static_cast<void>(bytes.data.release());
        bytes.data.reset(grown);
        bytes.capacity = capacity;
        return true;
    }

    static SourceFile TooLarge() {
        SourceFile refused;
        refused.status = SourceFile::Status::TooLarge;
        return refused;
    }

    int descriptor;
    std::uint64_t limit;
    SourceFile file;
};

std::string SourceFile::Message() const { return std::strerror(systemError); }

FileReadError::Reason ReasonForSystemError(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR: return FileReadError::FileNotFound;
        case EISDIR: return FileReadError::NotAFile;
        // Unrelated errors such as ENOMEM land here too; systemError keeps the exact value for
        // Message().
        default: return FileReadError::PermissionDenied;
    }
}

SourceFile ReadSource(const std::string& path, std::uint64_t limit) {
    if (path == "-") {
        return SourceReading(STDIN_FILENO, limit).Read();
    }
    int descriptor = -1;
    do {
        descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        return UnreadableFile(errno);
    }
    // Read() stores errno in its result before close can change it.
    SourceFile file = SourceReading(descriptor, limit).Read();
    close(descriptor);
    return file;
}

}  // namespace Vastrel::Qzlex
