// The walk that finds the source files under a folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Process.h"
#include "common/SourceFiles.h"

namespace {

using namespace Vastrel;
using Testing::TempDir;
using Testing::WriteFileBytes;

// A folder with what a walk must pass over: a hidden folder, links back up and to a file, a folder
// named like a source file, other extensions.
struct SampleTree {
    TempDir dir;
    SampleTree() {
        namespace fs = std::filesystem;
        for (const char* folder : {"sub/deeper", ".hidden", "folder.qz"}) {
            // Creating "sub/deeper" also makes "sub", which the files and links below need.
            fs::create_directories(dir / folder);
        }
        for (const char* file : {"a.qz", "notes.txt", "a.qz.bak", "sub/b.qz", "sub/deeper/c.qz", ".hidden/h.qz",
                                 "folder.qz/d.qz", ".dot.qz"}) {
            WriteFileBytes(dir / file, "x = 1\n");
        }
        // Following this link would lead the walk back to the root again and again; following
        // "linked" would list the files of "sub" twice.
        fs::create_directory_symlink(dir.Path(), dir / "sub/loop");
        fs::create_directory_symlink(dir / "sub", dir / "linked");
        fs::create_symlink(dir / "a.qz", dir / "sub/alias.qz");
    }
    [[nodiscard]] std::string At(const char* name) const { return (dir / name).string(); }
};

TEST(SourceFiles, AreFoundWithoutEnteringHiddenFoldersOrFollowingLinks) {
    const SampleTree tree;
    std::vector<std::string> logged;
    const std::vector<std::string> found =
        Common::FindSourceFiles(tree.dir.Path().string(), [&](std::string_view line) { logged.emplace_back(line); });
    // The paths come in byte order. Only folders are passed over for being hidden or linked: the
    // file ".dot.qz" and the file link "sub/alias.qz" are both found. "folder.qz" is entered but
    // not listed itself.
    const std::vector<std::string> expected = {tree.At(".dot.qz"),        tree.At("a.qz"),
                                               tree.At("folder.qz/d.qz"), tree.At("sub/alias.qz"),
                                               tree.At("sub/b.qz"),       tree.At("sub/deeper/c.qz")};
    EXPECT_EQ(found, expected);
    // Passing over a folder or link is not logged. The list must also be empty here because the
    // next walk appends to it and expects exactly one line.
    EXPECT_TRUE(logged.empty());

    const std::vector<std::string> missing =
        Common::FindSourceFiles(tree.At("nothing"), [&](std::string_view line) { logged.emplace_back(line); });
    EXPECT_TRUE(missing.empty());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find(tree.At("nothing")), std::string::npos) << logged[0];
    // rfind from position 0 matches only at the start, so this tests the prefix and leaves the
    // reason after it open.
    EXPECT_EQ(logged[0].rfind("cannot list " + tree.At("nothing") + ": ", 0), 0u) << logged[0];
}

}  // namespace
