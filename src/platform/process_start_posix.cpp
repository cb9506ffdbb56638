#include "platform/process_start.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

namespace {

constexpr int kFirstInheritedDescriptor = 3;

// Owns the spawn attributes for the length of one start.
struct SpawnActions {
    SpawnActions() { ::posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    posix_spawn_file_actions_t actions;
};

}  // namespace

bool hmi::platform::StartDetachedProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                          const std::filesystem::path& working_folder) {
    SpawnActions spawn;
    if (::posix_spawn_file_actions_addchdir_np(&spawn.actions, working_folder.c_str()) != 0 ||
        ::posix_spawn_file_actions_addclosefrom_np(&spawn.actions, kFirstInheritedDescriptor) != 0) {
        return false;
    }
    std::vector<std::string> texts;
    texts.reserve(arguments.size() + 1);
    texts.push_back(program.string());
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);

    pid_t child = 0;
    if (::posix_spawn(&child, program.c_str(), &spawn.actions, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    // Nobody waits for a detached program, so a thread of its own collects it when it ends and
    // no zombie is left behind for the rest of the session.
    std::thread([child] { ::waitpid(child, nullptr, 0); }).detach();
    return true;
}
