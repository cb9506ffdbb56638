#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "app/exchange_host.h"
#include "exchange/package_import.h"
#include "exchange/package_test_support.h"
#include "model/storage/sha256_hex.h"
#include "platform/owned_tree.h"
#include "support/as_nobody.h"
#include "support/folder_tree.h"
#include "support/temp_folder.h"
#include "support/without_proc.h"

namespace fs = std::filesystem;
using hmi::exchange::ImportPackageTask;
using hmi::exchange::PackageTools;

namespace {

// The program's own offline projects, as the application's package jobs use them.
// A package from another machine is imported below <root>/machine/incoming; <root> itself holds
// a sentinel, so that anything written beside or above the destination's parent shows.
class PackageImport : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(incoming());
        WriteText(root_.path() / "sentinel.txt", "untouched");
    }
    fs::path incoming() const { return root_.path() / "machine" / "incoming"; }
    fs::path zip() const { return incoming() / "package.zip"; }
    fs::path destination() const { return incoming() / "package"; }

    std::string Import(const std::string& kind, const PackageTools& tools = {}) {
        CraftPackage(kind, zip());
        return ImportPackageTask(tools, kProjects, zip(), destination());
    }

    // After a refusal: only the package and the sentinel are left, in their places.
    void ExpectNothingWritten() {
        EXPECT_EQ(TreeOf(root_.path()), (std::set<std::string>{"machine", "machine/incoming",
                                                               "machine/incoming/package.zip", "sentinel.txt"}));
        EXPECT_EQ(ReadText(root_.path() / "sentinel.txt"), "untouched");
        EXPECT_FALSE(fs::exists("/tmp/escaped.txt"));
    }

    TempFolder root_{"rididod-import"};
};

