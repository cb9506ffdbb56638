#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "history/history_database.h"
#include "history/history_database_path.h"
#include "history_test_support.h"
#include "support/folder_tree.h"
#include "support/without_proc.h"

namespace {

namespace fs = std::filesystem;

const hmi::HistoryDatabaseSettings kSettings{1000,      false, "", "CREATE TABLE IF NOT EXISTS t(x);",
                                             "history", "",    "", ""};

std::string OpenDatabase(const fs::path& project) {
    hmi::HistoryConnection connection(kSettings);
    try {
        connection.Open(hmi::HistoryDatabasePath(project, "trend_history"));
        return "";
    } catch (const std::exception& refusal) {
        return refusal.what();
    }
}

unsigned ModeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// A new database is no more open than the project it tells about, and always written by its owner;
// beside no project of the user it takes the umask's bits.
TEST(HistoryDatabaseFiles, NewDatabaseTakesTheProjectsMode) {
    HistoryScratch scratch;
    const mode_t umask_before = ::umask(002);
    struct Case {
        const char* project;
        int mode;  // -1: no project file
        unsigned database;
    };
    for (const Case& c :
         {Case{"private.hmi", 0600, 0600u}, Case{"group.hmi", 0640, 0640u}, Case{"shared.hmi", 0664, 0664u},
          Case{"read-only.hmi", 0444, 0644u}, Case{"owner-read.hmi", 0400, 0600u}, Case{"unsaved.hmi", -1, 0644u}}) {
        SCOPED_TRACE(c.project);
        if (c.mode >= 0) {
            std::ofstream(scratch / c.project) << "{}";
            ASSERT_EQ(::chmod((scratch / c.project).c_str(), static_cast<mode_t>(c.mode)), 0);
        }
        EXPECT_EQ(OpenDatabase(scratch / c.project), "");
        EXPECT_EQ(ModeOf(hmi::HistoryDatabasePath(scratch / c.project, "trend_history")), c.database);
    }
    ::umask(umask_before);
}

// Opening another user's project to look at it makes no history folder of ours beside it: the
// folder its owner would make later would otherwise be ours, and the owner's history refused.
TEST(HistoryDatabaseFiles, AProjectOfAnotherUserGetsNoHistoryFolderOfOurs) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a project file to a second user";
    HistoryScratch scratch;
    const fs::path theirs = scratch / "theirs.hmi";
    std::ofstream(theirs) << "{}";
    ASSERT_EQ(::chown(theirs.c_str(), 4242, 4242), 0);
    EXPECT_EQ(OpenDatabase(theirs),
              "工程文件属于其他用户，trend_history 只由其所有者在工程旁建立，本次未记录；请另存为自己的工程再运行");
    EXPECT_FALSE(fs::exists(scratch / "trend_history"));

    // Our own project beside it still makes its folder.
    std::ofstream(scratch / "ours.hmi") << "{}";
    EXPECT_EQ(OpenDatabase(scratch / "ours.hmi"), "");
    EXPECT_TRUE(fs::exists(hmi::HistoryDatabasePath(scratch / "ours.hmi", "trend_history")));
}

// What another user left under the database's journal names while the folder was open to the
// group is refused, as is a link or anything but a regular file there: SQLite would otherwise read
// it back into the database or write through it.
TEST(HistoryDatabaseFiles, JournalsThatAreNoFilesOfOursAreRefused) {
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> plant;
        std::string reason;
        std::string kept;  // what reading the journal name gives, before and after
        bool needs_root;
    };
    const Case cases[] = {
        {"a link to a file of ours",
         [](const fs::path& at) {
             std::ofstream(at.parent_path() / "ours") << "OUR-BYTES";
             fs::create_symlink("ours", at);
         },
         "历史数据库文件是链接或不是常规文件，未打开", "OUR-BYTES", false},
        {"a FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
         "历史数据库文件是链接或不是常规文件，未打开", "", false},
        {"a file of another user",
         [](const fs::path& at) {
             std::ofstream(at) << "THEIR-BYTES";
             ASSERT_EQ(::chown(at.c_str(), 4242, 4242), 0);
         },
         "历史数据库文件不是当前用户的文件，未打开", "THEIR-BYTES", true},
    };
    for (const Case& c : cases) {
        if (c.needs_root && !root) continue;
        for (const char* suffix : {"-journal", "-wal", "-shm"}) {
            SCOPED_TRACE(std::string(c.what) + suffix);
            HistoryScratch scratch;
            fs::create_directory(scratch / "trend_history");
            ASSERT_EQ(::chmod((scratch / "trend_history").c_str(), 0775), 0);
            const fs::path journal = scratch / "trend_history" / (std::string("p.hmi.sqlite") + suffix);
            c.plant(journal);
            const fs::file_status planted = fs::symlink_status(journal);
            EXPECT_EQ(OpenDatabase(scratch / "p.hmi"), c.reason);
            EXPECT_FALSE(fs::exists(scratch / "trend_history" / "p.hmi.sqlite"));
            EXPECT_EQ(fs::symlink_status(journal).type(), planted.type());
            if (!c.kept.empty()) {
                EXPECT_EQ(ReadText(journal), c.kept);
            }
            EXPECT_EQ(ModeOf(scratch / "trend_history"), 0755u);
        }
    }
}

