#pragma once

#include <sys/types.h>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/file_text.h"
#include "support/wait_until.h"

// Where the build puts its programs.
inline std::filesystem::path BuiltProgramsFolder() { return std::filesystem::path(RIDIDOD_BINARY_DIR) / "bin"; }

// A clean place to run the real Rididod: its own program folder (a copy of the binary, so the
// portable data folder lies inside), its own HOME, XDG folders and working folder.
class WorkbenchSandbox {
public:
    // The programs are copied from `programs`: the build's own by default.
    explicit WorkbenchSandbox(const std::filesystem::path& programs = BuiltProgramsFolder());
    ~WorkbenchSandbox();
    WorkbenchSandbox(const WorkbenchSandbox&) = delete;
    WorkbenchSandbox& operator=(const WorkbenchSandbox&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path app() const { return root_ / "app"; }
    std::filesystem::path program() const { return app() / "Rididod"; }
    std::filesystem::path config() const { return app() / "config"; }
    std::filesystem::path work() const { return root_ / "work"; }

    void set_display(std::string display) { display_ = std::move(display); }
    // One more "NAME=value" for the programs started from now on.
    void add_environment(std::string entry) { extra_environment_.push_back(std::move(entry)); }

    // Starts the program with these arguments; standard output and error go to files. A program
    // still running when the sandbox goes is killed.
    pid_t Start(const std::vector<std::string>& arguments);
    // The same for another program of the sandbox, such as the launcher beside Rididod.
    pid_t StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments);
    // Runs it to the end and answers its exit code (nothing when it had to be killed).
    std::optional<int> Run(const std::vector<std::string>& arguments,
                           std::chrono::milliseconds limit = kProgramStepLimit);

    std::string output() const;  // standard output and error of the last start

    // Every path below the root with its size, to compare the trees before and after a run.
    std::map<std::string, std::uintmax_t> Tree() const;

    // All lines of the managed log volumes.
    std::string LogText() const;

private:
    std::vector<std::string> Environment() const;

    std::filesystem::path root_;
    std::string display_;
    std::vector<std::string> extra_environment_;
    std::vector<pid_t> started_;
};

// How often `part` occurs in `text`, such as a line in a sandbox's log.
std::size_t Occurrences(const std::string& text, const std::string& part);

// The exit code of a started process, or nothing when it did not end in time (it is killed).
std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds limit);

// The process running `program`, or 0 while there is none: a program another one started, such
// as the runtime the launcher starts.
pid_t ProcessOf(const std::filesystem::path& program);
