/*
 * Exercises CreateProjectHistoryVersion, which copies a project file, its asset folder and a
 * manifest into a new version folder and then removes versions beyond the retention count. The
 * tests write a project into a fresh root, call the function directly or through SaveRevision, and
 * read the result back, often through Versions. They cover layout and naming, retention, unchanged
 * saves, refusals that must leave nothing behind, and a picture that is swapped while it is being
 * copied.
 */
#include "model/storage/project_history.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <atomic>
#include <thread>

#include "model/storage/asset_limits.h"
#include "model/storage/history_version_name.h"
#include "model/storage/storage_test_folder.h"

namespace fs = std::filesystem;

namespace {

class ProjectHistory : public StorageTestFolder {
protected:
    fs::path project() const { return root() / "line1.hmi"; }
    fs::path history() const { return root() / "line1.history"; }
    fs::path assets() const { return root() / "line1.assets"; }

    // Version folders, oldest first.
    std::vector<std::string> Versions() const {
        // Sorting by key puts counter 10 after counter 9, which sorting by name would not. Names
        // that do not parse and plain files are left out.
        std::vector<std::pair<HistoryVersionKey, std::string>> keyed;
        for (const std::string& name : Names(history())) {
            const auto key = ParseHistoryVersionName(name);
            if (key && fs::is_directory(history() / name)) keyed.emplace_back(*key, name);
        }
        std::sort(keyed.begin(), keyed.end());
        std::vector<std::string> versions;
        for (auto& entry : keyed) versions.push_back(entry.second);
        return versions;
    }

