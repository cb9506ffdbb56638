/*
 * Checks where the program keeps its data: in its own folder if that is writable, belongs to the
 * user and is not under /usr, else in the user's XDG or home folder, and in the program folder
 * again if none of these work. Each test builds a small folder tree and compares the resolved path
 * and what was created on disk. Folder modes do not stop root, so tests about missing rights fork
 * a child that becomes "nobody"; they need root to do so and are skipped otherwise. Environment
 * variables belong to the whole process, so tests that set them here also unset them.
 */
#include "model/settings/data_root.h"

#include "settings_scratch.h"

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <functional>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Runs body in a child process that has dropped to the user "nobody" (root ignores folder
// modes), with the given environment values, and returns the text the body produced.
std::string RunAsNobody(const char* xdg_data_home, const std::function<std::string()>& body,
                        const char* home = "/nonexistent") {
    // Looked up before the fork, since a failure recorded in the child would never reach this
    // process's test results.
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) {
        ADD_FAILURE() << "no user nobody";
        return {};
    }
    // The child works on its own copy of memory, so the pipe is the only way its text gets back.
    // For the same reason, changes that body makes to captured variables are lost.
    int channel[2];
    if (pipe(channel) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        // The group has to change first: once setuid has given up root, the process may no longer
        // switch its group.
        if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) {
            // _exit skips the exit handlers and the stdio buffers inherited from the test process,
            // which would otherwise run or be flushed twice. Status 2 means the user could not be
            // changed, 3 that the text was not sent whole.
            _exit(2);
        }
        if (xdg_data_home != nullptr) {
            setenv("XDG_DATA_HOME", xdg_data_home, 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
        setenv("HOME", home, 1);
        const std::string text = body();
        const bool sent = write(channel[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        _exit(sent ? 0 : 3);
    }
    // The parent's write end must go before reading starts. The pipe reports its end only when no
    // writer is left, so the loop below would wait forever with this one open.
    close(channel[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(channel[0]);
    int status = 0;
    // Waiting comes after reading on purpose: a child with more text than the pipe can hold blocks
    // until someone reads, and waiting first would lock both.
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return text;
}

}  // namespace

TEST(ResolveDataRoot, WritableProgramFolderIsPortable) {
    SettingsScratch scratch;
    const fs::path program = scratch.path() / "program";
    const fs::path local = scratch.path() / "local";
    fs::create_directories(program);
    fs::create_directories(local);
    // A usable user folder is on offer as well, so picking the program folder is a real preference
    // and not the only way out.
    setenv("XDG_DATA_HOME", local.c_str(), 1);
    EXPECT_EQ(ResolveDataRoot(program), program);
    EXPECT_TRUE(fs::is_directory(program / "config"));
    EXPECT_TRUE(fs::is_empty(program / "config")) << "the probe file must not outlive the probe";
    EXPECT_TRUE(fs::is_empty(local));
    unsetenv("XDG_DATA_HOME");
}

TEST(ResolveDataRoot, ReadOnlyProgramFolderUsesTheUserFolder) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "dropping to the user nobody needs root";
    }
    SettingsScratch scratch;
    const fs::path program = scratch.path() / "program";  // root's, not writable for nobody
    const fs::path local = scratch.path() / "local";
    fs::create_directories(program);
    fs::create_directories(local);
    fs::permissions(local, fs::perms::all);

    const std::string root = RunAsNobody(local.c_str(), [&] { return ResolveDataRoot(program).string(); });
    EXPECT_EQ(root, (local / "Vozura" / "Rididod").string());
    // The child created these folders on the real file system, so unlike its variables they can be
    // checked from here.
    EXPECT_TRUE(fs::is_directory(local / "Vozura" / "Rididod" / "config"));
    EXPECT_TRUE(fs::is_empty(local / "Vozura" / "Rididod" / "config"));
    EXPECT_FALSE(fs::exists(program / "config"));
}

TEST(ResolveDataRoot, ProgramFolderOfAnotherUserIsNotPortableEvenWhenWritable) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "dropping to the user nobody needs root";
    }
    SettingsScratch scratch;
    const fs::path program = scratch.path() / "program";  // root's, yet anyone may write it
    const fs::path local = scratch.path() / "local";
    fs::create_directories(program);
    fs::create_directories(local);
    // Everyone may write here, so ownership is the only reason left to turn the folder down.
    fs::permissions(program, fs::perms::all);
    fs::permissions(local, fs::perms::all);

    const std::string root = RunAsNobody(local.c_str(), [&] { return ResolveDataRoot(program).string(); });
    EXPECT_EQ(root, (local / "Vozura" / "Rididod").string());
    EXPECT_FALSE(fs::exists(program / "config")) << "nothing is made in a folder that is not the user's";
}