// Every hostile package, and sound ones whose entries carry hostile modes, imported into
// <root>/machine/incoming beside a sentinel in <root>: run by root and by an unprivileged user.
void ImportEveryKind(const fs::path& root) {
    const fs::path incoming = root / "machine" / "incoming";
    fs::create_directories(incoming);
    WriteText(root / "sentinel.txt", "untouched");
    const fs::path zip = incoming / "package.zip";
    const fs::path destination = incoming / "package";
    const std::string kRenamedPicture =
        "迁移包图片内容与其文件名中的校验值不符，未导入工程：" +
        Sha256Hex(std::vector<char>{'i', 'm', 'a', 'g', 'e', ' ', 'b', 'y', 't', 'e', 's'}) + ".png";
    std::string kRenamedPictureInCapitals = kRenamedPicture;
    for (std::size_t at = kRenamedPicture.size() - 68; at < kRenamedPicture.size() - 4; ++at)
        kRenamedPictureInCapitals[at] = static_cast<char>(std::toupper(kRenamedPictureInCapitals[at]));
    const struct {
        const char* kind;
        const char* message;
    } refused[] = {
        {"dotdot", "迁移包包含不允许的文件路径"},
        {"absolute", "迁移包包含不允许的文件路径"},
        {"backslash", "迁移包包含不允许的文件路径"},
        {"drive", "迁移包包含不允许的文件路径"},
        {"symlink", "迁移包不能包含链接"},
        {"symlink_folder", "迁移包不能包含链接"},
        // Archives of another format are never unpacked, whatever their first bytes say.
        {"tar_hardlink", "迁移包格式或内容无效"},
        {"tar_device", "迁移包格式或内容无效"},
        {"tar_zip_start", "迁移包格式或内容无效"},
        {"tar_zip_end", "迁移包格式或内容无效"},
        {"zip_device", "迁移包包含不允许的文件类型"},
        {"duplicate", "迁移包包含重复文件"},
        {"case", "迁移包包含重复文件"},
        {"lying_hash", "迁移包文件校验不一致，未导入工程"},
        {"renamed_picture", kRenamedPicture.c_str()},
        {"renamed_picture_capitals", kRenamedPictureInCapitals.c_str()},
        {"renamed_picture_unlisted", kRenamedPicture.c_str()},
        {"listed_twice", "迁移包校验清单包含无效条目"},
        {"unlisted", "迁移包存在未列出的文件"},
        {"extra_file", "迁移包包含不允许的文件路径"},
        {"bomb", "迁移包解压后超过容量限制"},
        {"no_project", "迁移包缺少project.hmi"},
        {"pictures_257", "迁移包文件数量超过限制"},
    };
    const std::set<std::string> untouched = {"machine", "machine/incoming", "machine/incoming/package.zip",
                                             "sentinel.txt"};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.kind);
        CraftPackage(c.kind, zip);
        EXPECT_EQ(ImportPackageTask({}, kProjects, zip, destination), c.message);
        EXPECT_EQ(TreeOf(root), untouched);
        fs::remove(zip);
    }
    // Imported with the modes of a saved project, not the archive's; 256 pictures are as many as a
    // save writes.
    for (const auto& [kind, images] : {std::pair{"folder_0500", 2}, {"folder_0000", 2}, {"pictures_256", 256}}) {
        SCOPED_TRACE(kind);
        CraftPackage(kind, zip);
        ASSERT_EQ(ImportPackageTask({}, kProjects, zip, destination), "");
        std::set<std::string> expected = untouched;
        for (const char* name : {"", "/project.hmi", "/manifest.sha256", "/project.assets"})
            expected.insert(std::string("machine/incoming/package") + name);
        std::set<std::string> arrived = TreeOf(root);
        EXPECT_EQ(arrived.size(), expected.size() + images);
        for (const std::string& name : expected) EXPECT_EQ(arrived.count(name), 1u) << name;
        EXPECT_EQ(static_cast<unsigned>(fs::status(destination).permissions()), hmi::platform::ProjectFolderMode());
        for (const auto& entry : fs::recursive_directory_iterator(destination)) {
            const unsigned mode = static_cast<unsigned>(fs::symlink_status(entry).permissions());
            EXPECT_EQ(mode,
                      entry.is_directory() ? hmi::platform::ProjectFolderMode() : hmi::platform::ProjectFileMode())
                << entry.path();
        }
        fs::remove_all(destination);
        fs::remove(zip);
    }
    EXPECT_EQ(ReadText(root / "sentinel.txt"), "untouched");
    EXPECT_FALSE(fs::exists("/tmp/escaped.txt"));
}

TEST(PackageImportAsAnyUser, Root) {
    TempFolder root("rididod-import");
    ImportEveryKind(root.path());
}

TEST(PackageImportAsAnyUser, UnprivilegedUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run a test as another user";
    TempFolder root("rididod-import");
    ::setenv(kCraftedPackagesVariable, CraftedPackages().c_str(), 1);
    RunAsNobody(root.path(), "PackageImportAsAnyUser.DISABLED_AsNobody");
    ::unsetenv(kCraftedPackagesVariable);
    // Nothing the unprivileged imports left could hide here: root's walk sees through every mode.
    EXPECT_EQ(TreeOf(root.path()), (std::set<std::string>{"machine", "machine/incoming", "sentinel.txt"}));
}

TEST(PackageImportAsAnyUser, DISABLED_AsNobody) {
    ASSERT_NE(NobodyFolder(), nullptr);
    ImportEveryKind(NobodyFolder());
}

