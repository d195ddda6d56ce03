// ReadFile under the faults a file system can throw at it: things at the path that are no regular
// file, files that change between two reads, directories that may not be searched, and paths too
// long for the system. Each read that could block or run forever (a FIFO, an endless device) runs
// in a child under an alarm, so that a fault shows as a failed test rather than a hung suite.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "Process.h"
#include "util/FileRead.h"

namespace {

namespace fs = std::filesystem;
using Vastrel::Testing::ChildResult;
using Vastrel::Testing::DropPrivileges;
using Vastrel::Testing::IsRoot;
using Vastrel::Testing::RunInChild;
using Vastrel::Testing::TempDir;
using Vastrel::Testing::WriteFileBytes;
using Vastrel::Util::FileReadError;
using Vastrel::Util::ReadFile;

constexpr int cannotDropPrivileges = 125;
constexpr int threwAnException = 124;
constexpr unsigned alarmSeconds = 10;

// Exit codes of the children: 0 when the read ended as expected, 1 plus the reason when it failed
// with another one, 10 when it succeeded though it should not have.
int ExpectFailureIn(const fs::path& path, FileReadError::Reason expected) {
    auto result = ReadFile(path);
    if (result.Success()) {
        return 10;
    }
    if (result.Error().path != fs::absolute(path)) {
        return 20;
    }
    return result.Error().reason == expected ? 0 : 1 + static_cast<int>(result.Error().reason);
}

int ExpectContentIn(const fs::path& path, const std::string& expected) {
    auto result = ReadFile(path);
    if (result.Failed()) {
        return 1 + static_cast<int>(result.Error().reason);
    }
    return result.Result() == expected ? 0 : 10;
}

// Runs `body` in a child under an alarm; an exception or a blocked read is a failure of its own.
ChildResult Guarded(const std::function<int()>& body, bool unprivileged = false) {
    return RunInChild([&] {
        if (unprivileged && IsRoot() && !DropPrivileges()) {
            return cannotDropPrivileges;
        }
        alarm(alarmSeconds);
        try {
            return body();
        } catch (...) {
            return threwAnException;
        }
    });
}

void ExpectChildPassed(const ChildResult& child, const std::string& what) {
    EXPECT_FALSE(child.Signalled(SIGALRM)) << what << ": blocked for " << alarmSeconds << " s";
    EXPECT_NE(child.exitCode, threwAnException) << what << ": threw";
    EXPECT_NE(child.exitCode, cannotDropPrivileges) << what << ": cannot switch to the unprivileged user";
    EXPECT_TRUE(child.Exited(0)) << what << ": exit " << child.exitCode << ", signal " << child.signal << "\n"
                                 << child.err;
}

void MakeSocket(const fs::path& path) {
    const int socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socketFd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.native().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    close(socketFd);
}

// ---- Things at the path that are not regular files --------------------------------------------

TEST(ReadFileFaultTests, FifoIsNotAFileAndNeverBlocks) {
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
    ExpectChildPassed(Guarded([&] { return ExpectFailureIn(dir / "pipe", FileReadError::NotAFile); }), "FIFO");
}

TEST(ReadFileFaultTests, DevicesSocketsAndLinksToThemAreNotFiles) {
    TempDir dir;
    MakeSocket(dir / "socket");
    fs::create_symlink("/dev/zero", dir / "link-to-zero");
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
    fs::create_symlink(dir / "pipe", dir / "link-to-pipe");

    // /dev/zero and /dev/urandom never end, /dev/full reads as endless NULs: reading any of them
    // as a file would not come back.
    for (const fs::path& path : {fs::path("/dev/null"), fs::path("/dev/zero"), fs::path("/dev/urandom"),
                                 fs::path("/dev/full"), dir / "socket", dir / "link-to-zero", dir / "link-to-pipe"}) {
        ExpectChildPassed(Guarded([&] { return ExpectFailureIn(path, FileReadError::NotAFile); }), path.string());
    }
}

// ---- Files that change between two reads --------------------------------------------------------

TEST(ReadFileFaultTests, FileRemovedOrReplacedBetweenReads) {
    TempDir dir;
    const fs::path file = dir / "source.qz";
    WriteFileBytes(file, "x = 1");
    EXPECT_EQ(ExpectContentIn(file, "x = 1"), 0);

    fs::remove(file);
    EXPECT_EQ(ExpectFailureIn(file, FileReadError::FileNotFound), 0);

    fs::create_directory(file);
    EXPECT_EQ(ExpectFailureIn(file, FileReadError::NotAFile), 0);

    fs::remove(file);
    WriteFileBytes(file, "y");
    EXPECT_EQ(ExpectContentIn(file, "y"), 0) << "a new file at the same path is read afresh";
}

TEST(ReadFileFaultTests, FileMadeUnreadableAndReadableAgainBetweenReads) {
    TempDir dir;
    const fs::path shared = dir / "shared";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all);  // the unprivileged child creates its file here
    const fs::path file = shared / "source.qz";

    ExpectChildPassed(Guarded(
                          [&] {
                              WriteFileBytes(file, "func");
                              if (ExpectContentIn(file, "func") != 0) {
                                  return 30;
                              }
                              fs::permissions(file, fs::perms::none);
                              if (ExpectFailureIn(file, FileReadError::PermissionDenied) != 0) {
                                  return 31;
                              }
                              fs::permissions(file, fs::perms::owner_read);
                              return ExpectContentIn(file, "func") == 0 ? 0 : 32;
                          },
                          /*unprivileged=*/true),
                      "unreadable between reads");
}

