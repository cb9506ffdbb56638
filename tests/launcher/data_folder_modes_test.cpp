// The first start of each program, as root and as nobody, under umask 022 and 002: every folder
// and file they make in the data folder has the program's own mode, the layout files written as
// their windows close included, and a second user's settings, layouts, remembered project and
// unsaved copy found there later are ignored with a line that says so.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "model/project/project_model_test_support.h"
#include "model/project_io/project_saver.h"
#include "model/records/access_config.h"
#include "model/storage/backup_policy.h"
#include "shell/workbench/virtual_display.h"
#include "shell/workbench/workbench_sandbox.h"
#include "support/file_text.h"
#include "support/sanitizer_environment.h"
#include "support/spawn_arguments.h"
#include "support/temp_folder.h"
#include "support/test_programs.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kSecondUser = 4242;

struct Start {
    const char* user;  // empty: this process's own (root)
    mode_t umask;
};

struct RunOutcome {
    int exit_code = -1;
    std::string error_output;
};

unsigned ModeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// A clean tree for both programs: their folder, which only root may write, a project anyone may
// read, and folders for HOME and the XDG variables that the user nobody may write.
class Place {
public:
    Place() {
        fs::permissions(root_.path(), fs::perms(0755));
        for (const char* folder : {"home", "local", "config-home", "run"}) {
            fs::create_directories(root_.path() / folder);
            fs::permissions(root_.path() / folder, fs::perms::all);
        }
        // Like /tmp: no user moves what another made there, so the data folder below is one's own.
        fs::permissions(root_.path() / "local", fs::perms::all | fs::perms::sticky_bit);
        fs::create_directories(Bin());
        fs::permissions(Bin(), fs::perms(0755));
        for (const char* program : {"Rididod", "RididodRun"})
            fs::copy_file(fs::path(RIDIDOD_BINARY_DIR) / "bin" / program, Bin() / program);
        fs::create_directories(Work());
        fs::permissions(Work(), fs::perms(0755));
        TestProjectModel model;
        std::string error;
        EXPECT_TRUE(SaveProjectFile(model, HmiAccessConfig{}, Project(), error, HmiBackupPolicy{})) << error;
        ::chmod(Project().c_str(), 0644);
    }

    fs::path Bin() const { return root_.path() / "bin"; }
    fs::path Work() const { return root_.path() / "work"; }
    fs::path Project() const { return Work() / "Line.hmi"; }
    // Root writes the programs' folder, which is then the data folder; nobody cannot, and gets one
    // of its own below XDG_DATA_HOME.
    fs::path Data(const Start& start) const {
        return start.user[0] == '\0' ? Bin() : root_.path() / "local" / "Vozura" / "Rididod";
    }

