#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdio.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "model/project_io/project_file_test_support.h"
#include "support/as_nobody.h"
#include "support/folder_tree.h"
#include "support/without_proc.h"

namespace {

namespace fs = std::filesystem;

// Another user who can write the project's folder puts links where the save keeps its pictures
// and its versions, pointing at a folder of the user's own: the save refuses with its reason, and
// nothing in that folder is written, changed or removed.
void SaveBesideLinkedSideFolders(const fs::path& folder) {
    const fs::path shared = folder / "shared";
    const fs::path own = folder / "own";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all);
    fs::create_directory(own);
    fs::permissions(own, fs::perms::all);
    WriteText(own / "kept.txt", "kept");
    const fs::path file = shared / "p.hmi";
    auto hmi = NewFileModel();
    hmi->CreateSampleProject();
    ASSERT_EQ(SaveTo(*hmi, file), "");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    WriteText(folder / "logo.png", "logo image bytes");
    ASSERT_FALSE(hmi->widgets.empty());
    hmi->widgets.front().type = kHmiWidgetImage;
    hmi->widgets.front().image_path = (folder / "logo.png").string();

    fs::create_directory_symlink(own, shared / "p.assets");
    EXPECT_EQ(SaveTo(*hmi, file), "工程图片目录是链接，未保存");
    fs::remove(shared / "p.assets");
    fs::create_directory_symlink(own, shared / "p.history");
    EXPECT_EQ(SaveTo(*hmi, file, true), "工程历史版本创建失败，原工程未改动：历史目录是链接");

    EXPECT_EQ(TreeOf(own), std::set<std::string>{"kept.txt"});
    EXPECT_EQ(fs::status(own).permissions(), fs::perms::all);
    EXPECT_EQ(TreeOf(shared), (std::set<std::string>{"p.hmi", "p.history"}));
    EXPECT_TRUE(fs::is_symlink(shared / "p.history"));
}

TEST(SaveInSharedFolder, LinksInPlaceOfTheSideFoldersAreNeverFollowed) {
    ScratchFolder folder;
    SaveBesideLinkedSideFolders(folder.path());
}

TEST(SaveInSharedFolder, LinksInPlaceOfTheSideFoldersAreNeverFollowedByAnUnprivilegedUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run a test as another user";
    ScratchFolder folder;
    RunAsNobody(folder.path(), "SaveInSharedFolder.DISABLED_AsNobody");
}

TEST(SaveInSharedFolder, DISABLED_AsNobody) {
    ASSERT_NE(NobodyFolder(), nullptr);
    SaveBesideLinkedSideFolders(NobodyFolder());
}

// A second user who owns the folder named like a side folder, in a folder both may write (sticky,
// as the system's temporary folder, or a group folder with its setgid bit): the folder is theirs,
// so the save refuses it with its reason and writes, narrows and removes nothing in it.
constexpr const char* kSharedKinds[] = {"sticky", "group"};

void PlantTheirSideFolders(const fs::path& folder, uid_t second_user) {
    for (const char* kind : kSharedKinds) {
        for (const char* side : {"history", "assets"}) {
            const fs::path shared = folder / (std::string(kind) + "-" + side);
            fs::create_directory(shared);
            ASSERT_EQ(::chown(shared.c_str(), 0, kNobody), 0);
            ASSERT_EQ(::chmod(shared.c_str(), std::string(kind) == "sticky" ? 01777 : 02775), 0);
            const fs::path theirs = shared / (std::string("p.") + side);
            fs::create_directory(theirs);
            WriteText(theirs / "theirs.txt", "theirs");
            ASSERT_EQ(::chown(theirs.c_str(), second_user, second_user), 0);
            ASSERT_EQ(::chown((theirs / "theirs.txt").c_str(), second_user, second_user), 0);
            ASSERT_EQ(::chmod(theirs.c_str(), 0777), 0);
        }
    }
}

