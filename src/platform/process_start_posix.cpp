#include "platform/process_start.h"

#include <sys/wait.h>

#include <thread>

#include "platform/spawn_posix.h"

extern char** environ;

bool hmi::platform::StartDetachedProgram(const std::filesystem::path& program,
                                         const std::vector<std::string>& arguments,
                                         const std::filesystem::path& working_folder) {
    return StartDetachedProgramWith(program, arguments, working_folder, -1);
}

bool hmi::platform::StartDetachedProgramWith(const std::filesystem::path& program,
                                             const std::vector<std::string>& arguments,
                                             const std::filesystem::path& working_folder, int handed_descriptor) {
    SpawnActions spawn;
    if (!spawn.StartIn(working_folder, handed_descriptor)) return false;
    SpawnArgumentVector argv(program, arguments);
    pid_t child = 0;
    if (::posix_spawn(&child, program.c_str(), &spawn.actions, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    // Nobody waits for a detached program, so a thread of its own collects it when it ends and
    // no zombie is left behind for the rest of the session.
    std::thread([child] { ::waitpid(child, nullptr, 0); }).detach();
    return true;
}