    // Makes a version of the project with distinct content each time.
    void SaveRevision(int revision, int keep) {
        // The text has to differ from the last revision, because an unchanged project gets no new
        // version.
        WriteText(project(), "{\"revision\": " + std::to_string(revision) + "}");
        std::string message;
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(CreateProjectHistoryVersion(project(), keep, message)) << message;
        EXPECT_EQ(message, "");
    }
};

TEST_F(ProjectHistory, VersionWithoutAssetsHoldsTheFileAndManifestOnly) {
    WriteText(project(), "{\"version\": 3}");
    // Filled beforehand to show that a success clears the message.
    std::string message = "stale";
    ASSERT_TRUE(CreateProjectHistoryVersion(project(), 10, message));
    EXPECT_EQ(message, "");
    const auto versions = Versions();
    ASSERT_EQ(versions.size(), 1u);
    const fs::path version = history() / versions[0];
    EXPECT_EQ(Names(version), (std::vector<std::string>{"line1.hmi", "manifest.txt"}));
    EXPECT_EQ(ReadText(version / "line1.hmi"), "{\"version\": 3}");
    EXPECT_EQ(ReadText(version / "manifest.txt"), "VURER project version\nsource=line1.hmi\n");
    // The version is the only entry, so no temporary folder stayed behind.
    EXPECT_EQ(Names(history()), versions);
}

TEST_F(ProjectHistory, StemOfADoubleExtensionNamesTheFolders) {
    const fs::path file = root() / "line2.hmi.json";
    WriteText(file, "{}");
    // Only the last extension is cut off: line2.hmi.json belongs to line2.hmi.assets and
    // line2.hmi.history.
    WriteText(root() / "line2.hmi.assets" / "a.png", "png");
    std::string message;
    ASSERT_TRUE(CreateProjectHistoryVersion(file, 10, message)) << message;
    const auto names = Names(root() / "line2.hmi.history");
    ASSERT_EQ(names.size(), 1u);
    const fs::path version = root() / "line2.hmi.history" / names[0];
    EXPECT_EQ(Names(version), (std::vector<std::string>{"line2.hmi.assets", "line2.hmi.json", "manifest.txt"}));
    EXPECT_EQ(ReadText(version / "line2.hmi.assets" / "a.png"), "png");
    EXPECT_EQ(ReadText(version / "manifest.txt"), "VURER project version\nsource=line2.hmi.json\n");
}

TEST_F(ProjectHistory, ManifestNamesTheFileExactlyAsItIsCalled) {
    // On POSIX the backslash is part of the file name, so the manifest must not turn it into a
    // slash.
    const fs::path file = root() / "line\\1.hmi";
    WriteText(file, "{}");
    std::string message;
    ASSERT_TRUE(CreateProjectHistoryVersion(file, 10, message)) << message;
    const fs::path history = root() / "line\\1.history";
    const auto names = Names(history);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(ReadText(history / names[0] / "manifest.txt"), "VURER project version\nsource=line\\1.hmi\n");
}

TEST_F(ProjectHistory, RetentionKeepsExactlyTheClampedCount) {
    struct Case {
        int keep;
        int saves;
        std::size_t kept;
    };
    // The count is held between 1 and 50, so 0 and -5 act as 1 and 80 acts as 50. In the last case
    // 52 saves leave 50 versions, and the oldest one kept is revision 52 - 50 = 2.
    for (const Case c : {Case{0, 3, 1}, Case{-5, 2, 1}, Case{3, 5, 3}, Case{80, 52, 50}}) {
        // Versions left by the previous case would otherwise count towards this one.
        fs::remove_all(history());
        for (int revision = 0; revision < c.saves; ++revision) SaveRevision(revision, c.keep);
        const auto versions = Versions();
        ASSERT_EQ(versions.size(), c.kept) << "keep " << c.keep;
        // The newest revisions are the ones kept.
        EXPECT_EQ(ReadText(history() / versions.back() / "line1.hmi"),
                  "{\"revision\": " + std::to_string(c.saves - 1) + "}");
        EXPECT_EQ(ReadText(history() / versions.front() / "line1.hmi"),
                  "{\"revision\": " + std::to_string(c.saves - static_cast<int>(c.kept)) + "}");
    }
}

TEST_F(ProjectHistory, RetentionRemovesOnlyExactVersionNames) {
    // Only the first two are version names. The last looks like one, but its counter 01 has a
    // leading zero and does not parse.
    for (const char* name : {"v-20260301-081502-045-0", "v-20260302-090000-000-0", "notes",
                             ".v-20260301-081502-045-0.tmp", "v-notes", "v-20260101-000000-000-01"}) {
        WriteText(history() / name / "line1.hmi", "old");
    }
    // The name is valid and older than both real versions, so it would be the first to go if
    // retention looked at names alone.
    WriteText(history() / "v-20260101-000000-000-7", "a plain file, not a version");
    WriteText(project(), "current");
    std::string message;
    // The new version makes three. With two to keep, the one of 1 March goes and the one of 2
    // March stays.
    ASSERT_TRUE(CreateProjectHistoryVersion(project(), 2, message)) << message;
    const auto versions = Versions();
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions[0], "v-20260302-090000-000-0");
    EXPECT_EQ(ReadText(history() / versions[1] / "line1.hmi"), "current");
    for (const char* kept :
         {"notes", ".v-20260301-081502-045-0.tmp", "v-notes", "v-20260101-000000-000-01", "v-20260101-000000-000-7"}) {
        EXPECT_TRUE(fs::exists(history() / kept)) << kept;
    }
}

TEST_F(ProjectHistory, UnchangedSaveMakesNoDuplicateVersion) {
    WriteText(assets() / "a.png", "image a");
    SaveRevision(1, 10);
    ASSERT_EQ(Versions().size(), 1u);

    std::string message;
    ASSERT_TRUE(CreateProjectHistoryVersion(project(), 10, message)) << message;
    ASSERT_TRUE(CreateProjectHistoryVersion(project(), 10, message)) << message;
    EXPECT_EQ(Versions().size(), 1u);

    // Any change of the file or of its assets is a new state worth keeping.
    WriteText(assets() / "b.png", "image b");
    ASSERT_TRUE(CreateProjectHistoryVersion(project(), 10, message)) << message;
    EXPECT_EQ(Versions().size(), 2u);
    // Same name and same length as before, so comparing names and sizes would miss this change.
    WriteText(assets() / "b.png", "image B");
    ASSERT_TRUE(CreateProjectHistoryVersion(project(), 10, message)) << message;
    EXPECT_EQ(Versions().size(), 3u);
    SaveRevision(2, 10);
    EXPECT_EQ(Versions().size(), 4u);
}

TEST_F(ProjectHistory, RepeatedUnchangedSavesKeepOlderDistinctVersions) {
    for (int revision = 0; revision < 3; ++revision) SaveRevision(revision, 3);
    const auto before = Versions();
    std::string message;
    // All three places are taken. If each save made a duplicate, revisions 0 and 1 would be pushed
    // out after two saves.
    for (int save = 0; save < 5; ++save) {
        ASSERT_TRUE(CreateProjectHistoryVersion(project(), 3, message)) << message;
    }
    EXPECT_EQ(Versions(), before);
}