// Imports into <root>/shared, a folder a second user can write, while a stand-in tar plays that
// user: it moves the fresh staging folder aside and links <root>/private (a folder only the
// importer can write) into its place, or swaps the package after its checks. Nothing reaches
// <root>/private, nothing is left of what the import made, and what arrives is what was checked.
void RaceEveryWay(const fs::path& root) {
    const fs::path shared = root / "shared";
    const fs::path private_folder = root / "private";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all);
    fs::create_directory(private_folder);
    fs::permissions(private_folder, fs::perms::owner_all);
    WriteText(private_folder / "kept.txt", "kept");
    WriteText(root / "sentinel.txt", "untouched");
    const fs::path zip = shared / "package.zip";
    const fs::path destination = shared / "package";
    const std::string swap_staging = "case \"$*\" in *-x*) for d in '" + shared.string() +
                                     "'/.VURER_import_*; do if [ -d \"$d\" ] && [ ! -L \"$d\" ]; then mv \"$d\" '" +
                                     shared.string() + "/aside' && ln -s '" + private_folder.string() +
                                     "' \"$d\"; fi; done;; esac\n";
    // With the package, the second user puts a listing of their own in place of the import's.
    const std::string swap_package =
        "case \"$*\" in -tf*) /usr/bin/bsdtar \"$@\"; s=$?; for l in '" + shared.string() +
        "'/.VURER_import_*.list; do echo planted > '" + shared.string() + "/l' && mv '" + shared.string() +
        "/l' \"$l\"; done; cp '" + (CraftedPackages() / "pictures_256.zip").string() + "' '" + shared.string() +
        "/other.zip' && mv '" + shared.string() + "/other.zip' '" + zip.string() + "'; exit $s;; esac\n";
    const PackageTools staging_swapper{WriteScript(root / "tar-staging", swap_staging + "exec /usr/bin/bsdtar \"$@\""),
                                       hmi::exchange::kTarTimeLimit};
    const PackageTools package_swapper{WriteScript(root / "tar-package", swap_package + "exec /usr/bin/bsdtar \"$@\""),
                                       hmi::exchange::kTarTimeLimit};
    const std::set<std::string> outside = {"private", "private/kept.txt", "sentinel.txt",
                                           "shared",  "tar-package",      "tar-staging"};

    CraftPackage("valid", zip);
    EXPECT_EQ(ImportPackageTask(staging_swapper, kProjects, zip, destination),
              "导入暂存目录在导入过程中被移动或替换，为安全起见未导入迁移包");
    // Left: the package, and the second user's link, still pointing at the untouched private folder.
    std::set<std::string> left = TreeOf(root);
    const std::string planted = [&] {
        for (const std::string& name : left)
            if (name.rfind("shared/.VURER_import_", 0) == 0) return name;
        return std::string();
    }();
    ASSERT_FALSE(planted.empty());
    EXPECT_TRUE(fs::is_symlink(root / planted));
    std::set<std::string> expected = outside;
    expected.insert({"shared/package.zip", planted});
    EXPECT_EQ(left, expected);
    EXPECT_EQ(fs::status(private_folder).permissions(), fs::perms::owner_all);
    fs::remove(root / planted);

    // The package swapped between the listing and the extraction: the checked one arrives, and the
    // second user's file that took the listing's name stays theirs.
    ASSERT_EQ(ImportPackageTask(package_swapper, kProjects, zip, destination), "");
    std::string foreign_listing;
    for (const std::string& name : TreeOf(shared))
        if (name.rfind(".VURER_import_", 0) == 0) foreign_listing = "shared/" + name;
    ASSERT_FALSE(foreign_listing.empty());
    EXPECT_EQ(ReadText(root / foreign_listing), "planted\n");
    const std::set<std::string> arrived = TreeOf(destination);
    EXPECT_EQ(arrived.size(), 4u);
    EXPECT_EQ(arrived.count("project.hmi"), 1u);
    EXPECT_EQ(arrived.count("manifest.sha256"), 1u);
    expected = outside;
    expected.insert({"shared/package.zip", "shared/package", foreign_listing});
    for (const std::string& name : arrived) expected.insert("shared/package/" + name);
    EXPECT_EQ(TreeOf(root), expected);
    EXPECT_EQ(ReadText(root / "sentinel.txt"), "untouched");
    EXPECT_EQ(ReadText(private_folder / "kept.txt"), "kept");
}

TEST(PackageImportInSharedFolder, Root) {
    TempFolder root("rididod-import");
    RaceEveryWay(root.path());
}