void SaveBesideTheirSideFolders(const fs::path& folder) {
    auto hmi = NewFileModel();
    hmi->CreateSampleProject();
    for (const char* kind : kSharedKinds) {
        SCOPED_TRACE(kind);
        const fs::path with_history = folder / (std::string(kind) + "-history");
        ASSERT_EQ(SaveTo(*hmi, with_history / "p.hmi"), "");
        ASSERT_EQ(::chmod((with_history / "p.hmi").c_str(), 0600), 0);
        EXPECT_EQ(SaveTo(*hmi, with_history / "p.hmi", true),
                  "工程历史版本创建失败，原工程未改动：历史目录不是当前用户的文件夹");
        const fs::path with_assets = folder / (std::string(kind) + "-assets");
        EXPECT_EQ(SaveTo(*hmi, with_assets / "p.hmi"), "工程图片目录不是当前用户的文件夹，未保存");
        for (const fs::path& theirs : {with_history / "p.history", with_assets / "p.assets"}) {
            EXPECT_EQ(TreeOf(theirs), std::set<std::string>{"theirs.txt"}) << theirs;
            EXPECT_EQ(fs::status(theirs).permissions(), fs::perms::all) << theirs;
        }
        EXPECT_EQ(TreeOf(with_history), (std::set<std::string>{"p.hmi", "p.history", "p.history/theirs.txt"}));
        EXPECT_EQ(fs::status(with_history / "p.hmi").permissions(), fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(TreeOf(with_assets), (std::set<std::string>{"p.assets", "p.assets/theirs.txt"}));
    }
}

TEST(SaveInSharedFolder, SideFoldersOfASecondUserAreRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to a second user";
    ScratchFolder folder;
    PlantTheirSideFolders(folder.path(), 4242);
    SaveBesideTheirSideFolders(folder.path());
}

TEST(SaveInSharedFolder, SideFoldersOfASecondUserAreRefusedToAnUnprivilegedUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run a test as another user";
    ScratchFolder folder;
    PlantTheirSideFolders(folder.path(), 0);
    RunAsNobody(folder.path(), "SaveInSharedFolder.DISABLED_BesideTheirsAsNobody");
}

TEST(SaveInSharedFolder, DISABLED_BesideTheirsAsNobody) {
    ASSERT_NE(NobodyFolder(), nullptr);
    SaveBesideTheirSideFolders(NobodyFolder());
}

// Side folders this save makes in a shared folder are its own and no one else may write them.
TEST(SaveInSharedFolder, SideFoldersMadeInAGroupFolderAreClosedToOthers) {
    ScratchFolder folder;
    const fs::path group = folder / "group";
    fs::create_directory(group);
    ASSERT_EQ(::chmod(group.c_str(), 02775), 0);
    WriteText(folder / "logo.png", "logo image bytes");
    auto hmi = NewFileModel();
    hmi->CreateSampleProject();
    hmi->widgets.front().type = kHmiWidgetImage;
    hmi->widgets.front().image_path = (folder / "logo.png").string();
    const mode_t umask_before = ::umask(002);
    EXPECT_EQ(SaveTo(*hmi, group / "p.hmi"), "");
    // A project the group may write: its versions and pictures stay the saving user's to change.
    ASSERT_EQ(::chmod((group / "p.hmi").c_str(), 0664), 0);
    fs::remove_all(group / "p.assets");
    EXPECT_EQ(SaveTo(*hmi, group / "p.hmi", true), "");
    EXPECT_EQ(SaveTo(*hmi, group / "p.hmi", true), "");
    ::umask(umask_before);
    for (const char* side : {"p.history", "p.assets"}) {
        const fs::perms mode = fs::status(group / side).permissions();
        EXPECT_EQ(mode & (fs::perms::group_write | fs::perms::others_write), fs::perms::none) << side;
    }
}

// What may stand at the project's own name in a folder the second user can write: a link to a
// private file, a link to their file, or their own 0666 file put in place of the user's project.
// A link is refused with its reason; their file is never copied into a version, and the save
// that replaces it gives the new file the umask's bits, not theirs. No file named is changed.
struct ProjectNameCase {
    const char* name;
    std::string backup_message;
    std::string save_message;
};

const ProjectNameCase kProjectNameCases[] = {
    {"link-to-private", "组态未保存，原文件未改动：工程文件是链接", "组态未保存，原文件未改动：工程文件是链接"},
    {"link-to-theirs", "组态未保存，原文件未改动：工程文件是链接", "组态未保存，原文件未改动：工程文件是链接"},
    {"theirs-0666",
     "工程历史版本创建失败，原工程未改动：工程文件不是当前用户的文件。此工程文件属于其他用户，它旁边的资源和历史目录只"
     "有其"
     "所有者能写入：请用“另存为”保存到你自己的文件夹",
     ""},
};

void PlantProjectNames(const fs::path& folder, uid_t me, uid_t other) {
    const fs::path vault = folder / "vault";
    fs::create_directory(vault);
    WriteText(vault / "secret", "PRIVATE-BYTES");
    ASSERT_EQ(::chmod((vault / "secret").c_str(), 0600), 0);
    WriteText(vault / "theirs", "THEIR-BYTES");
    ASSERT_EQ(::chown((vault / "theirs").c_str(), other, other), 0);
    ASSERT_EQ(::chmod((vault / "theirs").c_str(), 0644), 0);
    ASSERT_EQ(::chmod(vault.c_str(), 0755), 0);
    for (const ProjectNameCase& c : kProjectNameCases) {
        const fs::path cell = folder / c.name;
        fs::create_directory(cell);
        ASSERT_EQ(::chown(cell.c_str(), me, other), 0);
        ASSERT_EQ(::chmod(cell.c_str(), 02775), 0);
        const fs::path file = cell / "p.hmi";
        if (std::string(c.name) == "link-to-private") fs::create_symlink(vault / "secret", file);
        if (std::string(c.name) == "link-to-theirs") fs::create_symlink(vault / "theirs", file);
        if (std::string(c.name) == "theirs-0666") WriteText(file, "THEIR-BYTES");
        ASSERT_EQ(::lchown(file.c_str(), other, other), 0);
        if (!fs::is_symlink(file)) {
            ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
        }
    }
}

void SaveOverProjectNames(const fs::path& folder) {
    auto hmi = NewFileModel();
    hmi->CreateSampleProject();
    const mode_t umask_before = ::umask(022);
    for (const ProjectNameCase& c : kProjectNameCases) {
        SCOPED_TRACE(c.name);
        const fs::path cell = folder / c.name;
        const bool link = fs::is_symlink(cell / "p.hmi");
        EXPECT_EQ(SaveTo(*hmi, cell / "p.hmi", true), c.backup_message);
        EXPECT_EQ(TreeOf(cell), std::set<std::string>{"p.hmi"});
        EXPECT_EQ(SaveTo(*hmi, cell / "p.hmi", false), c.save_message);
        EXPECT_EQ(TreeOf(cell), std::set<std::string>{"p.hmi"});
        EXPECT_EQ(fs::is_symlink(cell / "p.hmi"), link);
    }
    ::umask(umask_before);
    EXPECT_EQ(fs::status(folder / "vault" / "secret").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(folder / "vault" / "theirs").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(ReadText(folder / "vault" / "theirs"), "THEIR-BYTES");
    // Their file was replaced by the user's own, which takes the umask's bits.
    struct stat saved {};
    ASSERT_EQ(::lstat((folder / "theirs-0666" / "p.hmi").c_str(), &saved), 0);
    EXPECT_EQ(saved.st_uid, ::geteuid());
    EXPECT_EQ(saved.st_mode & 07777, 0644u);
}

TEST(SaveInSharedFolder, WhatStandsAtTheProjectsNameIsNeverCopiedNorItsModeTaken) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to a second user";
    ScratchFolder folder;
    PlantProjectNames(folder.path(), 0, 4242);
    SaveOverProjectNames(folder.path());
    EXPECT_EQ(ReadText(folder.path() / "vault" / "secret"), "PRIVATE-BYTES");
}

TEST(SaveInSharedFolder, WhatStandsAtTheProjectsNameIsRefusedToAnUnprivilegedUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run a test as another user";
    ScratchFolder folder;
    PlantProjectNames(folder.path(), kNobody, 0);
    RunAsNobody(folder.path(), "SaveInSharedFolder.DISABLED_OverProjectNamesAsNobody");
}

TEST(SaveInSharedFolder, DISABLED_OverProjectNamesAsNobody) {
    ASSERT_NE(NobodyFolder(), nullptr);
    SaveOverProjectNames(NobodyFolder());
}

// While root saves with backups in a group folder, the project's name is exchanged again and
// again for a link to a root-only file: every save works or is refused as a link, and no version
// ever holds the private bytes.
TEST(SaveInSharedFolder, ProjectExchangedForALinkDuringSavesIsNeverCopiedThrough) {
    ScratchFolder folder;
    const fs::path group = folder / "group";
    fs::create_directory(group);
    ASSERT_EQ(::chmod(group.c_str(), 02775), 0);
    WriteText(folder / "secret", "PRIVATE-BYTES");
    ASSERT_EQ(::chmod((folder / "secret").c_str(), 0600), 0);
    auto hmi = NewFileModel();
    hmi->CreateSampleProject();
    ASSERT_EQ(SaveTo(*hmi, group / "p.hmi"), "");
    fs::create_symlink(folder / "secret", group / "link");
    std::atomic<bool> done{false};
    std::thread exchanger([&] {
        const fs::path file = group / "p.hmi";
        const fs::path link = group / "link";
        while (!done) {
            // A save that replaced the name while the link stood there took the link away.
            std::error_code ignored;
            if (!fs::is_symlink(link, ignored)) {
                fs::remove(link, ignored);
                fs::create_symlink(folder / "secret", link, ignored);
            }
            ::renameat2(AT_FDCWD, link.c_str(), AT_FDCWD, file.c_str(), RENAME_EXCHANGE);
            ::renameat2(AT_FDCWD, link.c_str(), AT_FDCWD, file.c_str(), RENAME_EXCHANGE);
        }
    });
    for (int save = 0; save < 100; ++save) {
        hmi->widgets.front().name = "revision " + std::to_string(save);
        const std::string message = SaveTo(*hmi, group / "p.hmi", true);
        if (!message.empty()) {
            // The exchanger may also move what was just put in place aside before it is checked.
            EXPECT_TRUE(message == "组态未保存，原文件未改动：工程文件是链接" ||
                        message == "组态文件在保存过程中被替换，原文件未改动" ||
                        message == "组态文件替换失败，原文件未改动")
                << message;
        }
    }
    done = true;
    exchanger.join();
    for (const auto& entry : fs::recursive_directory_iterator(group)) {
        if (fs::is_regular_file(fs::symlink_status(entry.path()))) {
            EXPECT_EQ(ReadText(entry.path()).find("PRIVATE-BYTES"), std::string::npos) << entry.path();
        }
    }
    EXPECT_EQ(ReadText(folder / "secret"), "PRIVATE-BYTES");
}

// Holds every open of `file` until the test answers it; at the first, exchanges `file` with
// `other` and lets the open go on: the opener then holds the file that was at the name, and the
// name leads to `other` from there on. Answers until `done` is set.
void ExchangeOnOpen(const fs::path& file, const fs::path& other, const std::atomic<bool>& done,
                    std::atomic<bool>& ready, std::atomic<bool>& exchanged) {
    const int notify = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY);
    ASSERT_GE(notify, 0);
    if (::fanotify_mark(notify, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, file.c_str()) != 0) {
        ::close(notify);
        FAIL() << "the project cannot be watched";
    }
    ready = true;
    bool answered = true;
    while (!done && answered) {
        pollfd waiting{notify, POLLIN, 0};
        if (::poll(&waiting, 1, 10) <= 0) continue;
        alignas(fanotify_event_metadata) char buffer[4096];
        const ssize_t got = ::read(notify, buffer, sizeof buffer);
        auto* event = reinterpret_cast<const fanotify_event_metadata*>(buffer);
        for (ssize_t left = got; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
            if (!exchanged)
                exchanged = ::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) == 0;
            const fanotify_response allow{event->fd, FAN_ALLOW};
            answered = ::write(notify, &allow, sizeof allow) == static_cast<ssize_t>(sizeof allow);
            ::close(event->fd);
        }
    }
    // Closed, it lets every open it holds go on.
    ::close(notify);
    EXPECT_TRUE(answered) << "an open of the project was not answered";
}

