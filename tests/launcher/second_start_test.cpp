// A second start of the real Rididod against a first instance that does not take its project:
// it says why on standard error and ends with an exit code of its own.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <thread>

#include "model/project/project_model_test_support.h"
#include "model/project_io/project_saver.h"
#include "model/records/access_config.h"
#include "model/storage/backup_policy.h"
#include "platform/instance_lock.h"
#include "platform/local_socket.h"
#include "shell/entry/child_process.h"
#include "shell/entry/exit_codes.h"
#include "shell/entry/handover_message.h"
#include "shell/entry/instance_files.h"
#include "shell/workbench/workbench_sandbox.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A first instance of the editor in the sandbox's runtime folder, until the test ends: one that
// refuses every hand-over it is sent, or one that never answers.
class FirstInstance {
public:
    FirstInstance(const WorkbenchSandbox& sandbox, bool refuses) {
        const fs::path runtime_folder = sandbox.root() / "run" / "rididod";
        fs::create_directories(runtime_folder);
        fs::permissions(runtime_folder, fs::perms::owner_all);
        // The sandbox's own Rididod: only the same program's second start meets it.
        const fs::path program_folder = fs::canonical(sandbox.app());
        ReadySignal ready;
        pid_ = ForkChild([&] {
            const auto lock =
                hmi::platform::InstanceLock::Acquire(InstanceLockFile(runtime_folder, true, program_folder));
            auto listener =
                hmi::platform::LocalListener::Listen(InstanceSocketFile(runtime_folder, true, program_folder));
            if (lock.state() != hmi::platform::InstanceLock::State::kAcquired || !listener.ok()) return 1;
            ready.Signal();
            for (;;) {
                if (refuses) {
                    if (auto connection = listener.Accept()) connection->WriteByte(kHandoverRefused);
                }
                std::this_thread::sleep_for(10ms);
            }
        });
        ready_ = ready.Wait();
    }
    ~FirstInstance() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    bool ready() const { return ready_; }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

TEST(SecondStart, AHandOverRefusedOrUnansweredSaysWhyAndEndsWithItsOwnCode) {
    struct Case {
        const char* what;
        bool refuses;
        int exit_code;
        const char* words;
    };
    const Case cases[] = {
        {"refused", true, kExitHandOverRefused, "Rididod: 已有 Rididod 正在运行，它拒绝了这次工程交接"},
        {"not answered", false, kExitHandOverFailed, "Rididod: 已有 Rididod 正在运行，但它没有及时回应工程交接"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkbenchSandbox sandbox;
        const fs::path project = sandbox.work() / "line.hmi";
        TestProjectModel model;
        std::string error;
        ASSERT_TRUE(SaveProjectFile(model, HmiAccessConfig{}, project, error, HmiBackupPolicy{})) << error;
        const FirstInstance first(sandbox, c.refuses);
        ASSERT_TRUE(first.ready());
        EXPECT_EQ(sandbox.Run({"--project", project.string()}), c.exit_code) << sandbox.output();
        EXPECT_NE(sandbox.output().find(c.words), std::string::npos) << sandbox.output();
    }
}

}  // namespace