TEST(PackageImportInSharedFolder, UnprivilegedUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run a test as another user";
    TempFolder root("rididod-import");
    ::setenv(kCraftedPackagesVariable, CraftedPackages().c_str(), 1);
    RunAsNobody(root.path(), "PackageImportInSharedFolder.DISABLED_AsNobody");
    ::unsetenv(kCraftedPackagesVariable);
}

TEST(PackageImportInSharedFolder, DISABLED_AsNobody) {
    ASSERT_NE(NobodyFolder(), nullptr);
    RaceEveryWay(NobodyFolder());
}

// A folder a group shares (setgid, 2775) hands its bit to every folder made in it: imports there
// arrive, as root, as a member of the group and as a user outside it whose mode changes the
// kernel would strip of the bit, keep that bit, are open to the group to read as the umask leaves
// them, and leave nothing of their staging beside them.
void ImportIntoGroupFolder(const fs::path& group) {
    SCOPED_TRACE(group.filename().string());
    const mode_t umask_before = ::umask(022);
    CraftPackage("valid", group / "package.zip");
    ASSERT_EQ(ImportPackageTask({}, kProjects, group / "package.zip", group / "package"), "");
    ::umask(umask_before);
    const std::set<std::string> arrived = TreeOf(group);
    EXPECT_EQ(arrived.count("package/project.hmi"), 1u);
    for (const std::string& name : arrived) EXPECT_EQ(name.find("_import_"), std::string::npos) << name;
    for (const std::string& name : arrived) {
        const fs::file_status status = fs::symlink_status(group / name);
        const fs::perms wanted =
            fs::is_directory(status) ? fs::perms::set_gid | static_cast<fs::perms>(0755) : static_cast<fs::perms>(0644);
        if (name != "package.zip") {
            EXPECT_EQ(status.permissions() & fs::perms::mask, wanted) << name;
        }
    }
}

void MakeGroupFolder(const fs::path& group, uid_t owner, gid_t shared_group) {
    fs::create_directory(group);
    ASSERT_EQ(::chown(group.c_str(), owner, shared_group), 0);
    ASSERT_EQ(::chmod(group.c_str(), 02775), 0);
}

TEST(PackageImportInGroupFolder, Root) {
    TempFolder root("rididod-import");
    MakeGroupFolder(root.path() / "group", ::geteuid(), ::getegid());
    ImportIntoGroupFolder(root.path() / "group");
}

TEST(PackageImportInGroupFolder, UnprivilegedUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run a test as another user";
    TempFolder root("rididod-import");
    MakeGroupFolder(root.path() / "group", kNobody, kNobody);
    MakeGroupFolder(root.path() / "their-group", kNobody, 4242);
    ::setenv(kCraftedPackagesVariable, CraftedPackages().c_str(), 1);
    RunAsNobody(root.path(), "PackageImportInGroupFolder.DISABLED_AsNobody");
    ::unsetenv(kCraftedPackagesVariable);
}

TEST(PackageImportInGroupFolder, DISABLED_AsNobody) {
    ASSERT_NE(NobodyFolder(), nullptr);
    for (const char* group : {"group", "their-group"}) ImportIntoGroupFolder(fs::path(NobodyFolder()) / group);
}

// Without /proc a sound package is refused with that reason, not called invalid, and nothing stays.
TEST(PackageImportWithoutProc, RefusesWithTheReason) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can hide /proc";
    TempFolder root("rididod-import");
    CraftPackage("valid", root.path() / "package.zip");
    RunWithoutProc([&] {
        EXPECT_EQ(ImportPackageTask({}, kProjects, root.path() / "package.zip", root.path() / "package"),
                  "系统未提供/proc，无法经已核对的目录导入迁移包");
    });
    EXPECT_EQ(TreeOf(root.path()), std::set<std::string>{"package.zip"});
}

