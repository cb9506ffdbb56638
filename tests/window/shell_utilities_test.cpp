/*
 * Pins down two helpers: one passes a string through only when it is all ASCII, the other tells
 * whether two paths reach the same existing file. The file cases use real links in a temporary
 * folder.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "temp_folder.h"
#include "window/shell_utilities.h"

namespace {

namespace fs = std::filesystem;

TEST(ToAsciiString, KeepsAsciiAndEmptiesAnythingElse) {
    EXPECT_EQ(ToAsciiString(""), "");
    EXPECT_EQ(ToAsciiString("/dev/ttyUSB0"), "/dev/ttyUSB0");
    // 0x7f is the highest ASCII value and is kept.
    EXPECT_EQ(ToAsciiString(std::string("A\x7f", 2)), std::string("A\x7f", 2));
    // One character outside ASCII empties the whole result; the COM3 before it is not kept.
    EXPECT_EQ(ToAsciiString("COM3串口"), "");
    EXPECT_EQ(ToAsciiString("串"), "");
    EXPECT_EQ(ToAsciiString("/dev/tty\xc3\xa9"), "");
}

TEST(IsSameFile, ComparesFileIdentityNotSpelling) {
    NamedTestFolder temp;
    const fs::path file = temp.Touch("a/project.hmi");
    const fs::path other = temp.Touch("b/project.hmi");
    fs::create_symlink(file, temp.path() / "link.hmi");
    fs::create_hard_link(file, temp.path() / "hard.hmi");

    EXPECT_TRUE(IsSameFile(file, file));
    EXPECT_TRUE(IsSameFile(file, temp.path() / "a" / ".." / "a" / "project.hmi"));
    EXPECT_TRUE(IsSameFile(file, temp.path() / "link.hmi"));
    EXPECT_TRUE(IsSameFile(file, temp.path() / "hard.hmi"));
    EXPECT_TRUE(IsSameFile(temp.path() / "a", temp.path() / "a" / "."));
    EXPECT_FALSE(IsSameFile(file, other));
    EXPECT_FALSE(IsSameFile(file, temp.path() / "missing"));
    // A missing path has no identity to compare, so it does not even equal itself.
    EXPECT_FALSE(IsSameFile(temp.path() / "missing", temp.path() / "missing"));
    EXPECT_FALSE(IsSameFile("", ""));
}

}  // namespace
