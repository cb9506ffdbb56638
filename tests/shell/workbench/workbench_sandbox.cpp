/*
 * Builds a throwaway folder tree, runs programs in it as child processes and gathers what they
 * leave there. The constructor creates the tree and copies the programs in. StartProgram combines
 * the environment, working folder and output file into one spawn and notes the pid. WaitForExit
 * reaps such a child, and the destructor relies on this: it ends the children not yet reaped, then
 * clears the vision channels, and removes the tree last because the settings naming one channel
 * folder lie inside it.
 */
#include "shell/workbench/workbench_sandbox.h"
#include "platform/ini_store.h"
#include "support/sanitizer_environment.h"
#include "support/spawn_arguments.h"
#include "support/test_programs.h"
#include "support/vision_channels.h"
#include "vision/hmi_vision_link.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <stdexcept>
#include <utility>

namespace fs = std::filesystem;

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // Steps past each match, so overlapping ones count once: "aa" occurs twice in "aaaa". `part`
    // must not be empty, as its length is the step.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

WorkbenchSandbox::WorkbenchSandbox(const fs::path& programs) {
    std::string pattern = (fs::temp_directory_path() / "rididod-workbench-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so `pattern` holds the real folder
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    root_ = pattern;
    for (const char* folder : {"app", "home", "data", "config-home", "run", "work"})
        fs::create_directories(root_ / folder);
    // XDG_RUNTIME_DIR points here, and programs may refuse a runtime folder that others can
    // access.
    fs::permissions(root_ / "run", fs::perms::owner_all);
    fs::copy_file(programs / "Rididod", program());
    // As installed: the SVG render helper beside the program.
    fs::copy_file(programs / "RididodSvgRender", app() / "RididodSvgRender");
}

WorkbenchSandbox::~WorkbenchSandbox() {
    // Only our own children that have not been waited for: a reaped pid may already be another's.
    for (const pid_t pid : started_) {
        int status = 0;
        // 0 means the child is still running; one already reaped gives -1 and is left alone. The
        // second wait after the kill blocks, so the child is gone before its folder is removed.
        if (waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }
    // The workbench's vision link makes its channels for the program folder, or for the folder
    // its settings name.
    RemoveVisionChannels(HmiVisionLink::ChannelKey(app().string()));
    const std::string vision_folder =
        hmi::platform::ReadIniString(config() / "hmi_settings.ini", "Vision", "Directory", "", 4096);
    if (!vision_folder.empty()) RemoveVisionChannels(HmiVisionLink::ChannelKey(vision_folder));
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code error;
    fs::remove_all(root_, error);
}

// Built from nothing rather than from the test's own environment, so the user's HOME and display
// do not leak in.
std::vector<std::string> WorkbenchSandbox::Environment() const {
    std::vector<std::string> environment = {
        "HOME=" + (root_ / "home").string(),
        "XDG_DATA_HOME=" + (root_ / "data").string(),
        "XDG_CONFIG_HOME=" + (root_ / "config-home").string(),
        "XDG_RUNTIME_DIR=" + (root_ / "run").string(),
        "PATH=/usr/bin:/bin",
        "LANG=C.UTF-8",
    };
    if (!display_.empty()) environment.push_back("DISPLAY=" + display_);
    environment.insert(environment.end(), extra_environment_.begin(), extra_environment_.end());
    for (std::string& entry : SanitizerEnvironment()) environment.push_back(std::move(entry));
    return MarkedEnvironment(std::move(environment));
}

pid_t WorkbenchSandbox::Start(const std::vector<std::string>& arguments) { return StartProgram(program(), arguments); }

pid_t WorkbenchSandbox::StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv_text = {program.string()};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = SpawnArguments(argv_text);
    const std::vector<std::string> environment = Environment();
    std::vector<char*> envp = SpawnArguments(environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string output_file = (root_ / "output.txt").string();
    // Truncated at each start, which is why output() holds the last start only. Descriptor 2 is
    // then duplicated from 1, so both share one file offset and do not overwrite each other.
    posix_spawn_file_actions_addopen(&actions, 1, output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // Relative arguments such as "line.hmi" are therefore looked up in work().
    posix_spawn_file_actions_addchdir_np(&actions, work().c_str());
    pid_t pid = -1;
    // The failure comes back as the result, and no PATH search is made.
    const int result = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) throw std::runtime_error(program.string() + " could not be started");
    started_.push_back(pid);
    return pid;
}

std::optional<int> WorkbenchSandbox::Run(const std::vector<std::string>& arguments, std::chrono::milliseconds limit) {
    return WaitForExit(Start(arguments), limit);
}

std::string WorkbenchSandbox::output() const { return ReadText(root_ / "output.txt"); }

std::map<std::string, std::uintmax_t> WorkbenchSandbox::Tree() const {
    std::map<std::string, std::uintmax_t> tree;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root_)) {
        if (entry.path().filename() == "output.txt") continue;
        tree[entry.path().string()] = entry.is_regular_file() ? entry.file_size() : 0;
    }
    return tree;
}

std::string WorkbenchSandbox::LogText() const {
    std::string text;
    const fs::path logs = app() / "logs";
    std::error_code error;
    // With no logs folder yet the loop is empty and the text too, so callers can poll from the
    // start. The order of the files is unspecified.
    for (const fs::directory_entry& entry : fs::directory_iterator(logs, error)) {
        if (entry.path().extension() == ".log") text += ReadText(entry.path());
    }
    return text;
}

pid_t ProcessOf(const std::filesystem::path& program) {
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code error;
        // An unreadable link, as of a process that has just ended, gives an empty path and so no
        // match.
        if (std::filesystem::read_symlink(entry.path() / "exe", error) == program)
            return static_cast<pid_t>(std::stoi(name));
    }
    return 0;
}

// Polls every 20 ms. Death by a signal is answered as 128 plus its number, such as 139 for SIGSEGV
// (11). The child is checked before the clock, so a limit of 0 still reports one that has already
// ended and kills one that has not.
std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (true) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status))
                                     : std::optional<int>(128 + WTERMSIG(status));
        if (std::chrono::steady_clock::now() >= end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