TEST_F(ProjectHistory, VersionJustMadeSurvivesRetention) {
    // Versions stamped later than now, as after the clock was set back.
    WriteText(history() / "v-29990101-000000-000-0" / "line1.hmi", "future 0");
    WriteText(history() / "v-29990101-000000-000-1" / "line1.hmi", "future 1");
    WriteText(project(), "made now");
    std::string message;
    // Of the three versions the new one has the lowest key and would be the first to go. It is
    // spared, and "future 0" is removed in its place.
    ASSERT_TRUE(CreateProjectHistoryVersion(project(), 2, message)) << message;
    const auto versions = Versions();
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(ReadText(history() / versions[0] / "line1.hmi"), "made now");
    EXPECT_EQ(versions[1], "v-29990101-000000-000-1");

    // With one version to keep, the remaining future one goes despite its later key, and the
    // project's present content stays.
    ASSERT_TRUE(CreateProjectHistoryVersion(project(), 1, message)) << message;
    ASSERT_EQ(Versions().size(), 1u);
    EXPECT_EQ(ReadText(history() / Versions()[0] / "line1.hmi"), "made now");
}

TEST_F(ProjectHistory, RefusedAssetFolderLeavesNoVersionAndNoTemporaryFolder) {
    struct Case {
        const char* what;
        // Gets an existing, empty asset folder and turns it into the one to be refused.
        void (*make)(const fs::path& assets);
        const char* message;
    };
    const Case cases[] = {
        {"subfolder", [](const fs::path& a) { fs::create_directories(a / "sub"); }, "工程资源包含链接或非常规文件"},
        {"symbolic link",
         [](const fs::path& a) {
             // The target exists and is a regular file, so the refusal comes from the link itself
             // and not from a failed read.
             WriteText(a.parent_path() / "outside.png", "outside");
             fs::create_symlink(a.parent_path() / "outside.png", a / "linked.png");
         },
         "工程资源包含链接或非常规文件"},
        {"dangling link", [](const fs::path& a) { fs::create_symlink(a / "gone.png", a / "x.png"); },
         "工程资源包含链接或非常规文件"},
        {"33554433 bytes", [](const fs::path& a) { MakeSizedFile(a / "big.png", kMaxAssetFileBytes + 1); },
         "工程资源超出安全限制"},
        {"257 files",
         [](const fs::path& a) {
             // One file over the limit of 256, each a single byte, so no size limit is involved.
             for (int i = 0; i < 257; ++i) WriteText(a / (std::to_string(i) + ".png"), "x");
         },
         "工程资源超出安全限制"},
        {"268435457 bytes",
         [](const fs::path& a) {
             // Eight files of 32 MiB are each within the single-file limit and fill 256 MiB
             // exactly, so the one byte of one.png is what exceeds the total.
             for (int i = 0; i < 8; ++i) MakeSizedFile(a / (std::to_string(i) + ".png"), kMaxAssetFileBytes);
             WriteText(a / "one.png", "1");
         },
         "工程资源超出安全限制"},
        {"asset folder is a file",
         [](const fs::path& a) {
             // Works without remove_all because the folder is still empty.
             fs::remove(a);
             WriteText(a, "not a folder");
         },
         "工程资源目录不是文件夹"},
    };
    WriteText(project(), "{}");
    for (const Case& c : cases) {
        fs::remove_all(assets());
        // Each case starts without a history folder, so finding none afterwards shows that a
        // refusal leaves no new one.
        fs::remove_all(history());
        fs::create_directories(assets());
        c.make(assets());
        std::string message;
        EXPECT_FALSE(CreateProjectHistoryVersion(project(), 10, message)) << c.what;
        EXPECT_EQ(message, c.message) << c.what;
        EXPECT_FALSE(fs::exists(history())) << c.what;
    }
}

