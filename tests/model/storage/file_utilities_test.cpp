/*
 * Checks three storage helpers: SHA-256 as hex text, reading a whole file up to a size limit, and
 * conversion between paths and UTF-8. Reading is tried at the limit and one byte past it, and
 * ill-formed text is tried in both directions of the conversion.
 */
#include <gtest/gtest.h>

#include <system_error>

#include "model/storage/asset_limits.h"
#include "model/storage/path_utf8.h"
#include "model/storage/read_whole_file.h"
#include "model/storage/sha256_hex.h"
#include "model/storage/storage_test_folder.h"

namespace {

std::vector<char> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(Sha256Hex, GivesThePublishedDigests) {
    EXPECT_EQ(Sha256Hex(Bytes("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Sha256Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

using ReadWholeFileTest = StorageTestFolder;

TEST_F(ReadWholeFileTest, ReadsUpTo32MiBAndRefusesMoreWithoutTouchingTheBuffer) {
    const auto exact = root() / "exact.bin";
    const auto over = root() / "over.bin";
    MakeSizedFile(exact, kMaxAssetFileBytes);
    MakeSizedFile(over, kMaxAssetFileBytes + 1);

    std::vector<char> bytes;
    ASSERT_TRUE(ReadWholeFile(exact, bytes));
    EXPECT_EQ(bytes.size(), kMaxAssetFileBytes);

    // Filled beforehand to show that a refused read leaves the caller's buffer as it was.
    std::vector<char> untouched = Bytes("keep");
    EXPECT_FALSE(ReadWholeFile(over, untouched));
    EXPECT_EQ(untouched, Bytes("keep"));
}

TEST_F(ReadWholeFileTest, ReadsContentEmptyFilesAndRefusesWhatIsNotAFile) {
    // The length is given because the text contains a zero byte, at which a string built from the
    // plain literal would end.
    WriteText(root() / "a.png", std::string("\x89PNG\0\r\n", 7));
    WriteText(root() / "empty.png", "");
    std::vector<char> bytes;
    ASSERT_TRUE(ReadWholeFile(root() / "a.png", bytes));
    EXPECT_EQ(bytes, std::vector<char>({'\x89', 'P', 'N', 'G', '\0', '\r', '\n'}));
    // The buffer still holds the seven bytes of a.png, so an empty result shows that a read
    // replaces the content and does not append.
    ASSERT_TRUE(ReadWholeFile(root() / "empty.png", bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(ReadWholeFile(root() / "missing.png", bytes));
    EXPECT_FALSE(ReadWholeFile(root(), bytes));
}

TEST(PathToUtf8, GivesUtf8WithForwardSlashes) {
    // On POSIX a path treats a backslash as an ordinary character, so it is PathToUtf8 that turns
    // it into a slash.
    EXPECT_EQ(PathToUtf8(std::filesystem::path("D:\\工程\\一号线/图片\\a.png")), "D:/工程/一号线/图片/a.png");
    EXPECT_EQ(PathToUtf8(std::filesystem::path("line1.assets") / "ab.png"), "line1.assets/ab.png");
}

TEST(PathToUtf8, RefusesBytesThatAreNotUtf8) {
    for (const std::string bad : {"a\xff.png", "\xc0\xaf", "\xed\xa0\x80", "\xe4\xb8"}) {
        // Both directions must throw rather than drop or replace the bad bytes.
        EXPECT_THROW(PathToUtf8(std::filesystem::path(bad)), std::system_error) << bad;
        EXPECT_THROW(PathFromUtf8(bad), std::system_error) << bad;
    }
    EXPECT_EQ(PathFromUtf8("图片/a.png"), std::filesystem::path("图片/a.png"));
}

}  // namespace
