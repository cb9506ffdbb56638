#include "launcher/runtime_snapshots.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <thread>
#include <vector>

#include "launcher/project_naming_pictures.h"
#include "model/project/project_model_test_support.h"
#include "model/project_io/project_document_writer.h"
#include "model/records/access_config.h"
#include "model/records/enumerations.h"
#include "model/storage/sha256_hex.h"
#include "platform/owners_file_read.h"
#include "support/as_nobody.h"
#include "support/folder_tree.h"
#include "support/temp_folder.h"
#include "support/without_proc.h"

namespace fs = std::filesystem;

namespace {

std::string FileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RuntimeSnapshots : public ::testing::Test {
protected:
    fs::path Source(const std::string& name, const std::vector<std::string>& references = {}) {
        const fs::path source = folder.path() / "src" / name;
        fs::create_directories(source.parent_path());
        WriteProjectNamingPictures(source, references);
        return source;
    }
    fs::path Picture(const std::string& relative, const std::string& content = "png") {
        const fs::path file = folder.path() / "src" / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }
    fs::path Data() const { return folder.path() / "data"; }
    fs::path Root() const { return Data() / "runtime-snapshots"; }
    std::size_t SnapshotCount() const {
        if (!fs::exists(Root())) return 0;
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(Root()), fs::directory_iterator()));
    }
    std::string Refusal(const fs::path& source) {
        fs::path project;
        std::string reason;
        EXPECT_FALSE(CreateRuntimeSnapshot(source, hmi::platform::OwnerOfFile(source), Data(), project, reason));
        EXPECT_TRUE(project.empty());
        EXPECT_EQ(SnapshotCount(), 0u);
        return reason;
    }
    fs::path Snapshot(const fs::path& source) {
        fs::path project;
        std::string reason;
        EXPECT_TRUE(CreateRuntimeSnapshot(source, hmi::platform::OwnerOfFile(source), Data(), project, reason))
            << reason;
        return project;
    }

    TempFolder folder{"launcher-snapshots"};
};

