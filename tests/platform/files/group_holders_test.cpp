// Who holds a group is asked of the account database once per group, not once per folder on every
// picture's way: with tens of thousands of accounts a walk per folder made a check take seconds.
// A change to the database is seen at the next read.
#include <dlfcn.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/held_folder.h"
#include "platform/owners_file_read.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

// Every walk of the account database by this program passes here and is counted.
std::atomic<int> account_entries_read{0};

extern "C" struct passwd* getpwent() {
    using Next = struct passwd* (*)();
    static const Next next = reinterpret_cast<Next>(::dlsym(RTLD_NEXT, "getpwent"));
    ++account_entries_read;
    return next();
}

namespace {

const std::string kGroup = "rididod-t-holders";

bool RunQuiet(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

class TestGroup {
public:
    TestGroup() {
        RunQuiet("groupdel " + kGroup);
        made_ = RunQuiet("groupadd -U root " + kGroup);
    }
    ~TestGroup() { RunQuiet("groupdel " + kGroup); }
    TestGroup(const TestGroup&) = delete;
    TestGroup& operator=(const TestGroup&) = delete;
    bool made() const { return made_; }

private:
    bool made_ = false;
};

TEST(GroupHolders, AskedOncePerGroupAndAgainWhenTheDatabaseChanges) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make a group";
    const TestGroup group;
    if (!group.made()) GTEST_SKIP() << "groupadd could not make the test's group";
    const TempFolder folder("rididod-group-holders");
    // Twenty pictures, each under two folders the group may write: a group of root alone.
    const fs::path shared = folder.path() / "shared";
    fs::create_directories(shared / "inner");
    for (const fs::path& path : {shared, shared / "inner"}) {
        ASSERT_EQ(::chown(path.c_str(), 0, ::getgrnam(kGroup.c_str())->gr_gid), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0775), 0);
    }
    for (int i = 0; i < 20; ++i) std::ofstream(shared / "inner" / (std::to_string(i) + ".png")) << "png";
    const hmi::platform::HeldFolder start = hmi::platform::HeldFolder::Open(folder.path());
    const auto read_all = [&] {
        int taken = 0;
        for (int i = 0; i < 20; ++i)
            taken +=
                hmi::platform::ReadFileOfOwners(start, {"shared", "inner", std::to_string(i) + ".png"}, 0, 16).status ==
                hmi::platform::OwnersFileStatus::kRead;
        return taken;
    };

    account_entries_read = 0;
    EXPECT_EQ(read_all(), 20);
    const int one_walk = account_entries_read;
    EXPECT_GT(one_walk, 0) << "the database was walked through this program's getpwent";
    EXPECT_EQ(read_all(), 20);
    EXPECT_EQ(account_entries_read, one_walk) << "forty folders of one group, one walk of the database";

    // Another account joins the group: the database changed, the group now holds someone else.
    ASSERT_TRUE(RunQuiet("gpasswd -a daemon " + kGroup));
    EXPECT_EQ(read_all(), 0);
    EXPECT_EQ(hmi::platform::ReadFileOfOwners(start, {"shared", "inner", "0.png"}, 0, 16).because,
              hmi::platform::UntrustedBecause::kGroupWrites);
}

}  // namespace
