#include "platform/held_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "support/as_nobody.h"
#include "support/file_text.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace hmi::platform;

namespace {

unsigned ModeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Modes are set on what the tree holds itself: never on a link's target, never on a file that has
// a second name (it may be one outside, linked in).
TEST(HeldFolder, TreeModesReachNothingOutside) {
    ScratchFolder scratch;
    const fs::path outside = scratch / "outside.txt";
    WriteText(outside, "x");
    ::chmod(outside.c_str(), 0640);
    const fs::path tree = scratch / "tree";
    fs::create_directories(tree / "sub");
    WriteText(tree / "sub" / "own.txt", "y");
    fs::create_symlink(outside, tree / "link");
    fs::create_hard_link(outside, tree / "sub" / "second-name");
    const HeldFolder held = HeldFolder::Open(tree);
    ASSERT_TRUE(held.IsOpen());
    EXPECT_TRUE(held.SetTreeModes(0700, 0600));
    EXPECT_EQ(ModeOf(tree / "sub" / "own.txt"), 0600u);
    EXPECT_EQ(ModeOf(tree / "sub"), 0700u);
    EXPECT_EQ(ModeOf(outside), 0640u);
}

// A made file or folder goes only while its name still leads to it; one renamed aside in the held
// folder is found and removed by what it is.
TEST(HeldFolder, RemovesOnlyWhatItMade) {
    ScratchFolder scratch;
    const HeldFolder held = HeldFolder::Open(scratch.path());
    {
        MadeFile file;
        ASSERT_TRUE(file.Create(held, "made.tmp"));
        fs::rename(scratch / "made.tmp", scratch / "aside.tmp");
        WriteText(scratch / "made.tmp", "theirs");
    }
    EXPECT_EQ(ReadText(scratch / "made.tmp"), "theirs");
    EXPECT_TRUE(fs::exists(scratch / "aside.tmp"));
    {
        MadeFolder folder;
        ASSERT_TRUE(folder.Create(held, "staging", 0700));
        WriteText(folder.folder().PathOf("inside"), "z");
        fs::rename(scratch / "staging", scratch / "moved");
        fs::create_directory(scratch / "staging");
    }
    EXPECT_FALSE(fs::exists(scratch / "moved"));
    EXPECT_TRUE(fs::is_directory(scratch / "staging"));
    // A folder of the name that is not new and empty is not taken for the one made.
    WriteText(scratch / "staging" / "kept", "k");
    EXPECT_FALSE(held.CreateFolder("staging", 0700).IsOpen());
    EXPECT_TRUE(fs::exists(scratch / "staging" / "kept"));
}

// A group folder (setgid) hands its bit to every folder made in it: that is the kernel's rule, not
// a folder someone else put in the name.
TEST(HeldFolder, FolderMadeInAGroupFolderKeepsTheInheritedBit) {
    ScratchFolder scratch;
    const fs::path group = scratch / "group";
    fs::create_directory(group);
    ASSERT_EQ(::chmod(group.c_str(), 02775), 0);
    const HeldFolder held = HeldFolder::Open(group);
    {
        MadeFolder staging;
        ASSERT_TRUE(staging.Create(held, "staging", 0700)) << staging.error();
        EXPECT_EQ(ModeOf(group / "staging"), 02700u);
        EXPECT_TRUE(held.OpenOwnFolder("own", 0755).IsOpen());
        EXPECT_EQ(ModeOf(group / "own") & 07000, 02000u);
        // Modes given to a tree made there keep the bit, so what arrives stays the group's.
        ASSERT_TRUE(staging.folder().CreateFolder("below", 0700).IsOpen());
        EXPECT_TRUE(staging.folder().SetTreeModes(0750, 0640));
        EXPECT_EQ(ModeOf(group / "staging"), 02750u);
        EXPECT_EQ(ModeOf(group / "staging" / "below"), 02750u);
    }
    EXPECT_FALSE(fs::exists(group / "staging"));
}

// A mode change by a user outside a setgid folder's group would clear the bit that hands the
// group down. Such a folder of the user's own is changed only to close it to others' writes (its
// narrowing refused, a tree's folder closed all the same and its bit gone); narrowing what others
// may read, or opening it wider, leaves it as it is. In the user's own group the bit stays.
struct SetgidModeCase {
    const char* what;
    bool their_group;
    unsigned mode;
    bool tree;  // SetTreeModes(wanted, 0600), else RestrictPermissions(wanted)
    unsigned wanted;
    bool done;
    unsigned after;
};

const std::vector<SetgidModeCase>& SetgidModeCases() {
    static const std::vector<SetgidModeCase> cases{
        {"narrow reads", true, 02755, false, 0750, true, 02755},
        {"narrow writes", true, 02775, false, 0755, false, 02775},
        {"narrow reads and writes", true, 02775, false, 0750, false, 02775},
        {"nothing to narrow", true, 02755, false, 0755, true, 02755},
        {"narrow reads in own group", false, 02755, false, 0750, true, 02750},
        {"narrow writes in own group", false, 02775, false, 0755, true, 02755},
        {"tree narrows reads", true, 02755, true, 0700, true, 02755},
        {"tree widens", true, 02700, true, 0755, true, 02700},
        {"tree unchanged", true, 02755, true, 0755, true, 02755},
        {"tree closes writes", true, 02775, true, 0755, true, 0755},
        {"tree opens to its owner", true, 02600, true, 0700, true, 0700},
        {"tree in own group", false, 02755, true, 0700, true, 02700},
    };
    return cases;
}

void RunSetgidModeCases(const fs::path& root) {
    const HeldFolder held = HeldFolder::Open(root);
    for (std::size_t i = 0; i < SetgidModeCases().size(); ++i) {
        const SetgidModeCase& c = SetgidModeCases()[i];
        SCOPED_TRACE(c.what);
        const HeldFolder folder = held.OpenFolder(std::to_string(i));
        ASSERT_TRUE(folder.IsOpen());
        EXPECT_EQ(c.tree ? folder.SetTreeModes(c.wanted, 0600) : folder.RestrictPermissions(c.wanted), c.done);
        if (!c.done) {
            EXPECT_EQ(errno, ENOTSUP);
        }
        EXPECT_EQ(ModeOf(root / std::to_string(i)), c.after);
    }
}

TEST(HeldFolder, SetgidBitIsClearedOnlyToCloseAFolderToOthersWrites) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run a test as another user";
    ScratchFolder scratch;
    for (std::size_t i = 0; i < SetgidModeCases().size(); ++i) {
        const SetgidModeCase& c = SetgidModeCases()[i];
        const fs::path folder = scratch / std::to_string(i);
        fs::create_directory(folder);
        ASSERT_EQ(::chown(folder.c_str(), kNobody, c.their_group ? 4242 : kNobody), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
    }
    RunAsNobody(scratch.path(), "HeldFolder.DISABLED_SetgidModesAsNobody");
}

TEST(HeldFolder, DISABLED_SetgidModesAsNobody) {
    ASSERT_NE(NobodyFolder(), nullptr);
    RunSetgidModeCases(NobodyFolder());
}

// A side folder is held only when it is this user's, closed to others, or made new; one that
// cannot be held says why.
TEST(HeldFolder, OwnFolderIsOursAndClosedToOthersOrMadeNew) {
    ScratchFolder scratch;
    const HeldFolder held = HeldFolder::Open(scratch.path());
    fs::create_directory(scratch / "ours");
    ::chmod((scratch / "ours").c_str(), 0755);
    // Ours but open to the group (an older folder made under umask 002, or copied in).
    fs::create_directory(scratch / "open");
    ::chmod((scratch / "open").c_str(), 02777);
    fs::create_directory(scratch / "target");
    fs::create_directory_symlink(scratch / "target", scratch / "link");
    WriteText(scratch / "file", "x");
    fs::create_directory(scratch / "theirs");
    ::chmod((scratch / "theirs").c_str(), 0777);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown((scratch / "theirs").c_str(), 4242, 4242), 0);
    }
    struct Case {
        const char* name;
        int existing_error;
        int own_error;
        unsigned mode_after;
    };
    const Case cases[] = {
        {"missing", ENOENT, 0, 0755},     {"ours", 0, 0, 0755}, {"open", 0, 0, 02755}, {"link", ELOOP, ELOOP, 0777},
        {"file", ENOTDIR, ENOTDIR, 0644},
    };
    const mode_t umask_before = ::umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HeldFolder existing = held.OpenExistingOwnFolder(c.name);
        EXPECT_EQ(existing.IsOpen(), c.existing_error == 0);
        EXPECT_EQ(existing.error(), c.existing_error);
        const HeldFolder own = held.OpenOwnFolder(c.name, 0777);
        EXPECT_EQ(own.IsOpen(), c.own_error == 0);
        EXPECT_EQ(own.error(), c.own_error);
        EXPECT_EQ(ModeOf(scratch / c.name), c.mode_after);
    }
    ::umask(umask_before);
    EXPECT_EQ(ModeOf(scratch / "target"), 0755u);
    if (root) {
        EXPECT_EQ(held.OpenExistingOwnFolder("theirs").error(), EPERM);
        EXPECT_EQ(held.OpenOwnFolder("theirs", 0755).error(), EPERM);
        EXPECT_EQ(ModeOf(scratch / "theirs"), 0777u);
    }
}

