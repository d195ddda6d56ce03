// ReadFile, FileReadError::ReasonStr and GetLocationAtStringIndex.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Process.h"
#include "util/FileRead.h"

namespace {

using namespace Vastrel;
using Testing::ChildResult;
using Testing::TempDir;
using Testing::WriteFileBytes;
using Util::FileReadError;
using Util::ReadFile;
namespace fs = std::filesystem;

// Paths are built from this compile-time root, so finding the example file does not depend on the
// directory the tests are started from.
const fs::path projectRoot = VASTREL_PROJECT_ROOT;

// The ASSERT leaves only this helper when reading fails, so Result() is reached only on success,
// but the calling test carries on after the call. The sizes are compared separately so that a
// length mismatch shows as two plain numbers, even for content with NUL or control bytes.
void ExpectContent(const fs::path& path, const std::string& expected) {
    auto file = ReadFile(path);
    ASSERT_TRUE(file.Success()) << path << ": " << FileReadError::ReasonStr(file.Error().reason);
    EXPECT_EQ(file.Result().size(), expected.size());
    EXPECT_EQ(file.Result(), expected);
}

// `reportedPath` is separate from `path` because the error may name a different path from the one
// passed in: a relative input comes back joined to the working directory.
void ExpectFailure(const fs::path& path, FileReadError::Reason reason, const fs::path& reportedPath) {
    auto file = ReadFile(path);
    ASSERT_TRUE(file.Failed()) << path;
    EXPECT_EQ(file.Error().reason, reason) << FileReadError::ReasonStr(file.Error().reason);
    EXPECT_EQ(file.Error().path, reportedPath);
}

TEST(ReadFileTests, ExampleFileEqualsItsBytes) {
    const fs::path fib = projectRoot / "examples" / "Fib.qz";
    const std::string bytes = Testing::ReadFileBytes(fib);
    // Without this check an empty example would make the comparison below hold without proving
    // anything.
    ASSERT_FALSE(bytes.empty());
    ExpectContent(fib, bytes);
}

TEST(ReadFileTests, ExampleFileReadRelativeToTheProjectRoot) {
    const std::string bytes = Testing::ReadFileBytes(projectRoot / "examples" / "Fib.qz");
    // The working directory belongs to the whole process, so it is changed in a child; otherwise
    // later tests that use relative paths would start from another place. Exit code 2 means that
    // chdir failed, 1 that the read failed or the bytes differ.
    const ChildResult child = Testing::RunInChild([&] {
        if (chdir(projectRoot.c_str()) != 0) {
            return 2;
        }
        auto file = ReadFile("examples/Fib.qz");
        return file.Success() && file.Result() == bytes ? 0 : 1;
    });
    EXPECT_TRUE(child.Exited(0)) << child.exitCode;
}

TEST(ReadFileTests, EmptyFileGivesEmptyString) {
    const TempDir dir;
    WriteFileBytes(dir / "empty.qz", "");
    ExpectContent(dir / "empty.qz", "");
}

TEST(ReadFileTests, RawBytesPassThroughUnchanged) {
    const TempDir dir;
    // The explicit length keeps the trailing NUL: a, CR, LF, b and NUL make 5 bytes, while
    // construction from the literal alone would stop after 4.
    const std::string bytes("a\r\nb\0", 5);
    WriteFileBytes(dir / "raw", bytes);
    ExpectContent(dir / "raw", bytes);

    std::string everyByte;
    // The counter is an int because an 8-bit type could never reach 256 and the loop would not
    // end.
    for (int value = 0; value < 256; ++value) {
        everyByte.push_back(static_cast<char>(value));
    }
    WriteFileBytes(dir / "every-byte", everyByte);
    ExpectContent(dir / "every-byte", everyByte);
}

TEST(ReadFileTests, MissingRelativePathIsReportedAgainstTheWorkingDirectory) {
    const fs::path relative = fs::path("no-such-directory") / "Missing.qz";
    // With a working directory of /work, the expected path is /work/no-such-directory/Missing.qz:
    // the path is made absolute although neither part of it exists.
    ExpectFailure(relative, FileReadError::FileNotFound, fs::current_path() / relative);
}

TEST(ReadFileTests, MissingAbsolutePathIsReportedAsGiven) {
    const TempDir dir;
    ExpectFailure(dir / "missing.qz", FileReadError::FileNotFound, dir / "missing.qz");
}

TEST(ReadFileTests, DirectoryIsNotAFile) {
    const TempDir dir;
    ExpectFailure(dir.Path(), FileReadError::NotAFile, dir.Path());
}

TEST(ReadFileTests, SymbolicLinks) {
    const TempDir dir;
    WriteFileBytes(dir / "target.qz", "func x");
    fs::create_directory(dir / "folder");
    fs::create_symlink(dir / "target.qz", dir / "to-file");
    fs::create_directory_symlink(dir / "folder", dir / "to-folder");
    // Creating a link does not require its target to exist, and gone.qz is never written, so this
    // link leads nowhere.
    fs::create_symlink(dir / "gone.qz", dir / "dangling");

    ExpectContent(dir / "to-file", "func x");
    // The type is judged after following the link, yet the error names the link itself and not the
    // folder it leads to.
    ExpectFailure(dir / "to-folder", FileReadError::NotAFile, dir / "to-folder");
    ExpectFailure(dir / "dangling", FileReadError::FileNotFound, dir / "dangling");
}

TEST(ReadFileTests, EmptyPathIsNotFoundAndThrowsNothing) {
    // ReadFile must not throw; a throw here fails the test.
    auto file = ReadFile(fs::path());
    ASSERT_TRUE(file.Failed());
    EXPECT_EQ(file.Error().reason, FileReadError::FileNotFound);
    // Both outcomes are accepted: the path left empty, or resolved to an absolute one. A non-empty
    // relative path would fail.
    EXPECT_TRUE(file.Error().path.empty() || file.Error().path.is_absolute()) << file.Error().path;
}

// Reads `path` as the unprivileged user and reports the outcome as "ok" or "<reason>|<path>".
ChildResult ReadUnprivileged(const fs::path& path) {
    return Testing::RunInChild([&] {
        // Root is not held back by permission bits, so a root run must give up its privileges
        // before reading. That change affects the whole process, which is why it happens in a
        // child. A run that is not root skips the switch. Exit code 3 is reserved for a failed
        // switch, and callers turn it into a skip.
        if (Testing::IsRoot() && !Testing::DropPrivileges()) {
            return 3;
        }
        auto file = ReadFile(path);
        if (file.Success()) {
            std::printf("ok");
        } else {
            std::printf("%u|%s", static_cast<unsigned>(file.Error().reason), file.Error().path.c_str());
        }
        return 0;
    });
}

void ExpectDeniedUnprivileged(const fs::path& path) {
    const ChildResult child = ReadUnprivileged(path);
    // This must come before the assertion below, which would report exit code 3 as a failure.
    // GTEST_SKIP returns only from this helper, so a test should call it as its last step.
    if (child.Exited(3)) {
        GTEST_SKIP() << "cannot switch to the unprivileged user";
    }
    ASSERT_TRUE(child.Exited(0)) << "signal " << child.signal << ", exit " << child.exitCode << ": " << child.err;
    // The child prints the reason in decimal, and to_string does the same here, so the two texts
    // can be compared directly.
    EXPECT_EQ(child.out, std::to_string(FileReadError::PermissionDenied) + "|" + path.string());
}

TEST(ReadFileTests, UnreadableFileIsPermissionDeniedForAnUnprivilegedReader) {
    const TempDir dir;
    WriteFileBytes(dir / "secret.qz", "x");
    fs::permissions(dir / "secret.qz", fs::perms::none);
    ExpectDeniedUnprivileged(dir / "secret.qz");
}

TEST(ReadFileTests, PathThroughAnUnsearchableDirectoryIsPermissionDenied) {
    const TempDir dir;
    fs::create_directory(dir / "locked");
    WriteFileBytes(dir / "locked" / "inner.qz", "x");
    // On a directory the execute bit grants lookup of names inside it. With read and write alone,
    // inner.qz cannot be reached although its own permissions are untouched. The bits are changed
    // after the file is written, because an ordinary user could not create it afterwards.
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_write);
    ExpectDeniedUnprivileged(dir / "locked" / "inner.qz");
}