    // Starts `program` of the tree with `arguments` as the start says: its user, its umask, and the
    // display when one is given. Its standard error goes to a file of the tree.
    pid_t Launch(const Start& start, const char* program, const std::vector<std::string>& arguments,
                 const std::string& display = "") const {
        std::vector<std::string> command;
        if (start.user[0] != '\0') command = {"/usr/sbin/runuser", "-u", start.user, "--"};
        char umask_text[8];
        std::snprintf(umask_text, sizeof umask_text, "%03o", static_cast<unsigned>(start.umask));
        for (const std::string& part :
             {std::string("/bin/sh"), std::string("-c"), "umask " + std::string(umask_text) + " && exec env -i \"$@\"",
              std::string("sh")})
            command.push_back(part);
        for (const char* entry :
             {"HOME=home", "XDG_DATA_HOME=local", "XDG_CONFIG_HOME=config-home", "XDG_RUNTIME_DIR=run"}) {
            const std::string text(entry);
            const std::size_t equals = text.find('=');
            command.push_back(text.substr(0, equals + 1) + (root_.path() / text.substr(equals + 1)).string());
        }
        command.push_back("PATH=/usr/sbin:/usr/bin:/sbin:/bin");
        command.push_back("LANG=C.UTF-8");
        if (!display.empty()) command.push_back("DISPLAY=" + display);
        for (const std::string& entry : MarkedEnvironment(SanitizerEnvironment())) command.push_back(entry);
        command.push_back((Bin() / program).string());
        command.insert(command.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv = SpawnArguments(command);
        const std::string errors = ErrorsFile().string();
        const pid_t child = ::fork();
        if (child == 0) {
            const int file = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (file < 0 || ::dup2(file, STDERR_FILENO) < 0) ::_exit(126);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        return child;
    }

    // Runs `program` as Launch() starts it, to its end.
    RunOutcome Run(const Start& start, const char* program, const std::vector<std::string>& arguments,
                   const std::string& display = "") const {
        const pid_t child = Launch(start, program, arguments, display);
        RunOutcome outcome;
        int status = 0;
        if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
            outcome.exit_code = WEXITSTATUS(status);
        outcome.error_output = ReadText(ErrorsFile());
        return outcome;
    }

    // The editor of the tree, started on the display, shown and then asked to end as the system
    // asks it: it ends in order, writing what it keeps.
    void ShowAndEndEditor(const Start& start, const VirtualDisplay& display) const {
        const pid_t child = Launch(start, "Rididod", {}, display.name());
        EndShownRididod(display);
        EXPECT_EQ(WaitForExit(child, kProgramStepLimit), 0) << ReadText(ErrorsFile());
    }

    // The launcher of the tree starting the project's production on the display; the runtime it
    // started is shown and then asked to end.
    void ShowAndEndProduction(const Start& start, const VirtualDisplay& display) const {
        const RunOutcome launcher =
            Run(start, "RididodRun", {"--project", Project().string(), "--no-auto-start"}, display.name());
        ASSERT_EQ(launcher.exit_code, 0) << launcher.error_output;
        EndShownRididod(display);
    }

private:
    fs::path ErrorsFile() const { return root_.path() / "stderr.txt"; }

    void EndShownRididod(const VirtualDisplay& display) const {
        pid_t shown = 0;
        ASSERT_TRUE(WaitUntil([&] { return (shown = ProcessOf(Bin() / "Rididod")) != 0; }, kProgramStepLimit));
        ASSERT_NE(display.AwaitDrawnWindow(shown), 0u) << ReadText(ErrorsFile());
        ::kill(shown, SIGTERM);
        EXPECT_TRUE(WaitUntil([&] { return ProcessOf(Bin() / "Rididod") == 0; }, kProgramStepLimit));
    }

    TempFolder root_{"data-folder-modes"};
};

// Every folder and file below `folder`, with its mode, by its path below it.
std::map<std::string, unsigned> ModesBelow(const fs::path& folder) {
    std::map<std::string, unsigned> modes;
    std::error_code error;
    for (auto entry = fs::recursive_directory_iterator(folder, error); entry != fs::recursive_directory_iterator();
         entry.increment(error))
        modes[entry->path().lexically_relative(folder).string()] = ModeOf(entry->path());
    return modes;
}

// What the programs make has these modes, whatever the umask: the settings, logs and copies are
// the user's alone; the snapshots others may read, never write.
unsigned ExpectedMode(const std::string& entry, bool folder) {
    const std::string top = entry.substr(0, entry.find('/'));
    if (top == "runtime-snapshots" || top == "runtime-history") return folder ? 0755u : 0644u;
    return folder ? 0700u : 0600u;
}

void CheckFirstStarts(const Place& place, const Start& start, const VirtualDisplay& display) {
    const RunOutcome editor = place.Run(start, "Rididod", {});
    EXPECT_EQ(editor.exit_code, 1) << editor.error_output;
    const RunOutcome launcher = place.Run(start, "RididodRun", {"--verify-snapshot", place.Project().string()});
    EXPECT_EQ(launcher.exit_code, 0) << launcher.error_output;
    // Each view's layout is written as its window closes.
    place.ShowAndEndEditor(start, display);
    place.ShowAndEndProduction(start, display);

    const fs::path data = place.Data(start);
    if (start.user[0] != '\0') {
        for (const fs::path& made : {data.parent_path(), data}) EXPECT_EQ(ModeOf(made), 0755u) << made;
    }
    const std::map<std::string, unsigned> modes = ModesBelow(data);
    for (const char* made : {"config", "config/hmi_editor_layout.ini", "config/hmi_runtime_layout.ini", "diagnostics",
                             "logs", "runtime-history"})
        EXPECT_TRUE(modes.contains(made)) << made;
    bool log_seen = false;
    for (const auto& [entry, mode] : modes) {
        if (entry == "Rididod" || entry == "RididodRun") continue;
        const bool folder = fs::is_directory(fs::symlink_status(data / entry));
        if (fs::is_symlink(fs::symlink_status(data / entry))) continue;
        log_seen = log_seen || entry.starts_with("logs/");
        EXPECT_EQ(mode, ExpectedMode(entry, folder)) << entry;
    }
    EXPECT_TRUE(log_seen);
}

// A second user's file, left where the folders were once open to the group.
void Plant(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
    ASSERT_EQ(::chown(file.c_str(), kSecondUser, kSecondUser), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0664), 0);
}

void CheckPlantedFilesIgnored(const Place& place, const Start& start, const VirtualDisplay& display) {
    const fs::path data = place.Data(start);
    const fs::path his = place.Work() / "His.hmi";
    fs::copy_file(place.Project(), his);
    ::chmod(his.c_str(), 0644);
    Plant(data / "config" / "hmi_runtime.ini", "[Runtime]\nProject=" + his.string() + "\nAutoStart=1\n");
    Plant(data / "config" / "hmi_settings.ini", "[Project]\nLast=" + his.string() + "\n");
    // Layouts the library would load as the user's: had they been, their window would be kept.
    for (const char* layout : {"hmi_editor_layout.ini", "hmi_runtime_layout.ini"})
        Plant(data / "config" / layout, "[Window][His]\nPos=10,10\nSize=300,200\n");
    fs::create_directories(data / "unsaved-projects");
    const uid_t owner = start.user[0] == '\0' ? ::geteuid() : 65534;
    ASSERT_EQ(::chown((data / "unsaved-projects").c_str(), owner, owner), 0);
    ASSERT_EQ(::chmod((data / "unsaved-projects").c_str(), 0700), 0);
    Plant(data / "unsaved-projects" / "His-未保存-20261214-101010.hmi", ReadText(place.Project()));

    const RunOutcome editor = place.Run(start, "Rididod", {});
    EXPECT_EQ(editor.exit_code, 1);
    EXPECT_EQ(editor.error_output.find("上次关闭时"), std::string::npos)
        << "his copy is offered: " << editor.error_output;
    std::string log;
    for (const auto& entry : fs::directory_iterator(data / "logs")) log += ReadText(entry.path());
    for (const char* name : {"hmi_editor_layout.ini", "hmi_runtime.ini", "hmi_runtime_layout.ini", "hmi_settings.ini"})
        EXPECT_NE(log.find("设置文件 " + (data / "config" / name).string() + " 不是当前用户的文件，已忽略"),
                  std::string::npos)
            << name;
    EXPECT_NE(log.find("unsaved_copy_ignored: "), std::string::npos);

    // Without a project of the user's own to run, the launcher asks for one; his is never checked.
    const RunOutcome launcher = place.Run(start, "RididodRun", {});
    EXPECT_NE(launcher.error_output.find("hmi_runtime.ini 不是当前用户的文件，已忽略"), std::string::npos)
        << launcher.error_output;
    EXPECT_NE(launcher.error_output.find("无法选择工程"), std::string::npos) << launcher.error_output;
    EXPECT_EQ(launcher.exit_code, 0) << launcher.error_output;

    // The views' windows close over his layouts: each is replaced by the user's own, without his window.
    place.ShowAndEndEditor(start, display);
    place.ShowAndEndProduction(start, display);
    for (const char* layout : {"hmi_editor_layout.ini", "hmi_runtime_layout.ini"}) {
        struct stat info {};
        ASSERT_EQ(::lstat((data / "config" / layout).c_str(), &info), 0) << layout;
        EXPECT_EQ(info.st_uid, owner) << layout;
        EXPECT_EQ(info.st_mode & 07777, 0600u) << layout;
        EXPECT_EQ(ReadText(data / "config" / layout).find("[Window][His]"), std::string::npos) << layout;
    }

    // The user's own file that anyone may write holds what anyone wrote: ignored the same way.
    const fs::path runtime = data / "config" / "hmi_runtime.ini";
    fs::remove(runtime);
    Plant(runtime, "[Runtime]\nProject=" + his.string() + "\nAutoStart=1\n");
    ASSERT_EQ(::chown(runtime.c_str(), owner, owner), 0);
    ASSERT_EQ(::chmod(runtime.c_str(), 0666), 0);
    const RunOutcome open_file = place.Run(start, "RididodRun", {});
    EXPECT_NE(open_file.error_output.find("hmi_runtime.ini 可被其他用户写入，已忽略"), std::string::npos)
        << open_file.error_output;
    EXPECT_NE(open_file.error_output.find("无法选择工程"), std::string::npos) << open_file.error_output;
    EXPECT_EQ(open_file.exit_code, 0) << open_file.error_output;
}

TEST(DataFolderModes, FirstStartsGiveTheProgramsModesAndIgnoreASecondUsersFiles) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can start the programs as another user";
    const VirtualDisplay display(1024, 768);
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    for (const Start& start : {Start{"", 022}, Start{"", 002}, Start{"nobody", 022}, Start{"nobody", 002}}) {
        SCOPED_TRACE(std::string("user ") + (start.user[0] == '\0' ? "root" : start.user) +
                     (start.umask == 022 ? ", umask 022" : ", umask 002"));
        const Place place;
        CheckFirstStarts(place, start, display);
        CheckPlantedFilesIgnored(place, start, display);
    }
}

}  // namespace