// A history folder linked from the user's own project folder is followed only to a folder only its
// owner changes; the refusal says what is wrong with the folder it leads to.
TEST(HistoryDatabaseFiles, ALinkedHistoryFolderIsRefusedForWhatItLeadsTo) {
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* what;
        uid_t owner;  // of the folder linked to; only root can give it to another
        unsigned mode;
        std::string reason;
    };
    const Case cases[] = {
        {"the user's own, closed to others", ::geteuid(), 0700, ""},
        {"the user's own, world-writable", ::geteuid(), 0777, "历史数据库目录可被其他用户写入，未打开"},
        {"the user's own, group-writable", ::geteuid(), 0770, "历史数据库目录可被其他用户写入，未打开"},
        {"another user's", 4242, 0755, "历史数据库目录不是当前用户的文件夹，未打开"},
    };
    for (const Case& c : cases) {
        if (c.owner != ::geteuid() && !root) continue;
        SCOPED_TRACE(c.what);
        HistoryScratch scratch;
        ASSERT_EQ(::chmod(scratch.path().c_str(), 0700), 0);
        const fs::path target = scratch / "elsewhere";
        fs::create_directory(target);
        ASSERT_EQ(::chown(target.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
        fs::create_directory_symlink(target, scratch / "trend_history");
        EXPECT_EQ(OpenDatabase(scratch / "p.hmi"), c.reason);
        EXPECT_EQ(fs::exists(target / "p.hmi.sqlite"), c.reason.empty());
        EXPECT_EQ(ModeOf(target), c.mode);
    }
}

// Without /proc SQLite cannot be handed a path to the held folder: the database is refused, with
// that reason wherever the folder itself could be held, and with the folder's own fault where it
// could not. Nothing is left behind that was not there.
TEST(HistoryDatabaseFiles, WithoutProcEachFolderStateIsRefusedWithItsReason) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can hide /proc and give a folder to a second user";
    const std::string no_proc = "系统未提供/proc，历史数据库无法经已核对的目录打开，未打开";
    struct Case {
        const char* what;
        const char* project;
        unsigned project_folder_mode;
        std::function<void(const fs::path&)> plant;
        std::string reason;
    };
    const auto folder = [](uid_t owner, unsigned mode) {
        return [owner, mode](const fs::path& at) {
            fs::create_directory(at);
            ASSERT_EQ(::chown(at.c_str(), owner, owner), 0);
            ASSERT_EQ(::chmod(at.c_str(), mode), 0);
        };
    };
    const auto link = [](const fs::path& at) {
        fs::create_directory(at.parent_path() / "elsewhere");
        fs::create_directory_symlink("elsewhere", at);
    };
    const Case cases[] = {
        {"missing", "p.hmi", 0755, [](const fs::path&) {}, no_proc},
        {"missing with the project's folders", "line/a/p.hmi", 0755, [](const fs::path&) {}, no_proc},
        {"ours", "p.hmi", 0755, folder(0, 0755), no_proc},
        {"ours, left open by umask 002", "p.hmi", 0775, folder(0, 0775), no_proc},
        {"a link the user put in a folder of theirs alone", "p.hmi", 0755, link, no_proc},
        {"a link in a folder the group may write", "p.hmi", 0775, link, "历史数据库目录是链接，未打开"},
        {"another's", "p.hmi", 0775, folder(4242, 0777), "历史数据库目录不是当前用户的文件夹，未打开"},
        {"a file", "p.hmi", 0755, [](const fs::path& at) { std::ofstream(at) << "x"; },
         "历史数据库目录不是文件夹，未打开"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HistoryScratch scratch;
        ASSERT_EQ(::chmod(scratch.path().c_str(), c.project_folder_mode), 0);
        c.plant(scratch / "trend_history");
        const std::set<std::string> before = TreeOf(scratch.path());
        RunWithoutProc([&] {
            EXPECT_EQ(OpenDatabase(scratch / c.project), c.reason);
            EXPECT_EQ(TreeOf(scratch.path()), before);
        });
    }
}

}  // namespace