TEST_F(ProjectHistory, AssetsWithinTheLimitsAreCopied) {
    // Exactly the limit, which is still accepted. Each file holds its own number, so the check of
    // 255.png also shows that contents were not mixed up.
    for (int i = 0; i < 256; ++i) WriteText(assets() / (std::to_string(i) + ".png"), std::to_string(i));
    WriteText(project(), "{}");
    std::string message;
    ASSERT_TRUE(CreateProjectHistoryVersion(project(), 10, message)) << message;
    const fs::path copied = history() / Versions().at(0) / "line1.assets";
    EXPECT_EQ(Names(copied).size(), 256u);
    EXPECT_EQ(ReadText(copied / "255.png"), "255");
}

// A name that is not UTF-8 cannot be written into the manifest: the step fails by an exception
// after the history folder was made, and that folder goes again.
TEST_F(ProjectHistory, AVersionThatFailsByAnExceptionLeavesNoNewHistoryFolder) {
    const fs::path file = root() / "line\xff.hmi";
    WriteText(file, "{}");
    std::string message;
    // The exception does not reach the caller; it comes back as false with a general message.
    EXPECT_FALSE(CreateProjectHistoryVersion(file, 10, message));
    EXPECT_EQ(message, "历史版本目录不可写或路径无效");
    EXPECT_EQ(Names(root()), std::vector<std::string>{"line\xff.hmi"});
}

TEST_F(ProjectHistory, RefusesAMissingProjectAndAnUnusableHistoryFolder) {
    std::string message;
    EXPECT_FALSE(CreateProjectHistoryVersion(project(), 10, message));
    EXPECT_EQ(message, "工程文件不存在或不是常规文件");
    // A folder with the project's name exists but is not a regular file, so it gets the same
    // refusal as a missing project.
    fs::create_directories(project());
    EXPECT_FALSE(CreateProjectHistoryVersion(project(), 10, message));
    EXPECT_EQ(message, "工程文件不存在或不是常规文件");
    fs::remove(project());

    WriteText(project(), "{}");
    WriteText(history(), "a file where the history folder belongs");
    EXPECT_FALSE(CreateProjectHistoryVersion(project(), 10, message));
    EXPECT_EQ(message, "历史目录不是文件夹");
    // What stands in the way must be left as it is, neither removed nor replaced.
    EXPECT_EQ(ReadText(history()), "a file where the history folder belongs");
}

// While versions are made, a picture is exchanged again and again for a link to a private file:
// the listing may show either, but what is copied is what was opened without following a link,
// so no version ever holds the private bytes, and a version that was refused says why.
TEST_F(ProjectHistory, PictureExchangedForALinkAfterTheListingIsNeverCopiedThrough) {
    WriteText(root() / "secret.key", "private key bytes");
    fs::permissions(root() / "secret.key", fs::perms::owner_read | fs::perms::owner_write);
    WriteText(assets() / "x.png", "picture");
    fs::create_symlink(root() / "secret.key", root() / "link");
    std::atomic<bool> done{false};
    std::thread exchanger([&] {
        // RENAME_EXCHANGE swaps the two names in one atomic step, so x.png does not go missing in
        // between: it is either the picture or the link. Each round swaps twice and so ends where
        // it began.
        while (!done) {
            ::renameat2(AT_FDCWD, (root() / "link").c_str(), AT_FDCWD, (assets() / "x.png").c_str(), RENAME_EXCHANGE);
            ::renameat2(AT_FDCWD, (root() / "link").c_str(), AT_FDCWD, (assets() / "x.png").c_str(), RENAME_EXCHANGE);
        }
    });
    for (int save = 0; save < 200; ++save) {
        // New content for each save, since an unchanged project would make no version and copy
        // nothing.
        WriteText(project(), "{\"revision\": " + std::to_string(save) + "}");
        std::string message;
        if (!CreateProjectHistoryVersion(project(), 50, message)) {
            // Both outcomes are allowed, but a refusal must give this reason. EXPECT fits here
            // because leaving the test while the thread is still joinable would end the program.
            EXPECT_EQ(message, "工程资源包含链接或非常规文件");
        }
    }
    done = true;
    // The thread uses the test's locals and swaps files under the asset folder, so it has to
    // finish before the test does.
    exchanger.join();
    for (const std::string& version : Versions()) {
        const fs::path copy = history() / version / "line1.assets" / "x.png";
        // symlink_status looks at the entry itself. The content check alone would follow a link
        // and could pass on a copied link that leads to the picture.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(copy))) << version;
        EXPECT_EQ(ReadText(copy), "picture") << version;
    }
}

}  // namespace