// A step that fails removes the folders it made on its way, newest first, and leaves those it
// found, even empty; a step that succeeds keeps them all. A refused folder is noted as nothing.
TEST(HeldFolder, FoldersMadeOnTheWayGoAgainUnlessKept) {
    ScratchFolder scratch;
    const HeldFolder held = HeldFolder::Open(scratch.path());
    fs::create_directory(scratch / "found");
    fs::create_directory_symlink(scratch / "found", scratch / "link");
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "kept" : "failed");
        {
            FoldersMadeOnTheWay on_the_way;
            const HeldFolder found = on_the_way.OpenOwnFolder(held, "found", 0755);
            ASSERT_TRUE(found.IsOpen());
            const HeldFolder made = on_the_way.OpenOwnFolder(found, "made", 0755);
            ASSERT_TRUE(made.IsOpen());
            ASSERT_TRUE(on_the_way.OpenOwnFolder(made, "below", 0755).IsOpen());
            EXPECT_EQ(on_the_way.OpenOwnFolder(held, "link", 0755).error(), ELOOP);
            if (kept) on_the_way.Keep();
        }
        EXPECT_TRUE(fs::is_directory(scratch / "found"));
        EXPECT_TRUE(fs::is_symlink(scratch / "link"));
        EXPECT_EQ(fs::is_directory(scratch / "found" / "made" / "below"), kept);
        EXPECT_EQ(fs::exists(scratch / "found" / "made"), kept);
    }
}