// Between the save's open of the project and its replace, another user's file or a link to a
// root-only file is put at the project's name: the save refuses with its reason, what stands at
// the name stays, and no version nor any file of the user's holds a byte of theirs.
TEST(SaveInSharedFolder, AnotherFileAtTheNameBeforeTheReplaceIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to a second user";
    const int probe = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY);
    if (probe < 0) GTEST_SKIP() << "this system gives no permission events to pause the save's open";
    ::close(probe);
    ScratchFolder folder;
    WriteText(folder / "secret", "PRIVATE-BYTES");
    ASSERT_EQ(::chmod((folder / "secret").c_str(), 0600), 0);
    auto hmi = NewFileModel();
    hmi->CreateSampleProject();
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link to a root-only file" : "another user's 0666 file");
        const fs::path group = folder / (link ? "group-link" : "group-file");
        fs::create_directory(group);
        ASSERT_EQ(::chown(group.c_str(), 0, 4242), 0);
        ASSERT_EQ(::chmod(group.c_str(), 02775), 0);
        const fs::path file = group / "p.hmi";
        ASSERT_EQ(SaveTo(*hmi, file), "");
        ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
        const fs::path theirs = group / "theirs";
        if (link) {
            fs::create_symlink(folder / "secret", theirs);
        } else {
            WriteText(theirs, "THEIR-BYTES");
            ASSERT_EQ(::chmod(theirs.c_str(), 0666), 0);
        }
        ASSERT_EQ(::lchown(theirs.c_str(), 4242, 4242), 0);
        struct stat planted {};
        ASSERT_EQ(::lstat(theirs.c_str(), &planted), 0);

        std::atomic<bool> done{false};
        std::atomic<bool> ready{false};
        std::atomic<bool> exchanged{false};
        std::thread exchanger([&] {
            ExchangeOnOpen(file, theirs, done, ready, exchanged);
            ready = true;
        });
        while (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        hmi->widgets.front().name = link ? "after the link" : "after their file";
        const std::string message = SaveTo(*hmi, file, true);
        done = true;
        exchanger.join();
        ASSERT_TRUE(exchanged) << "the save never opened the project";

        EXPECT_EQ(message, "组态文件在保存过程中被替换，原文件未改动");
        struct stat standing {};
        ASSERT_EQ(::lstat(file.c_str(), &standing), 0);
        EXPECT_EQ(standing.st_ino, planted.st_ino);
        EXPECT_EQ(standing.st_mode, planted.st_mode);
        EXPECT_EQ(standing.st_uid, 4242u);
        if (!link) {
            EXPECT_EQ(ReadText(file), "THEIR-BYTES");
        }
        // The user's former project now has the other name; no temporary file is left.
        std::set<std::string> top;
        for (const auto& entry : fs::directory_iterator(group)) top.insert(entry.path().filename());
        EXPECT_EQ(top, (std::set<std::string>{"p.hmi", "p.history", "theirs"}));
        for (const auto& entry : fs::recursive_directory_iterator(group)) {
            struct stat info {};
            ASSERT_EQ(::lstat(entry.path().c_str(), &info), 0);
            if (!S_ISREG(info.st_mode) || info.st_uid != 0) continue;
            const std::string bytes = ReadText(entry.path());
            EXPECT_EQ(bytes.find("THEIR-BYTES"), std::string::npos) << entry.path();
            EXPECT_EQ(bytes.find("PRIVATE-BYTES"), std::string::npos) << entry.path();
        }
    }
    EXPECT_EQ(ReadText(folder / "secret"), "PRIVATE-BYTES");
}