TEST_F(PackageImport, ValidPackageArrivesWhole) {
    ASSERT_EQ(Import("valid"), "");
    std::set<std::string> expected = TreeOf(root_.path());
    EXPECT_EQ(expected.count("machine/incoming/package/project.hmi"), 1u);
    EXPECT_EQ(expected.count("machine/incoming/package/manifest.sha256"), 1u);
    // Besides: the sentinel, two folders, the zip, the destination, its asset folder and image.
    EXPECT_EQ(expected.size(), 9u);
}

TEST_F(PackageImport, ArchiveProgramThatHangsIsStopped) {
    const PackageTools hanging{WriteScript(root_.path() / "tar", "sleep 30"), std::chrono::milliseconds(300)};
    EXPECT_EQ(Import("valid", hanging), "迁移包处理超过30秒");
    fs::remove(root_.path() / "tar");
    ExpectNothingWritten();
}

TEST_F(PackageImport, ExistingDestinationOrMissingParentIsRefusedBeforeTarRuns) {
    CraftPackage("valid", zip());
    const PackageTools failing{WriteScript(root_.path() / "tar", "exit 9"), hmi::exchange::kTarTimeLimit};
    fs::create_directory(destination());
    EXPECT_EQ(ImportPackageTask(failing, kProjects, zip(), destination()),
              "导入目标目录已存在，为保护工程请使用新的目录名");
    EXPECT_TRUE(fs::is_empty(destination()));
    EXPECT_EQ(ImportPackageTask(failing, kProjects, zip(), incoming() / "missing" / "package"),
              "导入目标的上级目录不存在");
    fs::create_symlink(root_.path() / "elsewhere", incoming() / "link");
    EXPECT_EQ(ImportPackageTask(failing, kProjects, zip(), incoming() / "link"),
              "导入目标目录已存在，为保护工程请使用新的目录名");
    EXPECT_FALSE(fs::exists(root_.path() / "elsewhere"));
}

TEST_F(PackageImport, SizeLimitOfThePackageIsInclusive) {
    fs::resize_file(WriteScript(zip(), ""), hmi::exchange::kMaxPackageZipBytes);
    // At the limit the size passes and the zip test refuses the zeros that follow.
    EXPECT_EQ(ImportPackageTask({}, kProjects, zip(), destination()), "迁移包格式或内容无效");
    fs::resize_file(zip(), hmi::exchange::kMaxPackageZipBytes + 1);
    EXPECT_EQ(ImportPackageTask({}, kProjects, zip(), destination()), "迁移包超过300MiB限制");
    EXPECT_EQ(ImportPackageTask({}, kProjects, incoming() / "package.zip.bak", destination()),
              "请选择存在的HMI迁移ZIP包");
}

// The tree check on its own, for what only another archive format or a local hand could put
// into a staging folder.
TEST(ExtractedPackage, LinksAndSpecialFilesAreRefused) {
    TempFolder staging;
    WriteText(staging.path() / "project.hmi", "{}");
    std::string message;
    ASSERT_TRUE(hmi::exchange::CheckExtractedPackage(staging.path(), message)) << message;

    fs::create_directory(staging.path() / "project.assets");
    const fs::path image = staging.path() / "project.assets" / (std::string(64, 'a') + ".png");
    fs::create_hard_link(staging.path() / "project.hmi", image);
    EXPECT_FALSE(hmi::exchange::CheckExtractedPackage(staging.path(), message));
    EXPECT_EQ(message, "迁移包不能包含链接");

    fs::remove(image);
    ASSERT_EQ(::mkfifo(image.c_str(), 0600), 0);
    EXPECT_FALSE(hmi::exchange::CheckExtractedPackage(staging.path(), message));
    EXPECT_EQ(message, "迁移包解压结果不安全");

    fs::remove(image);
    fs::remove(staging.path() / "project.hmi");
    WriteText(image, "x");
    EXPECT_FALSE(hmi::exchange::CheckExtractedPackage(staging.path(), message));
    EXPECT_EQ(message, "迁移包解压后缺少工程");
}

}  // namespace