// A copy reads what it opened without following a link, checked on its descriptor, within its
// bound, and is never more open than its source.
TEST(HeldFolder, CopyTakesOnlyARegularFileWithinItsBound) {
    ScratchFolder scratch;
    const HeldFolder held = HeldFolder::Open(scratch.path());
    WriteText(scratch / "secret", "private bytes");
    ::chmod((scratch / "secret").c_str(), 0600);
    fs::create_symlink(scratch / "secret", scratch / "link");
    ASSERT_EQ(::mkfifo((scratch / "fifo").c_str(), 0644), 0);
    fs::create_directory(scratch / "folder");
    const struct {
        const char* name;
        std::uintmax_t bound;
        int error;
    } refused[] = {{"link", 100, ELOOP}, {"fifo", 100, EINVAL}, {"folder", 100, EINVAL}, {"secret", 12, EFBIG}};
    for (const auto& c : refused) {
        MadeFile copy;
        ASSERT_TRUE(copy.Create(held, std::string("copy-of-") + c.name, 0644));
        EXPECT_FALSE(copy.CopyFrom(held, c.name, c.bound)) << c.name;
        EXPECT_EQ(copy.error(), c.error) << c.name;
    }
    MadeFile copy;
    ASSERT_TRUE(copy.Create(held, "copy", 0644));
    ASSERT_TRUE(copy.CopyFrom(held, "secret", 13));
    EXPECT_EQ(copy.copied(), 13u);
    copy.Keep();
    EXPECT_EQ(ReadText(scratch / "copy"), "private bytes");
    EXPECT_EQ(ModeOf(scratch / "copy"), 0600u);
}