// On a system without /proc a save neither skips its backup nor opens a file restricted to its
// owner, and its pictures are written below the held folder all the same.
void SaveWithoutProc(const fs::path& folder) {
    auto hmi = NewFileModel();
    hmi->CreateSampleProject();
    const fs::path file = folder / "p.hmi";
    ASSERT_EQ(SaveTo(*hmi, file), "");
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    EXPECT_EQ(SaveTo(*hmi, file, true), "");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    const std::set<std::string> versions = TreeOf(folder / "p.history");
    ASSERT_EQ(versions.size(), 3u);
    EXPECT_EQ(versions.count(*versions.begin() + "/p.hmi"), 1u);

    WriteText(folder / "logo.png", "logo image bytes");
    hmi->widgets.front().type = kHmiWidgetImage;
    hmi->widgets.front().image_path = (folder / "logo.png").string();
    EXPECT_EQ(SaveTo(*hmi, file, true), "");
    EXPECT_EQ(TreeOf(folder / "p.assets").size(), 1u);
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(*fs::directory_iterator(folder / "p.assets")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
}

// The folders beside a project (its versions, its pictures) are entered by each class that may read
// the project file, and written by its owner whatever the file's mode: a project file its owner
// keeps read-only is saved with its version and pictures, and keeps its mode.
void SaveBesideFilesOfEveryMode(const fs::path& folder) {
    struct Case {
        unsigned file;
        unsigned history;
        unsigned assets;
    };
    const Case cases[] = {
        {0600, 0700, 0700}, {0640, 0750, 0750}, {0644, 0755, 0755},
        {0444, 0755, 0755}, {0400, 0700, 0700}, {0660, 0750, 0750},
    };
    WriteText(folder / "logo.png", "logo image bytes");
    for (const Case& item : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << "file mode 0" << item.file);
        const fs::path own = folder / ("mode" + std::to_string(item.file));
        fs::create_directory(own);
        const fs::path file = own / "p.hmi";
        auto hmi = NewFileModel();
        hmi->CreateSampleProject();
        ASSERT_EQ(SaveTo(*hmi, file), "");
        ASSERT_EQ(::chmod(file.c_str(), item.file), 0);
        ASSERT_FALSE(hmi->widgets.empty());
        hmi->widgets.front().type = kHmiWidgetImage;
        hmi->widgets.front().image_path = (folder / "logo.png").string();
        EXPECT_EQ(SaveTo(*hmi, file, true), "");
        EXPECT_EQ(static_cast<unsigned>(fs::status(file).permissions()), item.file);
        EXPECT_EQ(static_cast<unsigned>(fs::status(own / "p.history").permissions()), item.history);
        EXPECT_EQ(static_cast<unsigned>(fs::status(own / "p.assets").permissions()), item.assets);
        // Saved again: a second version is made in the folder the first one made.
        hmi->widgets.front().x += 10.0f;
        EXPECT_EQ(SaveTo(*hmi, file, true), "");
    }
}

TEST(SaveInSharedFolder, BesideFilesOfEveryMode) {
    ScratchFolder folder;
    SaveBesideFilesOfEveryMode(folder.path());
}

TEST(SaveInSharedFolder, BesideFilesOfEveryModeByAnUnprivilegedUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run a test as another user";
    ScratchFolder folder;
    RunAsNobody(folder.path(), "SaveInSharedFolder.DISABLED_BesideFilesOfEveryModeAsNobody");
}

TEST(SaveInSharedFolder, DISABLED_BesideFilesOfEveryModeAsNobody) {
    ASSERT_NE(NobodyFolder(), nullptr);
    SaveBesideFilesOfEveryMode(NobodyFolder());
}

TEST(SaveWithoutProc, KeepsItsBackupAndTheFilesMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can hide /proc";
    ScratchFolder folder;
    RunWithoutProc([&] { SaveWithoutProc(folder.path()); });
}

}  // namespace