// Every picture the file names by a relative reference is carried to the same place, whatever
// folder holds it: the assets of the file's former name, a folder made by hand, a Windows path.
// What the file does not name stays behind; an absolute reference is left to the check.
TEST_F(RuntimeSnapshots, PicturesTheFileNamesAreCopiedToTheSamePlaces) {
    const fs::path outside = folder.path() / "outside.png";
    std::ofstream(outside) << "far";
    const fs::path json = Source("line9.HMI.Json", {"line7.assets/a.png", "img/sub/logo.png", "img\\win.png",
                                                    "./top.png", "img//sub/./logo.png", outside.string(), ""});
    for (const char* picture : {"line7.assets/a.png", "img/sub/logo.png", "img/win.png", "top.png"})
        Picture(picture, picture);
    Picture("line7.assets/unnamed.png");
    Picture("line9.HMI.assets/unnamed.png");
    // A picture folder of the user's own that umask 002 left open to the group (which holds no one
    // else) is taken, and left as it is: the source is only read.
    const fs::path group_open = folder.path() / "src" / "line7.assets";
    ASSERT_EQ(::chmod(group_open.c_str(), 0775), 0);
    const fs::path copy = Snapshot(json);
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(copy.filename(), "project.hmi.json");
    EXPECT_EQ(copy.parent_path().filename().string().rfind("snapshot-", 0), 0u);
    EXPECT_EQ(FileText(copy), FileText(json));
    for (const char* picture : {"line7.assets/a.png", "img/sub/logo.png", "img/win.png", "top.png"})
        EXPECT_EQ(FileText(copy.parent_path() / picture), picture);
    for (const char* absent : {"line7.assets/unnamed.png", "line9.HMI.assets", "project.hmi.assets", "outside.png"})
        EXPECT_FALSE(fs::exists(copy.parent_path() / absent)) << absent;
    struct stat info {};
    ASSERT_EQ(::stat(group_open.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0775u);

    const fs::path plain_copy = Snapshot(Source("Plant.hmi"));
    EXPECT_EQ(plain_copy.filename(), "project.hmi");
    EXPECT_NE(plain_copy.parent_path(), copy.parent_path());
}

// Another user who can write the data folder puts links where the snapshots and the history
// folders go, pointing at a folder of the user's own: the snapshot is refused and nothing there is
// written.
// A copy is never readable by anyone its source was closed to, whatever the umask, and written by
// its owner alone.
TEST_F(RuntimeSnapshots, CopiesAreNeverWiderThanTheirSources) {
    struct Case {
        unsigned source;
        unsigned copy;
    };
    const std::vector<Case> cases = {{0644, 0644}, {0640, 0640}, {0600, 0600},
                                     {0604, 0604}, {0444, 0444}, {0755, 0644}};
    std::vector<std::string> references;
    for (const Case& c : cases) {
        const std::string name = "img/" + std::to_string(c.source) + ".png";
        ASSERT_EQ(::chmod(Picture(name).c_str(), c.source), 0);
        references.push_back(name);
    }
    const fs::path source = Source("Line.hmi", references);
    ASSERT_EQ(::chmod(source.c_str(), 0640), 0);
    const mode_t umask_before = ::umask(0);
    const fs::path project = Snapshot(source);
    ::umask(umask_before);
    ASSERT_FALSE(project.empty());
    const auto mode_of = [](const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return static_cast<unsigned>(info.st_mode & 07777);
    };
    EXPECT_EQ(mode_of(project), 0640u);
    for (const Case& c : cases)
        EXPECT_EQ(mode_of(project.parent_path() / "img" / (std::to_string(c.source) + ".png")), c.copy)
            << std::oct << c.source;
}

TEST_F(RuntimeSnapshots, LinksPlantedInTheDataFolderAreNeverFollowed) {
    const fs::path source = Source("Line.hmi");
    const fs::path own = folder.path() / "own";
    fs::create_directories(own);
    fs::create_directories(Data());
    fs::create_directory_symlink(own, Root());
    fs::path project;
    std::string reason;
    EXPECT_FALSE(CreateRuntimeSnapshot(source, hmi::platform::OwnerOfFile(source), Data(), project, reason));
    EXPECT_EQ(reason, "本地运行快照目录是链接，未创建运行快照。");
    fs::remove(Root());
    fs::create_directory_symlink(own, Data() / "runtime-history");
    EXPECT_EQ(Refusal(source), "本地运行历史目录无效或为链接，未创建运行快照：" + fs::canonical(Data()).string() +
                                   "/runtime-history是链接");
    EXPECT_TRUE(fs::is_empty(own));
}

// Each folder on the way to a snapshot's histories that cannot be held refuses the snapshot with
// its path and why; a folder of the user's own that others may write is closed, not refused.
TEST_F(RuntimeSnapshots, HistoryFoldersItCannotHoldAreRefusedWithTheirReason) {
    // The project's history folder is named after its file and the digest of its path.
    const auto own_of = [](const fs::path& source) {
        const std::string path = source.string();
        return source.filename().string() + "-" + Sha256Hex(std::vector<char>(path.begin(), path.end())).substr(0, 16);
    };
    const fs::path source = Source("Line.hmi");
    // A file name that a folder name with the digest added no longer fits.
    const fs::path long_source = Source(std::string(240, 'L') + ".hmi");
    fs::create_directories(Data());
    const fs::path all = fs::canonical(Data()) / "runtime-history";
    const fs::path history = all / own_of(source);
    const fs::path elsewhere = folder.path() / "elsewhere";
    fs::create_directories(elsewhere);
    const auto link_at = [&](const fs::path& place) {
        fs::create_directories(place.parent_path());
        fs::create_directory_symlink(elsewhere, place);
    };
    const auto file_at = [&](const fs::path& place) {
        fs::create_directories(place.parent_path());
        std::ofstream(place) << "file";
    };
    const auto theirs_at = [&](const fs::path& place) {
        fs::create_directories(place);
        ASSERT_EQ(::chown(place.c_str(), 4242, 4242), 0);
    };
    struct Case {
        const char* what;
        fs::path source;
        std::function<void()> prepare;
        // The folder refused and why; no folder when the snapshot is made.
        fs::path refused;
        std::string problem;
        bool needs_root = false;
    };
    const std::vector<Case> cases{
        {"nothing there yet", source, [] {}, {}, ""},
        {"the histories' folder a link", source, [&] { link_at(all); }, all, "是链接"},
        {"the histories' folder a file", source, [&] { file_at(all); }, all, "不是文件夹"},
        {"the histories' folder another's", source, [&] { theirs_at(all); }, all, "不是当前用户的文件夹", true},
        {"the project's folder a link", source, [&] { link_at(history); }, history, "是链接"},
        {"the project's folder a file", source, [&] { file_at(history); }, history, "不是文件夹"},
        {"the project's folder another's", source, [&] { theirs_at(history); }, history, "不是当前用户的文件夹", true},
        {"the project's folder cannot be made", long_source, [] {}, all / own_of(long_source), "无法创建"},
        {"a history folder a link", source, [&] { link_at(history / "trend_history"); }, history / "trend_history",
         "是链接"},
        {"a history folder a file", source, [&] { file_at(history / "action_history"); }, history / "action_history",
         "不是文件夹"},
        {"a history folder another's", source, [&] { theirs_at(history / "alarm_history"); }, history / "alarm_history",
         "不是当前用户的文件夹", true},
        {"a history folder of ours open to all",
         source,
         [&] {
             fs::create_directories(history / "alarm_history");
             fs::permissions(history / "alarm_history", fs::perms::all);
         },
         {},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needs_root && ::geteuid() != 0) continue;
        fs::remove_all(Root());
        fs::remove_all(all);
        c.prepare();
        if (c.refused.empty()) {
            const fs::path project = Snapshot(c.source);
            for (const char* name : {"alarm_history", "action_history", "trend_history", "plant_link"}) {
                EXPECT_EQ(fs::read_symlink(project.parent_path() / name), history / name);
                EXPECT_EQ(fs::status(history / name).permissions(), static_cast<fs::perms>(0755)) << name;
            }
            continue;
        }
        EXPECT_EQ(Refusal(c.source), "本地运行历史目录无效或为链接，未创建运行快照：" + c.refused.string() + c.problem);
        EXPECT_TRUE(fs::is_empty(elsewhere));
    }
}

// A histories' folder of the user's own that a group the user is not in may write cannot be closed
// without losing the group's setgid bit: the snapshot is refused with that reason, its mode kept.
TEST(RuntimeSnapshotsHistoryFolder, OneOfAnotherGroupIsRefusedToAnUnprivilegedUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run a test as another user";
    TempFolder root("launcher-snapshots");
    const fs::path all = root.path() / "data" / "runtime-history";
    fs::create_directories(all);
    ASSERT_EQ(::chown(all.parent_path().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(all.c_str(), kNobody, 4242), 0);
    ASSERT_EQ(::chmod(all.c_str(), 02775), 0);
    RunAsNobody(root.path(), "RuntimeSnapshotsAsNobody.DISABLED_HistoryFolderOfAnotherGroup");
    struct stat info {};
    ASSERT_EQ(::stat(all.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 02775u);
}

TEST(RuntimeSnapshotsAsNobody, DISABLED_HistoryFolderOfAnotherGroup) {
    ASSERT_NE(NobodyFolder(), nullptr);
    const fs::path root = NobodyFolder();
    const fs::path source = root / "src" / "Line.hmi";
    fs::create_directories(source.parent_path());
    WriteProjectNamingPictures(source, {});
    fs::path project;
    std::string reason;
    EXPECT_FALSE(CreateRuntimeSnapshot(source, hmi::platform::OwnerOfFile(source), root / "data", project, reason));
    EXPECT_EQ(reason,
              "本地运行历史目录无效或为链接，未创建运行快照：" +
                  (fs::canonical(root / "data") / "runtime-history").string() +
                  "可被编号为 4242 的组写入，而当前用户不在该组内：收回组写权限会清除其setgid位，故未改动。"
                  "请将当前用户加入编号为 4242 的组后重新登录，或在不再与该组共享时执行 chmod g-w 收回组写权限");
}

// What the snapshot cannot hold is refused with its reason and leaves no snapshot folder.
TEST_F(RuntimeSnapshots, PicturesItCannotHoldAreRefusedWithTheirReason) {
    const std::string untrusted = "工程图片须为当前用户或工程所有者的普通文件，不经链接，所在目录仅其可改：";
    // Which place failed and what to do: the engineer (root) owns the project and runs the check.
    const std::string kOfAStranger = " 属于用户 #4242，只能属于 root：请由工程所有者将其放回自己的目录）";
    const fs::path src = folder.path() / "src";
    struct Case {
        const char* what;
        std::vector<std::string> references;
        std::function<void()> prepare;
        std::string reason;
        bool needs_root = false;
    };
    const std::vector<Case> cases{
        {"a parent step",
         {"../outside.png"},
         [] {},
         "图片资源不能跨工程目录引用；请保存工程以打包资源：../outside.png"},
        {"a parent step inside",
         {"img/../a.png"},
         [&] { Picture("a.png"); },
         "图片资源不能跨工程目录引用；请保存工程以打包资源：img/../a.png"},
        {"a Windows parent step", {"..\\a.png"}, [] {}, "图片资源不能跨工程目录引用；请保存工程以打包资源：..\\a.png"},
        {"a missing picture",
         {"img/none.png"},
         [&] { fs::create_directories(src / "img"); },
         "工程图片资源不存在或不可读：img/none.png"},
        {"a missing folder", {"none/a.png"}, [] {}, "工程图片资源不存在或不可读：none/a.png"},
        {"a picture that is a link",
         {"img/link.png"},
         [&] {
             Picture("img/real.png");
             fs::create_symlink("real.png", src / "img" / "link.png");
         },
         untrusted + "img/link.png"},
        {"a picture that is a folder",
         {"img/sub"},
         [&] { fs::create_directories(src / "img" / "sub"); },
         untrusted + "img/sub"},
        {"a picture that is a pipe",
         {"img/pipe.png"},
         [&] {
             fs::create_directories(src / "img");
             ASSERT_EQ(::mkfifo((src / "img" / "pipe.png").c_str(), 0600), 0);
         },
         untrusted + "img/pipe.png"},
        {"a folder that is a link",
         {"img/a.png"},
         [&] {
             Picture("real/a.png");
             fs::create_directory_symlink("real", src / "img");
         },
         untrusted + "img/a.png"},
        {"a folder that is a file", {"a.png/b.png"}, [&] { Picture("a.png"); }, untrusted + "a.png/b.png"},
        {"a folder of another user",
         {"img/a.png"},
         [&] { ASSERT_EQ(::chown(Picture("img/a.png").parent_path().c_str(), 4242, 4242), 0); },
         untrusted + "img/a.png（" + (src / "img").string() + kOfAStranger,
         true},
        {"a picture of another user",
         {"img/a.png"},
         [&] { ASSERT_EQ(::chown(Picture("img/a.png").c_str(), 4242, 4242), 0); },
         untrusted + "img/a.png（" + (src / "img/a.png").string() + kOfAStranger,
         true},
    };
    for (const Case& refused : cases) {
        SCOPED_TRACE(refused.what);
        if (refused.needs_root && ::geteuid() != 0) continue;
        fs::remove_all(src);
        const fs::path source = Source("Line.hmi", refused.references);
        refused.prepare();
        EXPECT_EQ(Refusal(source), refused.reason);
    }
}

// Each distinct picture counts once; the 257th is refused before it is copied.
TEST_F(RuntimeSnapshots, PictureCountIsBoundAndRepeatsCountOnce) {
    std::vector<std::string> references;
    for (int i = 0; i < 256; ++i) {
        references.push_back("Line.assets/" + std::to_string(i) + ".png");
        Picture(references.back());
    }
    references.push_back("Line.assets/0.png");
    references.push_back("Line.assets\\1.png");
    const fs::path copy = Snapshot(Source("Line.hmi", references));
    EXPECT_EQ(std::distance(fs::directory_iterator(copy.parent_path() / "Line.assets"), fs::directory_iterator()), 256);
    fs::remove_all(Root());
    references.push_back("Line.assets/256.png");
    Picture(references.back());
    EXPECT_EQ(Refusal(Source("Line.hmi", references)), "工程资源数量或大小超过运行快照上限。");
}

// While snapshots are made, a picture is exchanged again and again for a link to a private file:
// no snapshot holds the private bytes, and one refused says why.
TEST_F(RuntimeSnapshots, PictureExchangedForALinkIsNeverCopiedThrough) {
    const fs::path source = Source("Line.hmi", {"Line.assets/x.png"});
    const fs::path assets = folder.path() / "src" / "Line.assets";
    fs::create_directory(assets);
    std::ofstream(assets / "x.png") << "picture";
    std::ofstream(folder.path() / "secret.key") << "private";
    fs::permissions(folder.path() / "secret.key", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(folder.path() / "secret.key", folder.path() / "link");
    std::atomic<bool> done{false};
    std::thread exchanger([&] {
        while (!done)
            ::renameat2(AT_FDCWD, (folder.path() / "link").c_str(), AT_FDCWD, (assets / "x.png").c_str(),
                        RENAME_EXCHANGE);
    });
    std::vector<fs::path> made;
    for (int run = 0; run < 100; ++run) {
        fs::path project;
        std::string reason;
        if (CreateRuntimeSnapshot(source, hmi::platform::OwnerOfFile(source), Data(), project, reason))
            made.push_back(project.parent_path() / "Line.assets" / "x.png");
        else
            EXPECT_EQ(reason,
                      "工程图片须为当前用户或工程所有者的普通文件，不经链接，所在目录仅其可改：Line.assets/x.png");
    }
    done = true;
    exchanger.join();
    for (const fs::path& copy : made) {
        std::ifstream read(copy);
        std::string content;
        read >> content;
        EXPECT_EQ(content, "picture") << copy;
    }
}

// The check and the runtime get the snapshot by its path: it is made only in a data folder no
// other user can change the way to or move the snapshots in. A data folder of the user's own, or a
// folder of the user's on the way to it, that the group may write (umask 002, a shared setgid
// folder) is closed to them, not refused. The folders the snapshots and their histories go to are
// the user's own. Run as root beside a second user, and as an unprivileged user beside a second
// user and beside root, whose folders are the system's: those are trusted, and where the user
// cannot write the snapshot is refused as it cannot be made.
enum class Who { kMe, kOther };
enum class Result { kMade, kDataFolderOpen, kCannotMake, kSnapshotsFolderTheirs, kHistoryInvalid };

struct DataFolderCase {
    const char* what;
    unsigned parent_mode;
    Who parent_owner;
    unsigned data_mode;
    Who data_owner;
    // A folder of the other's in the data folder, when not empty.
    const char* inside;
    Result beside_a_user;
    Result beside_the_system;
    unsigned parent_mode_after;
    unsigned mode_after;
};

const DataFolderCase kDataFolderCases[] = {
    {"ours", 0755, Who::kMe, 0755, Who::kMe, "", Result::kMade, Result::kMade, 0755, 0755},
    {"ours, umask 002", 0755, Who::kMe, 0775, Who::kMe, "", Result::kMade, Result::kMade, 0755, 0755},
    {"ours, a setgid group folder", 0755, Who::kMe, 02775, Who::kMe, "", Result::kMade, Result::kMade, 0755, 02755},
    {"ours, sticky and open to all", 0755, Who::kMe, 01777, Who::kMe, "", Result::kMade, Result::kMade, 0755, 01777},
    {"in a folder of ours left open by umask 002", 0775, Who::kMe, 0775, Who::kMe, "", Result::kMade, Result::kMade,
     0755, 0755},
    {"in a folder of ours open to all", 0777, Who::kMe, 0755, Who::kMe, "", Result::kMade, Result::kMade, 0755, 0755},
    {"in another's folder open to the group", 0775, Who::kOther, 0755, Who::kMe, "", Result::kDataFolderOpen,
     Result::kDataFolderOpen, 0775, 0755},
    {"in another's folder", 0755, Who::kOther, 0755, Who::kMe, "", Result::kDataFolderOpen, Result::kMade, 0755, 0755},
    {"another's", 0755, Who::kMe, 0755, Who::kOther, "", Result::kDataFolderOpen, Result::kCannotMake, 0755, 0755},
    {"another's, open to all", 0755, Who::kMe, 0777, Who::kOther, "", Result::kDataFolderOpen, Result::kDataFolderOpen,
     0755, 0777},
    {"another's, sticky", 0755, Who::kMe, 01777, Who::kOther, "", Result::kDataFolderOpen, Result::kMade, 0755, 01777},
    {"ours, the snapshots' folder another's", 0755, Who::kMe, 0755, Who::kMe, "runtime-snapshots",
     Result::kSnapshotsFolderTheirs, Result::kSnapshotsFolderTheirs, 0755, 0755},
    {"ours, the histories' folder another's", 0755, Who::kMe, 0755, Who::kMe, "runtime-history",
     Result::kHistoryInvalid, Result::kHistoryInvalid, 0755, 0755},
};

struct Users {
    uid_t me;
    uid_t other;
};

uid_t OwnerOf(Who who, Users users) { return who == Who::kMe ? users.me : users.other; }

// The owner's group, so that a user keeps the setgid bit of a folder of theirs.
gid_t GroupOf(Who who, Users users) {
    const uid_t owner = OwnerOf(who, users);
    return owner == ::geteuid() ? ::getegid() : static_cast<gid_t>(owner);
}

// Whether this process can give the case's folders their owners.
bool CanPlant(const DataFolderCase& c) {
    return ::geteuid() == 0 || (c.parent_owner == Who::kMe && c.data_owner == Who::kMe && c.inside[0] == '\0');
}

fs::path DataFolderOf(const fs::path& root, std::size_t index) {
    return root / ("case-" + std::to_string(index)) / "parent" / "data";
}

void PlantDataFolders(const fs::path& root, Users users) {
    for (std::size_t i = 0; i < std::size(kDataFolderCases); ++i) {
        const DataFolderCase& c = kDataFolderCases[i];
        if (!CanPlant(c)) continue;
        const fs::path data = DataFolderOf(root, i);
        const fs::path parent = data.parent_path();
        fs::create_directories(data);
        if (c.inside[0] != '\0') {
            fs::create_directory(data / c.inside);
            ASSERT_EQ(::chown((data / c.inside).c_str(), users.other, users.other), 0);
        }
        ASSERT_EQ(::chown(parent.parent_path().c_str(), users.me, GroupOf(Who::kMe, users)), 0);
        ASSERT_EQ(::chown(parent.c_str(), OwnerOf(c.parent_owner, users), GroupOf(c.parent_owner, users)), 0);
        ASSERT_EQ(::chmod(parent.c_str(), c.parent_mode), 0);
        ASSERT_EQ(::chown(data.c_str(), OwnerOf(c.data_owner, users), GroupOf(c.data_owner, users)), 0);
        ASSERT_EQ(::chmod(data.c_str(), c.data_mode), 0);
    }
}

void CheckDataFolders(const fs::path& root, Users users) {
    const fs::path source = root / "src" / "Line.hmi";
    fs::create_directories(source.parent_path());
    WriteProjectNamingPictures(source, {});
    for (std::size_t i = 0; i < std::size(kDataFolderCases); ++i) {
        const DataFolderCase& c = kDataFolderCases[i];
        if (!CanPlant(c)) continue;
        SCOPED_TRACE(std::string(c.what) + (users.other == 0 ? ", beside the system" : ", beside a user"));
        const fs::path data = DataFolderOf(root, i);
        const std::map<std::string, std::string> before = ObjectsBelow(data);
        const Result expected = users.other == 0 ? c.beside_the_system : c.beside_a_user;
        fs::path project;
        std::string reason;
        const bool made = CreateRuntimeSnapshot(source, hmi::platform::OwnerOfFile(source), data, project, reason);
        EXPECT_EQ(made, expected == Result::kMade) << reason;
        if (made) {
            EXPECT_EQ(project.parent_path().parent_path(), data / "runtime-snapshots");
        }
        if (expected == Result::kDataFolderOpen) {
            EXPECT_EQ(reason, "本地数据目录他人可写或可被他人替换，未创建运行快照：" + data.string());
        }
        if (expected == Result::kCannotMake) {
            EXPECT_EQ(reason, "无法创建本地运行快照目录。");
        }
        if (expected == Result::kSnapshotsFolderTheirs) {
            EXPECT_EQ(reason, "本地运行快照目录不是当前用户的文件夹，未创建运行快照。");
        }
        if (expected == Result::kHistoryInvalid) {
            EXPECT_EQ(reason, "本地运行历史目录无效或为链接，未创建运行快照：" + (data / "runtime-history").string() +
                                  "不是当前用户的文件夹");
        }
        // A refusal leaves the data folder as it was: no folder made on the way stays.
        if (!made) {
            EXPECT_EQ(ObjectsBelow(data), before);
        }
        struct stat info {};
        ASSERT_EQ(::stat(data.parent_path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.parent_mode_after);
        ASSERT_EQ(::stat(data.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.mode_after);
    }
}

TEST_F(RuntimeSnapshots, DataFolderIsOneNoOtherUserCanChange) {
    const Users users{::geteuid(), 4242};
    PlantDataFolders(folder.path(), users);
    CheckDataFolders(folder.path(), users);
}

TEST_F(RuntimeSnapshots, DataFolderIsOneNoOtherUserCanChangeForAnUnprivilegedUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run a test as another user";
    PlantDataFolders(folder.path() / "beside-a-user", {kNobody, 4242});
    PlantDataFolders(folder.path() / "beside-the-system", {kNobody, 0});
    for (const char* side : {"beside-a-user", "beside-the-system"})
        ASSERT_EQ(::chown((folder.path() / side).c_str(), kNobody, kNobody), 0);
    RunAsNobody(folder.path(), "RuntimeSnapshotsAsNobody.DISABLED_DataFolders");
}

TEST(RuntimeSnapshotsAsNobody, DISABLED_DataFolders) {
    ASSERT_NE(NobodyFolder(), nullptr);
    CheckDataFolders(fs::path(NobodyFolder()) / "beside-a-user", {kNobody, 4242});
    CheckDataFolders(fs::path(NobodyFolder()) / "beside-the-system", {kNobody, 0});
}

// A user with umask 002 starts production: the folders made on the way to the data folder are the
// user's alone, so the data folder they lead to is taken.
TEST_F(RuntimeSnapshots, FoldersMadeOnTheWayAreTheUsersAloneWhateverTheUmask) {
    const fs::path data = folder.path() / "home" / "share" / "data";
    const mode_t umask_before = ::umask(002);
    fs::path project;
    std::string reason;
    const bool made = CreateRuntimeSnapshot(Source("Line.hmi"), hmi::platform::OwnerOfFile(Source("Line.hmi")), data,
                                            project, reason);
    ::umask(umask_before);
    EXPECT_TRUE(made) << reason;
    for (const fs::path& made_folder : {folder.path() / "home", data.parent_path(), data}) {
        struct stat info {};
        ASSERT_EQ(::stat(made_folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0755u) << made_folder;
    }
}

// The path handed on is the data folder's own, not the link it was named by.
TEST_F(RuntimeSnapshots, SnapshotPathLeadsToTheDataFolderItself) {
    fs::create_directories(Data());
    fs::create_directory_symlink(Data(), folder.path() / "data-link");
    fs::path project;
    std::string reason;
    ASSERT_TRUE(CreateRuntimeSnapshot(Source("Line.hmi"), hmi::platform::OwnerOfFile(Source("Line.hmi")),
                                      folder.path() / "data-link", project, reason))
        << reason;
    EXPECT_EQ(project.parent_path().parent_path(), fs::canonical(Root()));
}

TEST_F(RuntimeSnapshots, PictureSizeLimitsAreInclusive) {
    const auto sized = [&](const std::string& relative, std::uintmax_t bytes) {
        fs::resize_file(Picture(relative, ""), bytes);
        return relative;
    };
    std::vector<std::string> references{sized("Line.assets/big.bin", kMaxSnapshotAssetBytes)};
    EXPECT_FALSE(Snapshot(Source("Line.hmi", references)).empty());
    fs::remove_all(Root());
    sized("Line.assets/big.bin", kMaxSnapshotAssetBytes + 1);
    EXPECT_EQ(Refusal(Source("Line.hmi", references)), "工程资源数量或大小超过运行快照上限。");
    sized("Line.assets/big.bin", kMaxSnapshotAssetBytes);
    for (int i = 0; i < 7; ++i)
        references.push_back(sized("img/more" + std::to_string(i) + ".bin", kMaxSnapshotAssetBytes));
    EXPECT_FALSE(Snapshot(Source("Line.hmi", references)).empty());
    fs::remove_all(Root());
    references.push_back(sized("img/one-more.bin", 1));
    EXPECT_EQ(Refusal(Source("Line.hmi", references)), "工程资源数量或大小超过运行快照上限。");
}

TEST_F(RuntimeSnapshots, HistoryOfASourceOutlivesEveryPrunedSnapshot) {
    const fs::path line1 = Source("line1.hmi");
    const fs::path first = Snapshot(line1);
    std::ofstream(first.parent_path() / "alarm_history" / "project.hmi.sqlite") << "alarms";
    for (int i = 0; i < 13; ++i) {
        PruneRuntimeSnapshots(Data());
        Snapshot(Source("other" + std::to_string(i) + ".hmi"));
    }
    PruneRuntimeSnapshots(Data());
    EXPECT_FALSE(fs::exists(first.parent_path()));
    const fs::path later = Snapshot(line1);
    std::ifstream kept(later.parent_path() / "alarm_history" / "project.hmi.sqlite");
    std::string content;
    kept >> content;
    EXPECT_EQ(content, "alarms");
    EXPECT_TRUE(fs::exists(later.parent_path() / "action_history"));
    EXPECT_TRUE(fs::exists(later.parent_path() / "trend_history"));
    const fs::path other = Snapshot(Source("line2.hmi"));
    EXPECT_FALSE(fs::exists(other.parent_path() / "alarm_history" / "project.hmi.sqlite"));
}

TEST_F(RuntimeSnapshots, PruningKeepsTheTwelveNewestAndTheOneARuntimeHolds) {
    fs::create_directories(Root());
    const auto now = fs::file_time_type::clock::now();
    for (int i = 0; i < 14; ++i) {
        const fs::path snapshot = Root() / ("snapshot-" + std::to_string(i));
        fs::create_directory(snapshot);
        std::ofstream{SnapshotInUseFile(snapshot)};
        fs::last_write_time(snapshot, now - std::chrono::hours(100 - i));
    }
    std::ofstream(Root() / "snapshot-file");
    fs::create_directory(Root() / "Snapshot-1");
    fs::create_directory(folder.path() / "target");
    fs::create_directory_symlink(folder.path() / "target", Root() / "snapshot-link");
    fs::last_write_time(Root() / "Snapshot-1", now - std::chrono::hours(500));

    const int held = ::open(SnapshotInUseFile(Root() / "snapshot-0").c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    PruneRuntimeSnapshots(Data());
    ::close(held);

    EXPECT_TRUE(fs::exists(Root() / "snapshot-0"));
    EXPECT_FALSE(fs::exists(Root() / "snapshot-1"));
    for (int i = 2; i < 14; ++i) EXPECT_TRUE(fs::exists(Root() / ("snapshot-" + std::to_string(i))));
    EXPECT_TRUE(fs::exists(Root() / "snapshot-file"));
    EXPECT_TRUE(fs::exists(Root() / "Snapshot-1"));
    EXPECT_TRUE(fs::exists(folder.path() / "target"));

    PruneRuntimeSnapshots(Data());
    EXPECT_FALSE(fs::exists(Root() / "snapshot-0"));
    PruneRuntimeSnapshots(folder.path() / "missing");
}

// Thirteen snapshots of `me` and twelve of `other` below `root`, the other's dated in the future:
// left from when the folder was open to them.
void PlantSnapshotsOfTwoUsers(const fs::path& root, uid_t me, uid_t other) {
    fs::create_directories(root);
    ASSERT_EQ(::chown(root.c_str(), me, me), 0);
    ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
    const auto now = fs::file_time_type::clock::now();
    const auto plant = [&](const std::string& name, uid_t owner, std::chrono::hours age) {
        const fs::path snapshot = root / name;
        fs::create_directories(snapshot / "img");
        std::ofstream(snapshot / "img" / "a.png") << "png";
        for (const fs::path& made : {snapshot / "img" / "a.png", snapshot / "img", snapshot})
            ASSERT_EQ(::lchown(made.c_str(), owner, owner), 0);
        fs::last_write_time(snapshot, now - age);
    };
    for (int i = 0; i < 13; ++i) plant("snapshot-" + std::to_string(i), me, std::chrono::hours(100 - i));
    for (int i = 0; i < 12; ++i) plant("snapshot-other-" + std::to_string(i), other, std::chrono::hours(-1 - i));
}

// Only the oldest of the user's own is gone; every one of the other user's stays whole.
void CheckPrunedOwnSnapshotsOnly(const fs::path& root) {
    EXPECT_FALSE(fs::exists(root / "snapshot-0"));
    for (int i = 1; i < 13; ++i) EXPECT_TRUE(fs::exists(root / ("snapshot-" + std::to_string(i)))) << i;
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(fs::exists(root / ("snapshot-other-" + std::to_string(i)) / "img" / "a.png")) << i;
}

TEST_F(RuntimeSnapshots, PruningCountsAndRemovesOnlyTheUsersOwnSnapshots) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
    PlantSnapshotsOfTwoUsers(Root(), ::geteuid(), 4242);
    PruneRuntimeSnapshots(Data());
    CheckPrunedOwnSnapshotsOnly(Root());
}

TEST_F(RuntimeSnapshots, PruningCountsAndRemovesOnlyTheUsersOwnSnapshotsForAnUnprivilegedUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run a test as another user";
    PlantSnapshotsOfTwoUsers(Root(), kNobody, 4242);
    ASSERT_EQ(::chown(Data().c_str(), kNobody, kNobody), 0);
    RunAsNobody(folder.path(), "RuntimeSnapshotsAsNobody.DISABLED_PruningOwnSnapshots");
}

TEST(RuntimeSnapshotsAsNobody, DISABLED_PruningOwnSnapshots) {
    ASSERT_NE(NobodyFolder(), nullptr);
    const fs::path data = fs::path(NobodyFolder()) / "data";
    PruneRuntimeSnapshots(data);
    CheckPrunedOwnSnapshotsOnly(data / "runtime-snapshots");
}

// A snapshot names its data folder, its copy and its pictures by paths no other user can change,
// never through /proc: without it the snapshot is made with its pictures all the same.
TEST_F(RuntimeSnapshots, SnapshotIsMadeWithoutProc) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can hide /proc";
    const fs::path source = Source("Line.hmi", {"Line.assets/a.png"});
    Picture("Line.assets/a.png", "picture");
    RunWithoutProc([&] {
        const fs::path copy = Snapshot(source);
        ASSERT_FALSE(copy.empty());
        EXPECT_EQ(FileText(copy), FileText(source));
        EXPECT_EQ(FileText(copy.parent_path() / "Line.assets" / "a.png"), "picture");
    });
}

// Pruning looks at and removes the snapshots below the held folder: without /proc the oldest go
// all the same, a link among them is never followed.
TEST_F(RuntimeSnapshots, PruningWorksWithoutProc) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can hide /proc";
    fs::create_directories(Root());
    const auto now = fs::file_time_type::clock::now();
    for (int i = 0; i < 13; ++i) {
        const fs::path snapshot = Root() / ("snapshot-" + std::to_string(i));
        fs::create_directories(snapshot / "img");
        std::ofstream(snapshot / "img" / "a.png") << "png";
        fs::create_directory_symlink(folder.path() / "kept", snapshot / "alarm_history");
        fs::last_write_time(snapshot, now - std::chrono::hours(100 - i));
    }
    fs::create_directory(folder.path() / "kept");
    std::ofstream(folder.path() / "kept" / "history.sqlite") << "history";
    RunWithoutProc([&] { PruneRuntimeSnapshots(Data()); });
    EXPECT_FALSE(fs::exists(fs::symlink_status(Root() / "snapshot-0")));
    for (int i = 1; i < 13; ++i) EXPECT_TRUE(fs::exists(Root() / ("snapshot-" + std::to_string(i))));
    EXPECT_EQ(FileText(folder.path() / "kept" / "history.sqlite"), "history");
}

}  // namespace
