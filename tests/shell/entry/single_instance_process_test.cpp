/*
 * Starts child processes against real locks and sockets to check who becomes the first instance
 * and what a later start passes on. ClaimInstance takes the lock for its mode and program folder,
 * or contacts the holder when the lock is taken. The holder has to call Poll with a HandoverInbox
 * for the hand-over to complete, which is why the tests poll while they wait for a child. Children
 * return their claim outcome as the exit code, and a request can be taken from the inbox once.
 */
#include "shell/entry/single_instance.h"

#include <gtest/gtest.h>
#include <spawn.h>

#include "child_process.h"
#include "support/temp_folder.h"
#include "support/test_programs.h"

namespace {

using namespace std::chrono_literals;
using hmi::platform::InstanceLock;

StartupOptions Options(std::initializer_list<const char*> arguments) {
    std::vector<const char*> argv{"Rididod"};
    argv.insert(argv.end(), arguments);
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// A second start in a child process; its exit code is the claim's outcome.
pid_t StartSecondProcess(const std::filesystem::path& runtime_folder, const std::filesystem::path& working_folder,
                         std::initializer_list<const char*> arguments) {
    // Parsed before the fork, so the child has only the folder change and the claim left to do.
    const auto options = Options(arguments);
    return ForkChild([&] {
        // 120 reports that the folder could not be entered; it is not a claim outcome.
        if (::chdir(working_folder.c_str()) != 0) return 120;
        return static_cast<int>(ClaimInstance(options, runtime_folder).outcome);
    });
}

TEST(SingleInstance, SecondStartHandsItsProjectToTheFirst) {
    TempFolder temp;
    // This object has to stay alive for the whole test: it holds the listener that the child
    // reaches.
    auto first = ClaimInstance(Options({}), temp.path());
    ASSERT_EQ(first.outcome, InstanceOutcome::kFirstInstance) << first.detail;
    ASSERT_TRUE(first.listener && first.listener->ok()) << first.detail;
    HandoverInbox inbox(false, {});

    const auto working = temp.path() / "work";
    std::filesystem::create_directory(working);
    // The relative path with non-ASCII letters checks two things at once: resolving against the
    // working folder and passing the bytes unchanged.
    const pid_t second = StartSecondProcess(temp.path(), working, {"--new", "--project", "line/灌装.hmi"});
    // Without polling here the child would wait for an answer until its time limit and report a
    // failed hand-over.
    const auto outcome = WaitForChild(second, 5s, [&] { first.listener->Poll(inbox); });

    ASSERT_EQ(outcome, static_cast<int>(InstanceOutcome::kHandedOver));
    auto request = inbox.TakePendingRequest();
    ASSERT_TRUE(request);
    EXPECT_TRUE(request->editor);
    EXPECT_FALSE(request->locked);
    EXPECT_FALSE(request->auto_start);
    // Resolved against the sender's folder, not the receiver's.
    EXPECT_EQ(request->path, working / "line/灌装.hmi");
    EXPECT_TRUE(inbox.TakeBringToFrontRequest());
    // Taking the request clears it, so one second start raises the window once.
    EXPECT_FALSE(inbox.TakeBringToFrontRequest());
}

TEST(SingleInstance, RuntimeSendsItsModeLetterToTheRuntimeInstance) {
    TempFolder temp;
    auto editor = ClaimInstance(Options({}), temp.path());
    auto runtime = ClaimInstance(Options({"--runtime"}), temp.path());
    ASSERT_EQ(editor.outcome, InstanceOutcome::kFirstInstance);
    ASSERT_EQ(runtime.outcome, InstanceOutcome::kFirstInstance);  // modes run side by side
    HandoverInbox editor_inbox(false, {});
    HandoverInbox runtime_inbox(false, {});

    // --runtime is not given: the child has to find the runtime instance from --locked-runtime
    // alone.
    const pid_t second =
        StartSecondProcess(temp.path(), temp.path(), {"--locked-runtime", "--auto-start", "--project", "/a.hmi"});
    // Both inboxes are polled, so a request that went to the editor would be received and noticed
    // below.
    const auto outcome = WaitForChild(second, 5s, [&] {
        editor.listener->Poll(editor_inbox);
        runtime.listener->Poll(runtime_inbox);
    });

    ASSERT_EQ(outcome, static_cast<int>(InstanceOutcome::kHandedOver));
    EXPECT_FALSE(editor_inbox.TakePendingRequest());
    auto request = runtime_inbox.TakePendingRequest();
    ASSERT_TRUE(request);
    EXPECT_FALSE(request->editor);
    EXPECT_TRUE(request->locked);
    EXPECT_TRUE(request->auto_start);
    EXPECT_EQ(request->path, "/a.hmi");
}

// A build from a clone and the installed package are two programs: each start meets only a running
// instance of its own program folder, in either mode.
TEST(SingleInstance, ProgramsOfOtherFoldersNeverHandOverToEachOther) {
    TempFolder temp;
    const std::filesystem::path installed = "/usr/lib/rididod";
    // Never created on disk: the folder serves here to tell one program from another.
    const std::filesystem::path clone = temp.path() / "clone" / "build" / "bin";
    for (const bool editor : {true, false}) {
        SCOPED_TRACE(editor ? "editor" : "runtime");
        const auto mode = editor ? Options({}) : Options({"--runtime"});
        // The last argument is the program folder that the claim belongs to; the one before it
        // limits how long a hand-over may take.
        auto first = ClaimInstance(mode, temp.path(), 300ms, installed);
        ASSERT_EQ(first.outcome, InstanceOutcome::kFirstInstance) << first.detail;
        HandoverInbox inbox(false, {});
        const auto second_mode =
            editor ? Options({"--project", "/a.hmi"}) : Options({"--runtime", "--project", "/a.hmi"});
        const pid_t other = ForkChild([&] {
            auto claim = ClaimInstance(second_mode, temp.path(), 300ms, clone);
            return static_cast<int>(claim.outcome);
        });
        // The first instance of the other program is already running in the same runtime folder,
        // yet this start becomes a first instance too.
        EXPECT_EQ(WaitForChild(other, 5s, [&] { first.listener->Poll(inbox); }),
                  static_cast<int>(InstanceOutcome::kFirstInstance));
        EXPECT_FALSE(inbox.TakePendingRequest()) << "the other program's project was taken";

        // The counterpart: same mode, same project, same runtime folder, but the same program
        // folder as well. The hand-over now happens, so the different folder alone prevented it
        // above.
        const pid_t same = ForkChild([&] {
            auto claim = ClaimInstance(second_mode, temp.path(), 300ms, installed);
            return static_cast<int>(claim.outcome);
        });
        EXPECT_EQ(WaitForChild(same, 5s, [&] { first.listener->Poll(inbox); }),
                  static_cast<int>(InstanceOutcome::kHandedOver));
        ASSERT_TRUE(inbox.TakePendingRequest());
    }
}

// A second start that names no project hands nothing over: the running window only comes forward.
TEST(SingleInstance, ASecondStartWithoutAProjectOnlyRaisesTheFirst) {
    TempFolder temp;
    auto first = ClaimInstance(Options({}), temp.path());
    ASSERT_EQ(first.outcome, InstanceOutcome::kFirstInstance) << first.detail;
    for (const auto arguments : {std::initializer_list<const char*>{}, {"--new"}, {"--project", ""}}) {
        // A new inbox for each command line, so nothing left from the previous round can satisfy
        // the checks.
        HandoverInbox inbox(false, {});
        const pid_t second = StartSecondProcess(temp.path(), temp.path(), arguments);
        // Still reported as handed over although no request arrives, so the second start ends
        // rather than opening a window.
        ASSERT_EQ(WaitForChild(second, 5s, [&] { first.listener->Poll(inbox); }),
                  static_cast<int>(InstanceOutcome::kHandedOver));
        EXPECT_FALSE(inbox.TakePendingRequest()) << "a hand-over with an empty path was sent";
        EXPECT_TRUE(inbox.TakeBringToFrontRequest());
    }
}

TEST(SingleInstance, HungFirstInstanceThenDeadOneDoNotBlockANewStart) {
    TempFolder temp;
    // Made before the fork so that parent and child share it.
    ReadySignal ready;
    const pid_t first = ForkChild([&] {
        const auto claim = ClaimInstance(Options({}), temp.path());
        if (claim.outcome != InstanceOutcome::kFirstInstance || !claim.listener->ok()) return 1;
        ready.Signal();
        // The lock is held and the socket is listening, so a new start can connect but gets no
        // answer; that is why it runs into the time limit.
        for (;;) ::pause();  // never polls: a hung window
    });
    ASSERT_TRUE(ready.Wait());

    const auto while_hung = ClaimInstance(Options({"--project", "/a.hmi"}), temp.path(), 300ms);
    EXPECT_EQ(while_hung.outcome, InstanceOutcome::kHandOverFailed);
    // A failed hand-over still counts as a second instance, because the lock shows that another
    // one is running.
    EXPECT_TRUE(while_hung.IsSecondInstance());
    EXPECT_NE(while_hung.detail.find("time limit"), std::string::npos) << while_hung.detail;

    ::kill(first, SIGKILL);
    ::waitpid(first, nullptr, 0);

    // SIGKILL leaves the first instance no chance to clean up. The kernel releases its lock, but
    // its socket file remains, and the new first instance has to replace it. The waitpid above
    // makes sure that the old process is gone before the claim.
    auto after_death = ClaimInstance(Options({}), temp.path());
    ASSERT_EQ(after_death.outcome, InstanceOutcome::kFirstInstance) << after_death.detail;
    ASSERT_TRUE(after_death.listener->ok()) << after_death.listener->error();  // the dead one's socket replaced
    HandoverInbox inbox(false, {});
    // A hand-over after the takeover shows that the replaced socket can really be reached.
    const pid_t second = StartSecondProcess(temp.path(), temp.path(), {"--project", "/b.hmi"});
    EXPECT_EQ(WaitForChild(second, 5s, [&] { after_death.listener->Poll(inbox); }),
              static_cast<int>(InstanceOutcome::kHandedOver));
    auto request = inbox.TakePendingRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->path, "/b.hmi");
}

TEST(SingleInstance, FirstInstanceWithoutWindowYetGetsNothing) {
    TempFolder temp;
    ReadySignal ready;
    const pid_t starting = ForkChild([&] {
        // Takes only the lock and opens no listener, the state of a program between those two
        // steps. The true selects the editor's lock file, which the claim below also uses.
        const auto lock = InstanceLock::Acquire(InstanceLockFile(temp.path(), true));
        if (lock.state() != InstanceLock::State::kAcquired) return 1;
        ready.Signal();
        for (;;) ::pause();
    });
    ASSERT_TRUE(ready.Wait());
    const auto claim = ClaimInstance(Options({"--project", "/a.hmi"}), temp.path());
    EXPECT_EQ(claim.outcome, InstanceOutcome::kNoWindowFound);
    EXPECT_TRUE(claim.IsSecondInstance());
    ::kill(starting, SIGKILL);
    ::waitpid(starting, nullptr, 0);
}

TEST(SingleInstance, StartedProgramsDoNotKeepTheLock) {
    TempFolder temp;
    const auto lock_file = InstanceLockFile(temp.path(), true);
    pid_t sleeper = 0;
    {
        // The inner block ends the lock's life while the sleeper is still running. Had the sleeper
        // inherited the lock's descriptor, the lock would outlast the block and the last Acquire
        // would fail.
        const auto lock = InstanceLock::Acquire(lock_file);
        ASSERT_EQ(lock.state(), InstanceLock::State::kAcquired);
        // posix_spawn takes non-const char pointers, so the texts are writable arrays rather than
        // literals.
        char sleep_program[] = "/bin/sleep";
        char seconds[] = "30";
        char* arguments[] = {sleep_program, seconds, nullptr};
        // Has to outlive environment, which holds plain pointers into these strings.
        const std::vector<std::string> environment_text = MarkedEnvironment();
        std::vector<char*> environment = SpawnArguments(environment_text);
        ASSERT_EQ(::posix_spawn(&sleeper, sleep_program, nullptr, nullptr, arguments, environment.data()), 0);
        // A second attempt is refused even within the same process.
        EXPECT_EQ(InstanceLock::Acquire(lock_file).state(), InstanceLock::State::kHeldElsewhere);
    }
    EXPECT_EQ(InstanceLock::Acquire(lock_file).state(), InstanceLock::State::kAcquired);
    ::kill(sleeper, SIGKILL);
    ::waitpid(sleeper, nullptr, 0);
}

TEST(SingleInstance, UnusableLockFileMeansUnprotected) {
    TempFolder temp;
    // The true names the editor's lock file, which is the one a start without arguments uses. A
    // link in its place is refused rather than followed.
    std::filesystem::create_directory_symlink(temp.path(), InstanceLockFile(temp.path(), true));
    const auto claim = ClaimInstance(Options({}), temp.path());
    EXPECT_EQ(claim.outcome, InstanceOutcome::kUnprotected);
    // Not a second instance: the start may go on, just without the protection of a lock.
    EXPECT_FALSE(claim.IsSecondInstance());
    EXPECT_NE(claim.detail.find("symbolic link"), std::string::npos) << claim.detail;
}

TEST(SingleInstance, UserInstanceLivesInTheUserRuntimeFolder) {
    TempFolder temp;
    ASSERT_EQ(::setenv("XDG_RUNTIME_DIR", temp.path().c_str(), 1), 0);
    auto claim = ClaimUserInstance(Options({"--runtime"}));
    EXPECT_EQ(claim.outcome, InstanceOutcome::kFirstInstance) << claim.detail;
    // The folder below XDG_RUNTIME_DIR was made by the claim itself; false selects the runtime's
    // files.
    EXPECT_TRUE(std::filesystem::exists(InstanceLockFile(temp.path() / "rididod", false)));
    EXPECT_TRUE(std::filesystem::is_socket(InstanceSocketFile(temp.path() / "rididod", false)));
    ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace

TEST(SingleInstance, ReleasedClaimLetsTheNextStartBeFirst) {
    TempFolder temp;
    auto ending = ClaimInstance(Options({}), temp.path());
    ASSERT_EQ(ending.outcome, InstanceOutcome::kFirstInstance) << ending.detail;
    // The object is still in scope afterwards, so the next claim succeeds because of Release and
    // not because of a destructor.
    ending.Release();
    EXPECT_FALSE(ending.listener);

    auto next = ClaimInstance(Options({}), temp.path());
    EXPECT_EQ(next.outcome, InstanceOutcome::kFirstInstance) << next.detail;
}
