/*
 * Works on real folders to pin the rules for the per-user runtime folder: which path is chosen,
 * that it ends up open to its owner only, what is refused, and when the fallback under /tmp is
 * taken. A result carries a folder or an error text, and the refusal tests match a fragment of
 * that text. The umask and XDG_RUNTIME_DIR belong to the whole process, so the tests that change
 * them put them back before an ASSERT can leave the function.
 */
#include "platform/runtime_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "support/temp_folder.h"

namespace {

using hmi::platform::EnsureRuntimeFolder;
using hmi::platform::EnsureRuntimeFolderOrFallback;
using hmi::platform::EnsureUserRuntimeFolder;
using hmi::platform::FallbackRuntimeFolderPath;
using hmi::platform::RuntimeFolderPath;

// Uses lstat so that a symbolic link is not followed. The mask 07777 keeps the set-id and sticky
// bits, so a match with 0700 also shows that those are clear.
mode_t ModeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

// An absolute value gets the program's folder appended. Unset, empty or relative values lead to
// /tmp, with the user id in the name so that users do not share one folder.
TEST(RuntimeFolder, PathRule) {
    EXPECT_EQ(RuntimeFolderPath("/run/user/1000", 1000), "/run/user/1000/rididod");
    EXPECT_EQ(RuntimeFolderPath(nullptr, 1000), "/tmp/rididod-1000");
    EXPECT_EQ(RuntimeFolderPath("", 0), "/tmp/rididod-0");
    EXPECT_EQ(RuntimeFolderPath("run/user", 7), "/tmp/rididod-7");  // a relative value is not used
}

TEST(RuntimeFolder, CreatedOwnerOnlyWhateverTheUmask) {
    TempFolder temp;
    // A umask of 0777 strips all permission bits at creation (0700 & ~0777 = 0), so 0700 can only
    // come from setting the mode afterwards.
    for (const mode_t mask : {mode_t{022}, mode_t{0777}}) {
        SCOPED_TRACE(mask);
        // to_string writes decimal, so the folders are runtime-18 and runtime-511, a fresh one for
        // each mask.
        const auto folder = temp.path() / ("runtime-" + std::to_string(mask));
        const mode_t previous = ::umask(mask);
        const auto result = EnsureRuntimeFolder(folder);
        ::umask(previous);
        ASSERT_TRUE(result.ok()) << result.error;
        EXPECT_EQ(result.folder, folder);
        EXPECT_EQ(ModeOf(folder), 0700u);
        EXPECT_TRUE(EnsureRuntimeFolder(folder).ok());  // an existing folder of ours is fine
    }
}

TEST(RuntimeFolder, OurFolderOpenToOthersIsNarrowed) {
    TempFolder temp;
    const auto folder = temp.path() / "runtime";
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    // The mode given to mkdir is cut by the umask, for example 0777 to 0755 under 022; chmod sets
    // it exactly.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    ASSERT_TRUE(EnsureRuntimeFolder(folder).ok());
    EXPECT_EQ(ModeOf(folder), 0700u);
}

TEST(RuntimeFolder, RefusesWhatIsNotOurRealFolder) {
    TempFolder temp;
    const auto real = temp.path() / "real";
    ASSERT_EQ(::mkdir(real.c_str(), 0700), 0);
    const auto link = temp.path() / "link";
    // The target is a folder of ours with mode 0700, so the refusal can only be due to the link.
    std::filesystem::create_directory_symlink(real, link);
    const auto file = temp.path() / "file";
    std::ofstream(file) << "x";

    const auto linked = EnsureRuntimeFolder(link);
    EXPECT_FALSE(linked.ok());
    EXPECT_NE(linked.error.find("symbolic link"), std::string::npos) << linked.error;

    const auto plain_file = EnsureRuntimeFolder(file);
    EXPECT_FALSE(plain_file.ok());
    EXPECT_NE(plain_file.error.find("not a folder"), std::string::npos) << plain_file.error;

    // Just the last folder of the path is made; a missing parent is an error.
    const auto no_parent = EnsureRuntimeFolder(temp.path() / "missing" / "runtime");
    EXPECT_FALSE(no_parent.ok());
    EXPECT_NE(no_parent.error.find("cannot be created"), std::string::npos) << no_parent.error;
}

TEST(RuntimeFolder, UnusableRuntimeDirectoryFallsBackToTheTmpFolder) {
    TempFolder temp;
    const std::string missing = (temp.path() / "gone").string();
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied, because the pointer from getenv may no longer be valid after setenv.
    const std::string previous = saved != nullptr ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", missing.c_str(), 1);
    const auto result = EnsureUserRuntimeFolder();
    if (saved != nullptr) {
        ::setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
    } else {
        ::unsetenv("XDG_RUNTIME_DIR");
    }
    ASSERT_TRUE(result.ok()) << result.error;
    // The parent "gone" does not exist, so the preferred folder cannot be made. The fallback is
    // the user's real folder in /tmp and stays there after the test.
    EXPECT_EQ(result.folder, FallbackRuntimeFolderPath(::geteuid()));
    EXPECT_EQ(ModeOf(result.folder), 0700u);
}

TEST(RuntimeFolder, FallbackUsedOnlyWhenThePreferredFolderFails) {
    TempFolder temp;
    const auto preferred = temp.path() / "preferred";
    const auto fallback = temp.path() / "fallback";
    const auto file = temp.path() / "file";
    std::ofstream(file) << "x";

    const auto usable = EnsureRuntimeFolderOrFallback(preferred, fallback);
    ASSERT_TRUE(usable.ok()) << usable.error;
    EXPECT_EQ(usable.folder, preferred);
    // The fallback must not be created as a side effect when the preferred folder works.
    EXPECT_FALSE(std::filesystem::exists(fallback));

    const auto fell_back = EnsureRuntimeFolderOrFallback(file, fallback);
    ASSERT_TRUE(fell_back.ok()) << fell_back.error;
    EXPECT_EQ(fell_back.folder, fallback);

    // Both choices fail for different reasons, and the error has to name both.
    const auto neither = EnsureRuntimeFolderOrFallback(file, temp.path() / "missing" / "x");
    EXPECT_FALSE(neither.ok());
    EXPECT_NE(neither.error.find("not a folder"), std::string::npos) << neither.error;
    EXPECT_NE(neither.error.find("cannot be created"), std::string::npos) << neither.error;
}

TEST(RuntimeFolder, RefusesAnotherUsersFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    TempFolder temp;
    const auto folder = temp.path() / "planted";
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);  // nobody
    // As root, narrowing the mode would succeed, so the refusal has to come from comparing the
    // owner.
    const auto result = EnsureRuntimeFolder(folder);
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.error.find("another user"), std::string::npos) << result.error;
    EXPECT_EQ(ModeOf(folder), 0777u);  // left as it was
}

}  // namespace