TEST(ReadFileTests, ReadableFileIsReadByAnUnprivilegedReader) {
    // Shows that the two denials above come from the permissions, not from the switch of user.
    const TempDir dir;
    WriteFileBytes(dir / "open.qz", "x");
    const ChildResult child = ReadUnprivileged(dir / "open.qz");
    if (child.Exited(3)) {
        GTEST_SKIP() << "cannot switch to the unprivileged user";
    }
    EXPECT_TRUE(child.Exited(0));
    EXPECT_EQ(child.out, "ok");
}

TEST(FileReadErrorTests, ReasonTexts) {
    EXPECT_STREQ(FileReadError::ReasonStr(FileReadError::FileNotFound), "File cannot be found");
    EXPECT_STREQ(FileReadError::ReasonStr(FileReadError::PermissionDenied), "File reading permissions are denied");
    EXPECT_STREQ(FileReadError::ReasonStr(FileReadError::NotAFile), "Not a file");
    // The casts make values that match none of the three reasons, one small and one at the top of
    // the 32-bit range, to reach the fallback text.
    EXPECT_STREQ(FileReadError::ReasonStr(static_cast<FileReadError::Reason>(3)), "Unknown reason");
    EXPECT_STREQ(FileReadError::ReasonStr(static_cast<FileReadError::Reason>(0xFFFFFFFFu)), "Unknown reason");
}

