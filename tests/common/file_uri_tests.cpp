// Paths as file: URIs and URI references, and back.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/FileUri.h"

namespace {

using namespace Vastrel;

// Checks the conversions between paths and URIs in both directions, with tables of pairs that hold
// raw bytes beside their percent escapes. The first test also reads spellings that the writer does
// not produce, and the second turns relative paths into references and compares them with the
// absolute form.
TEST(FileUris, ArePathsWithPercentEscapes) {
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"/a/b.qz", "file:///a/b.qz"},
        {"/with space/x%y#z?.qz", "file:///with%20space/x%25y%23z%3F.qz"},
        {"/caf\xC3\xA9/n.qz", "file:///caf%C3%A9/n.qz"},
        {"/c:/x-y_z~.qz", "file:///c%3A/x-y_z~.qz"},
    };
    for (const auto& [path, uri] : pairs) {
        EXPECT_EQ(Common::FileUriOfPath(path), uri);
        EXPECT_EQ(Common::PathOfFileUri(uri), path);
    }
    // Other spellings of the same path, as clients write them.
    EXPECT_EQ(Common::PathOfFileUri("file://localhost/a%3a/%c3%a9.qz"), "/a:/\xC3\xA9.qz");
    EXPECT_EQ(Common::PathOfFileUri("file:///a:b/c.qz"), "/a:b/c.qz");
    // Refused in turn: another scheme, a host other than localhost, an escape cut short, one that
    // is not hexadecimal, a relative file URI, and http.
    for (const char* uri : {"untitled:Untitled-1", "file://server/share/a.qz", "file:///a%2", "file:///a%zz.qz",
                            "file:a.qz", "http:///a.qz"}) {
        EXPECT_EQ(Common::PathOfFileUri(uri), std::nullopt) << uri;
    }
}

TEST(FileUris, RelativePathsStayRelativeReferences) {
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"a.qz", "a.qz"},
        {"sub dir/b%.qz", "sub%20dir/b%25.qz"},
        {"../x/\xFF.qz", "../x/%FF.qz"},
        {"", ""},
    };
    for (const auto& [path, reference] : pairs) {
        EXPECT_EQ(Common::UriReferenceOfPath(path), reference) << path;
        EXPECT_EQ(Common::FileUriOfPath("/" + path), "file:///" + reference) << path;
    }
}

}  // namespace