// ---- Directories on the way that may not be searched -------------------------------------------

TEST(ReadFileFaultTests, PathsThroughDirectoriesWithoutSearchPermission) {
    TempDir dir;
    // Readable but not searchable: the names inside can be listed, but nothing can be reached.
    const fs::path listable = dir / "listable";
    fs::create_directories(listable / "inner");
    WriteFileBytes(listable / "file.qz", "a");
    WriteFileBytes(listable / "inner" / "file.qz", "b");
    // No permission at all.
    const fs::path closed = dir / "closed";
    fs::create_directory(closed);
    WriteFileBytes(closed / "file.qz", "c");
    // Denied to the owner too, for a suite that does not run as root.
    fs::permissions(listable, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(closed, fs::perms::none);

    // Whether or not something lies behind the directory, the reader cannot tell; both are a
    // permission problem, reported without an exception.
    for (const fs::path& path : {listable / "file.qz", listable / "inner" / "file.qz", listable / "missing.qz",
                                 closed / "file.qz", closed / "missing.qz"}) {
        ExpectChildPassed(
            Guarded([&] { return ExpectFailureIn(path, FileReadError::PermissionDenied); }, /*unprivileged=*/true),
            path.string());
    }
    fs::permissions(listable, fs::perms::owner_all);
    fs::permissions(closed, fs::perms::owner_all);
}

// ---- Paths too long for the system --------------------------------------------------------------

TEST(ReadFileFaultTests, OverlongPathsFailWithoutAnException) {
    std::string longComponent(NAME_MAX + 1, 'n');
    std::string deepPath = "/tmp";
    while (deepPath.size() <= PATH_MAX) {
        deepPath += "/segment";
    }
    for (const fs::path& path : {fs::temp_directory_path() / longComponent, fs::path(deepPath)}) {
        ExpectChildPassed(Guarded([&] { return ExpectFailureIn(path, FileReadError::FileNotFound); }),
                          path.string().substr(0, 40) + "...");
    }
}

// Directories of maximal names, nested until the whole path has the wanted length. Built and
// removed relative to the working directory, since the whole path may be longer than the system
// accepts in one call.
class DeepTree {
public:
    DeepTree(const fs::path& root, std::size_t length) : root(root) {
        fs::path current = root;
        const std::string name(NAME_MAX, 'd');
        while (current.native().size() < length) {
            current /= name;
            ++depth;
        }
        deepest = current;
    }

    // Creates the tree and a file in its deepest directory; runs in a child, which may change its
    // working directory.
    [[nodiscard]] bool Create(const std::string& content) const {
        if (chdir(root.c_str()) != 0) {
            return false;
        }
        const std::string name(NAME_MAX, 'd');
        for (std::size_t level = 0; level < depth; ++level) {
            if (mkdir(name.c_str(), 0755) != 0 || chdir(name.c_str()) != 0) {
                return false;
            }
        }
        WriteFileBytes("file.qz", content);
        return true;
    }

    // Removes what Create made, from the deepest level up.
    void Remove() const {
        if (chdir(deepest.c_str()) != 0 && !ChdirStepwise()) {
            return;
        }
        unlink("file.qz");
        const std::string name(NAME_MAX, 'd');
        for (std::size_t level = 0; level < depth; ++level) {
            if (chdir("..") != 0 || rmdir(name.c_str()) != 0) {
                return;
            }
        }
    }

    [[nodiscard]] fs::path File() const { return deepest / "file.qz"; }

private:
    [[nodiscard]] bool ChdirStepwise() const {
        if (chdir(root.c_str()) != 0) {
            return false;
        }
        const std::string name(NAME_MAX, 'd');
        for (std::size_t level = 0; level < depth; ++level) {
            if (chdir(name.c_str()) != 0) {
                return false;
            }
        }
        return true;
    }

    fs::path root;
    fs::path deepest;
    std::size_t depth = 0;
};

TEST(ReadFileFaultTests, LongPathsJustInsideTheLimitAreRead) {
    TempDir dir;
    const DeepTree tree(dir.Path(), PATH_MAX - 300);
    ASSERT_LT(tree.File().native().size(), PATH_MAX);
    ExpectChildPassed(Guarded([&] {
                          const bool created = tree.Create("deep");
                          const int outcome = created ? ExpectContentIn(tree.File(), "deep") : 40;
                          tree.Remove();
                          return outcome;
                      }),
                      "a path of " + std::to_string(tree.File().native().size()) + " bytes");
}

TEST(ReadFileFaultTests, ExistingFileBeyondThePathLimitIsAFailureNotACrash) {
    TempDir dir;
    const DeepTree tree(dir.Path(), PATH_MAX + 600);
    ASSERT_GT(tree.File().native().size(), PATH_MAX);
    // The system refuses the name before looking at the file, so it cannot be found by it.
    ExpectChildPassed(Guarded([&] {
                          const bool created = tree.Create("deep");
                          const int outcome = created ? ExpectFailureIn(tree.File(), FileReadError::FileNotFound) : 40;
                          tree.Remove();
                          return outcome;
                      }),
                      "a path of " + std::to_string(tree.File().native().size()) + " bytes");
}

}  // namespace