TEST(FileReadErrorTests, ConstructorKeepsPathAndReason) {
    // The relative path stays relative, so the constructor does no resolving of its own.
    const FileReadError error(fs::path("relative/path.qz"), FileReadError::NotAFile);
    EXPECT_EQ(error.path, fs::path("relative/path.qz"));
    EXPECT_EQ(error.reason, FileReadError::NotAFile);
}

struct LocationCase {
    std::string text;
    std::uint32_t index;
    std::uint16_t line;
    std::uint16_t column;
};

TEST(StringLocationTests, LocationTable) {
    const std::vector<LocationCase> cases = {
        {"", 0, 1, 1},       {"", 1, 0, 0},       {"ab\ncd", 0, 1, 1},        {"ab\ncd", 1, 1, 2},
        {"ab\ncd", 2, 1, 3}, {"ab\ncd", 3, 2, 1}, {"ab\ncd", 5, 2, 3},        {"ab\ncd", 6, 0, 0},
        {"\n\n", 2, 3, 1},   {"a\r\nb", 3, 2, 1}, {"a\r\nb", 2, 1, 3},        {"\t\xC3\xA9x", 3, 1, 4},
        {"a\rb", 3, 1, 4},   {"abc", 3, 1, 4},    {"abc", 0xFFFFFFFFu, 0, 0},
    };
    for (const LocationCase& c : cases) {
        const Util::StringLocation location = Util::GetLocationAtStringIndex(c.text, c.index);
        EXPECT_EQ(location.line, c.line) << '"' << c.text << "\" at " << c.index;
        EXPECT_EQ(location.column, c.column) << '"' << c.text << "\" at " << c.index;
    }
}

TEST(StringLocationTests, CountersWrapModulo65536) {
    // On one line the column is index + 1 modulo 65536: 65534 gives 65535, 65535 gives 0 and
    // 65536, the end of the text, gives 1. A column of 0 can therefore also belong to a valid
    // index.
    const std::string letters(65536, 'a');
    EXPECT_EQ(Util::GetLocationAtStringIndex(letters, 65534).column, 65535);
    EXPECT_EQ(Util::GetLocationAtStringIndex(letters, 65535).column, 0);
    EXPECT_EQ(Util::GetLocationAtStringIndex(letters, 65536).column, 1);
    EXPECT_EQ(Util::GetLocationAtStringIndex(letters, 65536).line, 1);

    const std::string lineFeeds(65536, '\n');
    EXPECT_EQ(Util::GetLocationAtStringIndex(lineFeeds, 65534).line, 65535);
    EXPECT_EQ(Util::GetLocationAtStringIndex(lineFeeds, 65535).line, 0);
    EXPECT_EQ(Util::GetLocationAtStringIndex(lineFeeds, 65536).line, 1);
    EXPECT_EQ(Util::GetLocationAtStringIndex(lineFeeds, 65536).column, 1);
}

}  // namespace