// Root owns /usr/lib/rididod as it owns a folder it built in: only the place tells them apart.
TEST(ResolveDataRoot, AFolderUnderUsrIsNeverPortable) {
    // The place is judged by whole path components from the root: "/usrlocal" merely begins with
    // the same letters, and a "usr" further down or in a relative path does not count.
    const struct {
        const char* folder;
        bool installed;
    } cases[] = {
        {"/usr/lib/rididod", true},          {"/usr/local/lib/rididod", true}, {"/usr", true},
        {"/usrlocal/rididod", false},        {"/opt/rididod/usr", false},      {"/work/rididod/build/bin", false},
        {"relative/usr/lib/rididod", false}, {"usr/lib/rididod", false}};
    for (const auto& c : cases) EXPECT_EQ(IsInstalledProgramFolder(c.folder), c.installed) << c.folder;

    // Root's own, writable folder under /usr still sends root's data to its XDG folder.
    const fs::path system_folder = "/usr/local";
    // The rest runs only as root and only if there is no config folder yet, so the removal below
    // can delete nothing but what this test caused.
    if (geteuid() != 0 || !fs::is_directory(system_folder) || fs::exists(system_folder / "config")) return;
    SettingsScratch scratch;
    setenv("XDG_DATA_HOME", scratch.path().c_str(), 1);
    const fs::path root = ResolveDataRoot(system_folder);
    unsetenv("XDG_DATA_HOME");
    // Remembered before the clean-up, because afterwards the folder is gone either way.
    const bool made_config = fs::exists(system_folder / "config");
    if (made_config) fs::remove_all(system_folder / "config");
    EXPECT_EQ(root, scratch.path() / "Vozura" / "Rididod");
    EXPECT_FALSE(made_config) << "config/ was made under /usr";
}

TEST(ResolveDataRoot, WithoutXdgDataHomeTheHomeFolderServes) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "dropping to the user nobody needs root";
    }
    SettingsScratch scratch;
    const fs::path program = scratch.path() / "program";
    const fs::path home = scratch.path() / "home";
    fs::create_directories(program);
    fs::create_directories(home);
    fs::permissions(home, fs::perms::all);

    // The null unsets XDG_DATA_HOME in the child, which leaves the writable home folder as the
    // next choice.
    const std::string root = RunAsNobody(
        nullptr, [&] { return ResolveDataRoot(program).string(); }, home.c_str());
    EXPECT_EQ(root, (home / ".local" / "share" / "Vozura" / "Rididod").string());
}

TEST(ResolveDataRoot, NoWritableFolderFallsBackToTheProgramFolder) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "dropping to the user nobody needs root";
    }
    SettingsScratch scratch;
    const fs::path program = scratch.path() / "program";
    const fs::path local = scratch.path() / "local";  // root's as well
    fs::create_directories(program);
    fs::create_directories(local);

    // Three ways to have no usable XDG folder: locked, unset and relative. HOME is the helper's
    // /nonexistent each time, so that way out is closed too. The cast gives all list elements the
    // same type, which the range-for needs to deduce it.
    for (const char* xdg : {local.c_str(), static_cast<const char*>(nullptr), "relative/folder"}) {
        const std::string root = RunAsNobody(xdg, [&] { return ResolveDataRoot(program).string(); });
        // The program folder is not writable for this user either, so a caller cannot take the
        // returned path as a promise that writing will work.
        EXPECT_EQ(root, program.string()) << (xdg ? xdg : "unset");
    }
    EXPECT_TRUE(fs::is_empty(local));
    EXPECT_FALSE(fs::exists("relative"));
}

TEST(IsDirectoryWritable, FailsWithoutThrowingWhereNothingCanBeCreated) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "dropping to the user nobody needs root";
    }
    SettingsScratch scratch;
    // "config" is a plain file.
    std::ofstream(scratch.path() / "config") << "";
    // The probe needs a folder named config, and the plain file is in its way. The result is false
    // even for root, whom no folder mode would stop.
    EXPECT_FALSE(IsDirectoryWritable(scratch.path()));
    // A missing folder is created with its parents.
    EXPECT_TRUE(IsDirectoryWritable(scratch.path() / "a" / "b"));
    EXPECT_TRUE(fs::is_directory(scratch.path() / "a" / "b" / "config"));
    EXPECT_EQ(RunAsNobody(nullptr, [&] { return IsDirectoryWritable(scratch.path()) ? "yes" : "no"; }), "no");
}
