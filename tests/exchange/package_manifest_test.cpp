/*
 * Pins down which files a migration package may hold and how its checksum manifest and archive
 * listing are judged. One name rule decides what may appear, a SHA-256 helper supplies the
 * digests, and the manifest functions write and check those digests over an unpacked folder. The
 * listing check works on a text file of entry names, one per line. The tables expect exact Chinese
 * messages, with an empty string standing for success, so rewording a message means editing the
 * rows too.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "exchange/package_import.h"
#include "exchange/package_manifest.h"
#include "exchange/package_test_support.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using namespace hmi::exchange;

namespace {

// Has the shape of a digest but is not the hash of any content used here.
const std::string kHex(64, 'a');
const std::string kEmptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Names are compared exactly, not resolved: "./project.hmi" is refused although it would lead to
// the allowed file. Digest letters may be upper case, while ".PNG" is refused.
TEST(PackageEntryRule, AllowsOnlyTheProjectTheManifestAndDigestNamedImages) {
    const struct {
        std::string name;
        bool allowed;
        bool project;
        bool asset;
    } cases[] = {
        {"project.hmi", true, true, false},
        {"manifest.sha256", true, false, false},
        {"project.assets/", true, false, false},
        {"project.assets/" + kHex + ".png", true, false, true},
        {"project.assets/" + std::string(64, 'A') + ".jpeg", true, false, true},
        {"project.assets/" + kHex + ".PNG", false, false, false},
        {"project.assets/" + kHex.substr(1) + ".png", false, false, false},
        {"project.assets/sub/" + kHex + ".png", false, false, false},
        {"project.assets/" + kHex, false, false, false},
        {"project.assets/" + kHex + ".gif", false, false, false},
        {"./project.hmi", false, false, false},
        {"project.hmi.json", false, false, false},
        {"Project.hmi", false, false, false},
        {"/project.hmi", false, false, false},
        {"C:project.hmi", false, false, false},
        {"project.assets\\" + kHex + ".png", false, false, false},
        {"project.assets/../project.hmi", false, false, false},
        {"", false, false, false},
    };
    for (const auto& c : cases) {
        // Both flags start true so that a row expecting false proves the call clears them, for
        // refused names as well.
        bool project = true;
        bool asset = true;
        EXPECT_EQ(IsAllowedPackageEntry(c.name, project, asset), c.allowed) << c.name;
        EXPECT_EQ(project, c.project) << c.name;
        EXPECT_EQ(asset, c.asset) << c.name;
    }
}

// An empty string means no digest. The link is refused although its target was hashed just before,
// so links are not followed.
TEST(PackageDigest, HashesRegularFilesOnly) {
    TempFolder folder;
    WriteText(folder.path() / "empty", "");
    EXPECT_EQ(Sha256FileHex(folder.path() / "empty"), kEmptyDigest);
    EXPECT_EQ(Sha256FileHex(folder.path() / "missing"), "");
    fs::create_symlink(folder.path() / "empty", folder.path() / "link");
    EXPECT_EQ(Sha256FileHex(folder.path() / "link"), "");
    // A pipe would block a reader forever.
    ASSERT_EQ(::mkfifo((folder.path() / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(Sha256FileHex(folder.path() / "pipe"), "");
    EXPECT_TRUE(IsSha256Hex(std::string(64, 'F')));
    EXPECT_FALSE(IsSha256Hex(std::string(63, 'f')));
    EXPECT_FALSE(IsSha256Hex(std::string(63, 'f') + "g"));
}

// Builds a small valid package folder anew for each test. The image is empty and its name is not
// its real digest, yet the manifest tests pass with it: contents are compared with the manifest's
// digest, not with the file name.
class PackageManifest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteText(root() / "project.hmi", "{}");
        fs::create_directory(root() / "project.assets");
        WriteText(image(), "");
    }
    fs::path root() const { return folder_.path(); }
    fs::path image() const { return root() / "project.assets" / (kHex + ".png"); }
    // Folds result and message into one string, so a table row needs a single expected value.
    std::string Verify() {
        std::string message;
        return VerifyPackageManifest(root(), message) ? std::string() : message;
    }
    TempFolder folder_;
};

TEST_F(PackageManifest, WrittenManifestVerifiesAndListsEveryFile) {
    std::string message;
    ASSERT_TRUE(WritePackageManifest(root(), message)) << message;
    const std::string manifest = ReadText(root() / "manifest.sha256");
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(manifest.rfind("VURER-MANIFEST 1\n", 0), 0u);
    EXPECT_NE(manifest.find(kEmptyDigest + "  project.assets/" + kHex + ".png\n"), std::string::npos);
    EXPECT_NE(manifest.find("  project.hmi\n"), std::string::npos);
    EXPECT_EQ(Verify(), "");

    // One file outside the name rule makes the writer refuse the whole folder.
    WriteText(root() / "notes.txt", "");
    EXPECT_FALSE(WritePackageManifest(root(), message));
    EXPECT_EQ(message, "迁移包包含不允许的文件路径");
}

TEST_F(PackageManifest, VerificationRefusesEveryLie) {
    const std::string project_line = Sha256FileHex(root() / "project.hmi") + "  project.hmi";
    const std::string image_line = kEmptyDigest + "  project.assets/" + kHex + ".png";
    std::string upper = image_line;
    // Stops after the 64 digest characters: the path behind them contains lower-case letters and
    // must still name the file on disk.
    for (std::size_t i = 0; i < 64; ++i) upper[i] = static_cast<char>(std::toupper(upper[i]));
    // The first row passes: entry lines may end in CRLF and digests may be upper case, but the
    // header needs a bare newline. A wrong digest and a listed file that is absent give the same
    // message.
    const struct {
        std::string manifest;
        std::string message;
    } cases[] = {
        {"VURER-MANIFEST 1\n" + project_line + "\r\n" + upper + "\n", ""},
        {"VURER-MANIFEST 1\r\n" + project_line + "\n" + image_line + "\n", "迁移包校验清单格式无效"},
        {"VURER-MANIFEST 2\n" + project_line + "\n" + image_line + "\n", "迁移包校验清单格式无效"},
        {"VURER-MANIFEST 1\n" + project_line + "\n\n" + image_line + "\n", "迁移包校验清单内容无效"},
        {"VURER-MANIFEST 1\n" + project_line + " \n" + image_line + "\n", "迁移包校验清单包含无效条目"},
        {"VURER-MANIFEST 1\n" + project_line + "\n" + project_line + "\n" + image_line + "\n",
         "迁移包校验清单包含无效条目"},
        {"VURER-MANIFEST 1\n" + kEmptyDigest + "  manifest.sha256\n", "迁移包校验清单包含无效条目"},
        {"VURER-MANIFEST 1\n" + kEmptyDigest + "  project.hmi\n" + image_line + "\n",
         "迁移包文件校验不一致，未导入工程"},
        {"VURER-MANIFEST 1\n" + project_line + "\n" + image_line + "\n" + kEmptyDigest + "  project.assets/" +
             std::string(64, 'b') + ".png\n",
         "迁移包文件校验不一致，未导入工程"},
        {"VURER-MANIFEST 1\n" + project_line + "\n", "迁移包存在未列出的文件"},
    };
    for (const auto& c : cases) {
        WriteText(root() / "manifest.sha256", c.manifest);
        EXPECT_EQ(Verify(), c.message) << c.manifest;
    }
    // A folder with no manifest passes, so the manifest is optional while a present one must match
    // fully.
    fs::remove(root() / "manifest.sha256");
    EXPECT_EQ(Verify(), "");
}

TEST(PackageListing, CountsNamesAndFindsTheProject) {
    TempFolder folder;
    const fs::path listing = folder.path() / "listing";
    const auto images = [](int count) {
        std::string lines;
        for (int i = 0; i < count; ++i) {
            // Room for 64 digits and the terminator. Zero padding gives each image a distinct
            // valid name, so 255 becomes 62 zeros and "ff", and the duplicate rule stays out of
            // the way.
            char digits[65];
            std::snprintf(digits, sizeof digits, "%064x", i);
            lines += "project.assets/" + std::string(digits) + ".png\n";
        }
        return lines;
    };
    const std::string head = "project.hmi\r\nmanifest.sha256\nproject.assets/\n";
    // The limit counts images, not lines: head with 256 images is 259 lines and passes, while the
    // project with 257 images is 258 lines and is refused.
    const struct {
        std::string listing;
        std::string message;
    } cases[] = {
        // As many images as a save writes travel with the project, manifest and folder entry.
        {head + images(256), ""},
        {head + images(257), "迁移包文件数量超过限制"},
        {"project.hmi\n" + images(256), ""},
        {"project.hmi\n" + images(257), "迁移包文件数量超过限制"},
        {"manifest.sha256\n", "迁移包缺少project.hmi"},
        {"project.hmi\nproject.hmi\n", "迁移包包含重复文件"},
        {"project.hmi\nproject.assets/../x\n", "迁移包包含不允许的文件路径"},
    };
    for (const auto& c : cases) {
        WriteText(listing, c.listing);
        std::string message;
        const bool passed = CheckPackageListing(listing, message);
        // Cut to 80 characters because the longest listings run to over 21,000.
        EXPECT_EQ(passed ? std::string() : message, c.message) << c.listing.substr(0, 80);
    }
}

}  // namespace