// A folder chosen for reports and exports is held only when no other user can change where its
// path leads: in a folder another user may write it could be moved and a link put in its place.
TEST(HeldFolder, ChosenFolderWhosePathAnotherUserCanChangeIsRefused) {
    ScratchFolder scratch;
    for (const char* folder : {"own/reports", "open/reports", "sticky/reports"})
        fs::create_directories(scratch / folder);
    ::chmod((scratch / "open").c_str(), 0777);
    ::chmod((scratch / "sticky").c_str(), 01777);
    fs::create_directory_symlink(scratch / "own" / "reports", scratch / "own" / "link");
    for (const char* held : {"own/reports", "sticky/reports", "own/link"})
        EXPECT_TRUE(HeldFolder::OpenChosen(scratch / held).IsOpen()) << held;
    EXPECT_EQ(HeldFolder::OpenChosen(scratch / "own" / "link").identity(),
              HeldFolder::Open(scratch / "own" / "reports").identity());
    const HeldFolder refused = HeldFolder::OpenChosen(scratch / "open" / "reports");
    EXPECT_FALSE(refused.IsOpen());
    EXPECT_EQ(refused.error(), EPERM);
    if (::geteuid() == 0) {
        // In a sticky folder, a folder of a second user is theirs to move.
        ASSERT_EQ(::chown((scratch / "sticky" / "reports").c_str(), 4242, 4242), 0);
        EXPECT_FALSE(HeldFolder::OpenChosen(scratch / "sticky" / "reports").IsOpen());
    }
}

// A name is looked at in the held folder itself, a link never followed: every kind says what it
// is, and a look that fails says why.
TEST(HeldFolder, StatusOfTellsWhatANameIs) {
    ScratchFolder scratch;
    const fs::path folder = scratch / "held";
    fs::create_directories(folder / "sub");
    WriteText(folder / "sub" / "inner", "in");
    WriteText(folder / "file", "bytes");
    const timespec written[2] = {{0, UTIME_OMIT}, {1234567890, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder / "file").c_str(), written, AT_SYMLINK_NOFOLLOW), 0);
    fs::create_symlink(folder / "file", folder / "link-to-file");
    fs::create_directory_symlink(folder / "sub", folder / "link-to-folder");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    WriteText(folder / "theirs", "x");
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown((folder / "theirs").c_str(), 4242, 4242), 0);
    }
    struct Case {
        const char* name;
        EntryKind kind;
        int error;
        bool ours;
    };
    const Case cases[] = {
        {"missing", EntryKind::kMissing, ENOENT, false},
        {"", EntryKind::kMissing, ENOENT, false},
        {"file", EntryKind::kFile, 0, true},
        {"sub", EntryKind::kFolder, 0, true},
        {"link-to-file", EntryKind::kLink, 0, true},
        {"link-to-folder", EntryKind::kLink, 0, true},
        {"fifo", EntryKind::kOther, 0, true},
        {"theirs", EntryKind::kFile, 0, !root},
        {"sub/inner", EntryKind::kFile, 0, true},
        {"missing/inner", EntryKind::kMissing, ENOENT, false},
        {"file/inner", EntryKind::kMissing, ENOTDIR, false},
        {"..", EntryKind::kFolder, 0, true},
    };
    const HeldFolder held = HeldFolder::Open(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EntryStatus status = held.StatusOf(c.name);
        EXPECT_EQ(status.kind, c.kind);
        EXPECT_EQ(status.error, c.error);
        EXPECT_EQ(status.ours, c.ours);
        EXPECT_EQ(held.IdentityOf(c.name).has_value(), c.kind != EntryKind::kMissing);
    }
    const EntryStatus file = held.StatusOf("file");
    EXPECT_EQ(file.size, 5u);
    EXPECT_EQ(file.modified_ns, 1234567890123456789);
    EXPECT_EQ(held.StatusOf("sub").identity, HeldFolder::Open(folder / "sub").identity());
    EXPECT_NE(held.StatusOf("link-to-folder").identity, HeldFolder::Open(folder / "sub").identity());
    EXPECT_EQ(held.StatusOf("..").identity, HeldFolder::Open(scratch.path()).identity());
}

}  // namespace
