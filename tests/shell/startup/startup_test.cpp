/*
 * Starts a copy of the real program in a scratch folder and judges it by its exit code, its output
 * and the files it leaves. Scratch supplies the folder and environment, InstallProgram copies the
 * binary, StartProgram launches it, and RunProgram or ExitWithin collects the result. The
 * environment names no display, so an ordinary start ends with 1; the tests use that to show that
 * a command line got past the developer-switch guard, which ends with 64. Environment() creates
 * folders, so it has to be called before a snapshot that a later TreeOf is compared with.
 */
#include "model/project/project_model_test_support.h"
#include "model/project_io/project_saver.h"
#include "model/records/access_config.h"
#include "model/records/enumerations.h"
#include "model/storage/backup_policy.h"
#include "platform/runtime_folder.h"
#include "shell/developer_switch_guard.h"
#include "shell/entry/child_process.h"
#include "shell/entry/single_instance.h"
#include "support/folder_tree.h"
#include "support/sanitizer_environment.h"
#include "support/spawn_arguments.h"
#include "support/test_programs.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// The text before the first equals sign decides, so "--smoke-ui=a=b" is judged as "--smoke-ui".
// "--verify-" with nothing after it fires already.
const std::vector<std::string> kFiring = {
    "--smoke",           "--smoke-test",        "--smoke=1",           "--smoke-ui=a=b",
    "--runtime-fixture", "--runtime-fixture=x", "--runtime-benchmark", "--runtime-benchmark-frames=9",
    "--ui-review",       "--ui-review-all",     "--verify-",           "--verify-layout=1",
    "--page-fixture",    "--fixture",           "--alarm-fixture=on",
};
// Near misses: a missing dash, a plural, a prefix cut short. "--project=--smoke" has the name
// "--project", so what follows the equals sign does not matter.
const std::vector<std::string> kNotFiring = {
    "--verify",          "-smoke",    "-page-fixture", "--fixtures",       "smoke",
    "--project=--smoke", "--runtime", "--new",         "--verify=--smoke", "---",
};

// Owns a temporary folder and deletes it at the end of its life. Pass it by reference: the
// destructor of a copy would delete the tree while the original is still in use.
class Scratch {
public:
    Scratch() {
        // mkdtemp replaces the XXXXXX in place, so it needs a writable string.
        std::string pattern = (fs::temp_directory_path() / "rididod-startup-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
        // mkdtemp creates the folder for its owner only; 0755 lets the user nobody reach the
        // program inside.
        fs::permissions(path_, fs::perms(0755));
    }
    ~Scratch() {
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

    // A clean HOME and XDG tree of the scratch folder, no display; another user (the user nobody)
    // may write below it.
    std::vector<std::string> Environment() const {
        for (const char* folder : {"home", "data", "config-home", "run"}) {
            fs::create_directories(path_ / folder);
            // Set explicitly, because the umask cuts the mode of newly created folders. Both calls
            // can be repeated, so Environment() may be called more than once.
            fs::permissions(path_ / folder, fs::perms::all);
        }
        std::vector<std::string> environment = {"HOME=" + (path_ / "home").string(),
                                                "XDG_DATA_HOME=" + (path_ / "data").string(),
                                                "XDG_CONFIG_HOME=" + (path_ / "config-home").string(),
                                                "XDG_RUNTIME_DIR=" + (path_ / "run").string(),
                                                "PATH=/usr/sbin:/usr/bin:/sbin:/bin",
                                                "LANG=C.UTF-8"};
        // Added by hand, because the started program does not inherit the environment of this
        // process.
        for (std::string& entry : SanitizerEnvironment()) environment.push_back(std::move(entry));
        return environment;
    }

private:
    fs::path path_;
};

struct Outcome {
    // Stays -1 when the program did not start or was ended by a signal, so it matches no real exit
    // code.
    int exit_code = -1;
    std::string error_output;
    std::string output;
};

// Starts arguments[0] (looked up on the environment's PATH) with exactly that environment, in
// working_folder when one is given; standard error goes to error_channel.
pid_t StartProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                   int error_channel = STDERR_FILENO, const fs::path& working_folder = {},
                   int output_channel = STDOUT_FILENO) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (error_channel != STDERR_FILENO) {
        // dup2 gives the child a copy without the close-on-exec flag, so a channel opened with
        // O_CLOEXEC still arrives as standard error while the original closes.
        posix_spawn_file_actions_adddup2(&actions, error_channel, STDERR_FILENO);
    }
    if (output_channel != STDOUT_FILENO) {
        posix_spawn_file_actions_adddup2(&actions, output_channel, STDOUT_FILENO);
    }
    if (!working_folder.empty()) {
        // Changes the folder in the child only; this process keeps its own working folder.
        posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str());
    }
    std::vector<char*> argv = SpawnArguments(arguments);
    // Kept in a named variable because envp holds pointers into these strings until the spawn call
    // is done.
    const std::vector<std::string> marked = MarkedEnvironment(environment);
    std::vector<char*> envp = SpawnArguments(marked);
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns an error number; callers see every failure as -1 and test for a
    // positive process id.
    return spawned == 0 ? child : -1;
}

// Standard output goes to a file, read once the program has ended, so that neither pipe can fill
// while the other is read.
Outcome RunProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
    int channel[2];
    // Close-on-exec keeps stray copies of the pipe out of the child, which gets just the
    // duplicated write end.
    if (pipe2(channel, O_CLOEXEC) != 0) {
        return {};
    }
    // Without a temporary file the program writes to this process's standard output, and the
    // output field stays empty.
    std::FILE* output = std::tmpfile();
    const pid_t child =
        StartProgram(arguments, environment, channel[1], {}, output != nullptr ? fileno(output) : STDOUT_FILENO);
    const bool spawned = child > 0;
    // Has to come before the reading loop: while this process holds a write end, read never
    // reports the end of the pipe.
    close(channel[1]);
    Outcome outcome;
    char buffer[1024];
    // Reads until the write ends are closed, and only then is the child waited for. Waiting first
    // could hang, because a program that fills the pipe cannot end.
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;) {
        outcome.error_output.append(buffer, static_cast<std::size_t>(got));
    }
    close(channel[0]);
    if (output != nullptr) {
        // The child wrote through the same open file, so the position is at the end of its text.
        std::rewind(output);
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, output)) > 0;) {
            outcome.output.append(buffer, got);
        }
        std::fclose(output);
    }
    int status = 0;
    if (spawned && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        outcome.exit_code = WEXITSTATUS(status);
    }
    return outcome;
}

// A copy of the real program in its own folder, so each run sees a fresh program folder.
fs::path InstallProgram(const fs::path& folder) {
    fs::create_directories(folder);
    // Others may enter and run the program but not write beside it; the user-local tests depend on
    // that.
    fs::permissions(folder, fs::perms(0755));
    const fs::path program = folder / "Rididod";
    fs::copy_file(fs::path(RIDIDOD_BINARY_DIR) / "bin" / "Rididod", program);
    return program;
}

// A folder that is missing or unreadable gives no lines, because the error_code form yields an
// empty iteration. The order of files is not defined, so lines[0] is the first line written only
// while the folder holds one log file.
std::vector<std::string> LogLines(const fs::path& logs) {
    std::vector<std::string> lines;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(logs, error)) {
        std::ifstream stream(entry.path());
        for (std::string line; std::getline(stream, line);) {
            lines.push_back(line);
        }
    }
    return lines;
}

// The program as the user nobody, in the scratch folder's clean tree with XDG_DATA_HOME replaced.
std::vector<std::string> AsNobody(const Scratch& scratch, const std::string& xdg_data_home, const fs::path& program) {
    // env -i drops whatever runuser would pass on, so the program sees just the variables listed
    // after it.
    std::vector<std::string> arguments = {"runuser", "-u", "nobody", "--", "env", "-i"};
    for (const auto& variable : scratch.Environment()) {
        // rfind with position 0 tests for a prefix; that one entry is replaced and the others are
        // passed through.
        arguments.push_back(variable.rfind("XDG_DATA_HOME=", 0) == 0 ? "XDG_DATA_HOME=" + xdg_data_home : variable);
    }
    arguments.push_back(program.string());
    return arguments;
}

// A value of a switch that takes one, spelled like a developer switch, followed by another argument.
const std::vector<std::vector<std::string>> kValuesSpelledLikeSwitches = {
    {"--project-name", "--verify-line", "--new"},
    {"--project", "--smoke.hmi", "--new"},
    {"--serial-port", "--page-fixture", "--new"},
};

// The one capture group gives the state. The version is written out, so it has to change together
// with the program's.
const std::regex kFirstLine(
    R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[INFO\] \[HMI\] standalone version=0\.4\.73 state=(portable|user-local))");

// The exit code of a started program, or nothing when it is still running after limit (it is
// then killed); while_waiting runs every 10 ms meanwhile.
std::optional<int> ExitWithin(pid_t child, std::chrono::milliseconds limit,
                              const std::function<void()>& while_waiting = {}) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Called before the status check, so it runs at least once even when the program has
        // already ended.
        if (while_waiting) {
            while_waiting();
        }
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            // A program ended by a signal gives nothing as well, just like one that ran too long.
            return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(child, SIGKILL);
            // Collects the killed process so that it does not remain as a zombie.
            waitpid(child, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A TCP listener on 127.0.0.1 at an X display's port (6000 + display number): any X client
// pointed at "127.0.0.1:<number>" connects here first.
class DisplayProbe {
public:
    DisplayProbe() {
        // Non-blocking, so that TakeClient can return at once when nobody is waiting;
        // close-on-exec, so that started programs do not keep the port open.
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        // Tries displays 90 to 189, that is ports 6090 to 6189. When a port is taken, bind fails
        // and the same socket is tried with the next number.
        for (int number = 90; fd_ >= 0 && number < 190; ++number) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<std::uint16_t>(6000 + number));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && listen(fd_, 4) == 0) {
                number_ = number;
                return;
            }
        }
    }
    ~DisplayProbe() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }

    // Without a free port the number stays -1 and the probe cannot be used.
    bool ok() const { return number_ >= 0; }
    // The host part makes X clients connect over TCP rather than through the local display socket.
    std::string display() const { return "DISPLAY=127.0.0.1:" + std::to_string(number_); }

    // Takes one waiting client and hangs up on it, so that it fails to open the display.
    bool TakeClient() {
        // Connections queue in the kernel until accepted, so a call made after a program has ended
        // still finds its attempt. With an empty queue accept4 fails at once.
        const int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            return false;
        }
        close(client);
        return true;
    }

private:
    int fd_ = -1;
    int number_ = -1;
};

}  // namespace

TEST(DeveloperSwitchGuard, NamesBeforeTheEqualsSignDecide) {
    for (const auto& argument : kFiring) {
        EXPECT_TRUE(IsDeveloperSwitch(argument)) << argument;
    }
    for (const auto& argument : kNotFiring) {
        EXPECT_FALSE(IsDeveloperSwitch(argument)) << argument;
    }
    // The one entry stands in the place of argv[0] and must be skipped although it is spelled like
    // a firing switch.
    const char* only_program[] = {"--smoke"};
    EXPECT_FALSE(HasDeveloperSwitch(only_program)) << "the program name is not an argument";
}

TEST(DeveloperSwitchGuard, ValuesOfSwitchesThatTakeOneAreNotSwitches) {
    for (const auto& arguments : kValuesSpelledLikeSwitches) {
        std::vector<const char*> argv = {"Rididod"};
        for (const auto& argument : arguments) {
            argv.push_back(argument.c_str());
        }
        EXPECT_FALSE(HasDeveloperSwitch(argv)) << arguments[1];
    }
    // "a.hmi" is used up as the value, so "--smoke" stands in a switch's place again.
    const char* after_value[] = {"Rididod", "--project", "a.hmi", "--smoke"};
    EXPECT_TRUE(HasDeveloperSwitch(after_value));
    // The value switch at the end has nothing after it to skip; this must not hide the developer
    // switch before it.
    const char* value_switch_last[] = {"Rididod", "--verify-x", "--project"};
    EXPECT_TRUE(HasDeveloperSwitch(value_switch_last));
}

TEST(RididodStartup, EveryDeveloperSwitchEndsWith64BeforeAnythingIsMade) {
    Scratch scratch;
    const fs::path program = InstallProgram(scratch.path() / "bin");
    const auto environment = scratch.Environment();
    // Taken after Environment(), which creates the home, data, config-home and run folders itself.
    const auto before = TreeOf(scratch.path());
    for (const auto& argument : kFiring) {
        // --new comes first, so the guard has to look past the first argument.
        const Outcome outcome = RunProgram({program.string(), "--new", argument}, environment);
        EXPECT_EQ(outcome.exit_code, 64) << argument;
        EXPECT_EQ(outcome.error_output, "") << argument;
    }
    EXPECT_EQ(TreeOf(scratch.path()), before) << "no folder, log or lock may exist after a refused start";

    // Exit code 1 means that the start went on until it lacked a display. Such starts may leave
    // files behind, so the tree is compared before this loop.
    for (const auto& argument : kNotFiring) {
        EXPECT_EQ(RunProgram({program.string(), argument}, environment).exit_code, 1) << argument;
    }
    for (const auto& arguments : kValuesSpelledLikeSwitches) {
        std::vector<std::string> command = {program.string()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        EXPECT_EQ(RunProgram(command, environment).exit_code, 1) << arguments[1];
    }
}

TEST(RididodStartup, PortableStartWritesTheFirstLineAndEndsWithoutDisplay) {
    Scratch scratch;
    const fs::path program = InstallProgram(scratch.path() / "bin");
    // The program folder is writable here, so the start keeps its config, diagnostics and logs
    // beside the program.
    const Outcome outcome = RunProgram({program.string()}, scratch.Environment());
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_NE(outcome.error_output.find("graphics device"), std::string::npos) << outcome.error_output;
    EXPECT_TRUE(fs::is_directory(scratch.path() / "bin" / "config"));
    EXPECT_TRUE(fs::is_directory(scratch.path() / "bin" / "diagnostics"));
    EXPECT_TRUE(fs::is_empty(scratch.path() / "data")) << "a portable start leaves the user folder alone";
    const auto lines = LogLines(scratch.path() / "bin" / "logs");
    ASSERT_FALSE(lines.empty());
    std::smatch match;
    // regex_match needs the whole line to fit, so extra text at either end fails as well.
    ASSERT_TRUE(std::regex_match(lines[0], match, kFirstLine)) << lines[0];
    EXPECT_EQ(match[1], "portable");
}

TEST(RididodStartup, ReadOnlyProgramFolderStartsUserLocal) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "running as the user nobody needs root";
    }
    Scratch scratch;
    const fs::path program = InstallProgram(scratch.path() / "bin");
    const fs::path local = scratch.path() / "local";
    fs::create_directories(local);
    // Open to everyone, since the program will run as nobody while this folder belongs to root.
    fs::permissions(local, fs::perms::all);

    // nobody cannot write in the program folder, so the state has to move below XDG_DATA_HOME.
    const Outcome outcome = RunProgram(AsNobody(scratch, local.string(), program), scratch.Environment());
    EXPECT_EQ(outcome.exit_code, 1) << outcome.error_output;
    const fs::path data_root = local / "Vozura" / "Rididod";
    EXPECT_TRUE(fs::is_directory(data_root / "diagnostics"));
    const auto lines = LogLines(data_root / "logs");
    ASSERT_FALSE(lines.empty());
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[0], match, kFirstLine)) << lines[0];
    EXPECT_EQ(match[1], "user-local");
    // The failed attempt at the portable place must leave nothing in the program folder.
    EXPECT_FALSE(fs::exists(scratch.path() / "bin" / "config"));
}

TEST(RididodStartup, NoWritableFolderIsSaidInPlainWords) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "running as the user nobody needs root";
    }
    Scratch scratch;
    const fs::path program = InstallProgram(scratch.path() / "bin");
    const fs::path local = scratch.path() / "local";  // root's, not writable for nobody
    fs::create_directories(local);

    const Outcome outcome = RunProgram(AsNobody(scratch, local.string(), program), scratch.Environment());
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_NE(outcome.error_output.find("无法创建文件夹"), std::string::npos) << outcome.error_output;
    EXPECT_TRUE(fs::is_empty(local));
    // The single entry is the program itself, so no half-made folder is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path() / "bin"), fs::directory_iterator()), 1);
}

TEST(RididodStartup, LinkedLogFolderGetsNoFile) {
    Scratch scratch;
    const fs::path program = InstallProgram(scratch.path() / "bin");
    fs::create_directory(scratch.path() / "elsewhere");
    // The link is in place before the start, so a program that followed it would write its log
    // into "elsewhere".
    fs::create_directory_symlink(scratch.path() / "elsewhere", scratch.path() / "bin" / "logs");
    EXPECT_EQ(RunProgram({program.string()}, scratch.Environment()).exit_code, 1);
    EXPECT_TRUE(fs::is_empty(scratch.path() / "elsewhere"));
}

// Asked for its usage, the program answers on standard output and does nothing else: exit code
// 0, no folder, log, setting or lock made, nothing handed to the running instance (played by this
// test process), whatever else the command line says.
TEST(RididodStartup, HelpPrintsTheUsageAndDoesNothingElse) {
    Scratch scratch;
    const fs::path program = InstallProgram(scratch.path() / "bin");
    const auto environment = scratch.Environment();
    // The same folder that the program derives from XDG_RUNTIME_DIR, so that both sides meet at
    // one lock and socket.
    const auto runtime_folder = hmi::platform::EnsureRuntimeFolder(scratch.path() / "run" / "rididod");
    ASSERT_TRUE(runtime_folder.ok()) << runtime_folder.error;
    // The program's own folder is passed because instances are told apart by it; with another
    // folder the started program would not meet this claim.
    auto first = ClaimInstance(StartupOptions{}, runtime_folder.folder, std::chrono::milliseconds(300),
                               fs::canonical(program.parent_path()));
    ASSERT_EQ(first.outcome, InstanceOutcome::kFirstInstance) << first.detail;
    HandoverInbox inbox(false, {});
    // Taken after the claim, so the lock and socket of this test process are part of the snapshot.
    const auto before = TreeOf(scratch.path());
    // Help has to win over other outcomes: --validate-project without a project would otherwise
    // end with 65, and --bogus would be named on standard error.
    const std::vector<std::vector<std::string>> commands = {
        {"--help"}, {"-h"}, {"--project", "line.hmi", "-h"}, {"--validate-project", "--help"}, {"--bogus", "--help"}};
    for (const auto& arguments : commands) {
        std::vector<std::string> command = {program.string()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const Outcome outcome = RunProgram(command, environment);
        EXPECT_EQ(outcome.exit_code, 0) << arguments.front();
        EXPECT_EQ(outcome.error_output, "") << arguments.front();
        // The last two texts are real folders of this run, so the usage has to show resolved paths
        // and not just a general description.
        for (const std::string& told : std::vector<std::string>{
                 "用法：Rididod", "--validate-project", "--locked-runtime", "--serial-port", "--theme-night",
                 "-h, --help", "67", "logs/", "Zovodiv_managed_", "unsaved-projects/", "runtime-history/",
                 (scratch.path() / "bin").string(), (scratch.path() / "data" / "Vozura" / "Rididod").string()})
            EXPECT_NE(outcome.output.find(told), std::string::npos) << told << "\n" << outcome.output;
        // The child has ended by now, but a message it had sent would still wait at the listener,
        // so one poll is enough to find it.
        first.listener->Poll(inbox);
        EXPECT_FALSE(inbox.TakePendingRequest()) << arguments.front();
        EXPECT_FALSE(inbox.TakeBringToFrontRequest()) << arguments.front();
    }
    EXPECT_EQ(TreeOf(scratch.path()), before);
}

// The headless check says where each error is, as the check window's locate finds it: the page and
// the widget (id and name), or the tag; a file it cannot open gives the reader's reason.
TEST(RididodStartup, ProjectCheckNamesWhereEachErrorIs) {
    Scratch scratch;
    const fs::path program = InstallProgram(scratch.path() / "bin");
    const fs::path work = scratch.path() / "work";
    fs::create_directories(work);
    TestProjectModel model;
    model.CreateFromTemplate(1);
    HmiWidget unbound;
    // Ids come from the model's own counters, so the added records do not clash with those of the
    // template.
    unbound.id = model.next_widget_id++;
    unbound.page_id = model.current_page_id;
    unbound.type = kHmiWidgetNumericDisplay;
    unbound.name = "出口温度";
    // 0 means that no tag is bound, which is an error for a numeric display.
    unbound.tag_id = 0;
    model.widgets.push_back(unbound);
    HmiTag orphan;
    orphan.id = model.next_tag_id++;
    orphan.name = "无设备变量";
    orphan.source = kHmiSourceDevice;
    // No device with this id is added to the model, so the tag points at nothing.
    orphan.device_id = 999;
    model.tags.push_back(orphan);
    // Read from the model because the template chooses the page name that the expected message
    // quotes.
    std::string page_name;
    for (const HmiPage& page : model.pages)
        if (page.id == model.current_page_id) page_name = page.name;
    std::string error;
    ASSERT_TRUE(SaveProjectFile(model, HmiAccessConfig{}, work / "line.hmi", error, HmiBackupPolicy{})) << error;
    // Broken at a known place: on the second line the bracket "[" is in column 11 and the
    // unexpected "}" in column 12, which the message below has to name.
    std::ofstream(work / "broken.hmi") << "{\"version\": 3,\n \"pages\": [}";

    const Outcome checked = RunProgram(
        {program.string(), "--validate-project", "--project", (work / "line.hmi").string()}, scratch.Environment());
    // 67 is a project that opened but has errors; the broken file below gives 66, which stands for
    // one that cannot be opened.
    EXPECT_EQ(checked.exit_code, 67);
    const std::string widget = "页面 #" + std::to_string(unbound.page_id) + " “" + page_name + "” · 控件 #" +
                               std::to_string(unbound.id) + " “出口温度” · ";
    EXPECT_NE(checked.error_output.find(widget), std::string::npos) << widget << "\n" << checked.error_output;
    const std::string tag = "变量 #" + std::to_string(orphan.id) + " “无设备变量” - 引用的设备不存在";
    EXPECT_NE(checked.error_output.find(tag), std::string::npos) << checked.error_output;

    const Outcome broken = RunProgram(
        {program.string(), "--validate-project", "--project", (work / "broken.hmi").string()}, scratch.Environment());
    EXPECT_EQ(broken.exit_code, 66);
    EXPECT_EQ(broken.error_output, "组态文件格式无效或读取失败（第 2 行第 12 列：syntax error in project file）\n");
}

// A project that passes but whose writes production keeps locked says so: the check still passes,
// and the warning is the first line of its standard output.
TEST(RididodStartup, ProjectCheckWarnsOfLockedWritesFirst) {
    Scratch scratch;
    const fs::path program = InstallProgram(scratch.path() / "bin");
    const fs::path work = scratch.path() / "work";
    fs::create_directories(work);
    TestProjectModel model;
    model.CreateFromTemplate(1);
    HmiDevice plc;  // no field acceptance recorded
    plc.id = model.next_device_id++;
    model.devices.push_back(plc);
    HmiTag coil;
    coil.id = model.next_tag_id++;
    coil.name = "启动";
    coil.source = kHmiSourceDevice;
    coil.device_id = plc.id;
    coil.address = "0X1";
    // The tag is writable and belongs to the device, so the missing acceptance has a write to
    // lock.
    coil.writable = true;
    model.tags.push_back(coil);
    std::string error;
    ASSERT_TRUE(SaveProjectFile(model, HmiAccessConfig{}, work / "line.hmi", error, HmiBackupPolicy{})) << error;

    const Outcome checked = RunProgram(
        {program.string(), "--validate-project", "--project", (work / "line.hmi").string()}, scratch.Environment());
    EXPECT_EQ(checked.exit_code, 0) << checked.error_output;
    // rfind limited to position 0 finds the text only at the very start, so anything printed
    // earlier would fail this.
    EXPECT_EQ(checked.output.rfind("警告：设备 #" + std::to_string(plc.id) + " - ", 0), 0u) << checked.output;
    EXPECT_NE(checked.output.find("PLC写入将保持锁定"), std::string::npos) << checked.output;
}

// A switch the program does not know is ignored, but named on standard error.
TEST(RididodStartup, UnknownSwitchesAreNamedOnStandardError) {
    Scratch scratch;
    const fs::path program = InstallProgram(scratch.path() / "bin");
    const Outcome outcome =
        RunProgram({program.string(), "--vaildate", "-p", "--validate-project"}, scratch.Environment());
    EXPECT_EQ(outcome.exit_code, 65) << "the switches it knows still count";
    // Compared as a whole, which also fixes the order: ignored arguments first, in the order
    // given, then the refusal.
    EXPECT_EQ(outcome.error_output,
              "Rididod: 不认识的参数，已忽略：--vaildate\nRididod: 不认识的参数，已忽略：-p\n"
              "Rididod: --validate-project 需要用 --project <工程文件> 指定要检查的工程。\n");
}

// This test process plays the first editor; the real program, started second without a display,
// writes its own start line, hands over a relative project resolved against its own working
// folder, and ends with 0 without opening anything.
TEST(RididodStartup, SecondProgramHandsOverItsProjectAndEnds) {
    Scratch scratch;
    const fs::path program = InstallProgram(scratch.path() / "bin");
    const auto environment = scratch.Environment();
    const auto runtime_folder = hmi::platform::EnsureRuntimeFolder(scratch.path() / "run" / "rididod");
    ASSERT_TRUE(runtime_folder.ok()) << runtime_folder.error;
    // Held in this process for the whole test; the folder passed last has to be the started
    // program's own, or the two would not meet.
    auto first = ClaimInstance(StartupOptions{}, runtime_folder.folder, std::chrono::milliseconds(300),
                               fs::canonical(program.parent_path()));
    ASSERT_EQ(first.outcome, InstanceOutcome::kFirstInstance) << first.detail;
    HandoverInbox inbox(false, {});
    const fs::path working = scratch.path() / "work";
    fs::create_directories(working);

    const fs::path told = scratch.path() / "stderr.txt";
    // A file and not a pipe, because this process is busy polling the inbox while the program runs
    // and could not empty a pipe.
    const int told_channel = ::open(told.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(told_channel, 0);
    const pid_t second =
        StartProgram({program.string(), "--project", "line/灌装.hmi"}, environment, told_channel, working);
    ::close(told_channel);
    ASSERT_GT(second, 0);
    // The polling answers the second program; without it the hand-over would not complete and the
    // exit code would not be 0.
    EXPECT_EQ(WaitForChild(second, std::chrono::seconds(20), [&] { first.listener->Poll(inbox); }), 0);
    // Which program took it is said, so a start from a build folder never ends in silence.
    std::ifstream told_stream(told);
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    const std::string told_text((std::istreambuf_iterator<char>(told_stream)), std::istreambuf_iterator<char>());
    EXPECT_NE(told_text.find("已交给正在运行的 Rididod（" +
                             (fs::canonical(program.parent_path()) / "Rididod").string() + "）"),
              std::string::npos)
        << told_text;

    const auto request = inbox.TakePendingRequest();
    ASSERT_TRUE(request);
    EXPECT_TRUE(request->editor);
    EXPECT_FALSE(request->locked);
    // No such file exists below the working folder, so the path is resolved and handed over
    // without the project having to be there.
    EXPECT_EQ(request->path, working / "line/灌装.hmi");
    const auto lines = LogLines(scratch.path() / "bin" / "logs");
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::regex_match(lines[0], kFirstLine)) << lines[0];
    // Resolving the relative path must not create its "line" folder.
    EXPECT_TRUE(fs::is_empty(working));
}

// The headless check with a display named in the environment: it never opens the display (no GUI
// library is started), leaves no trace, and a named pipe given as the project is refused at once
// instead of waiting for a writer. A normal start with the same environment does reach the
// display, which shows the probe sees a GUI start.
TEST(RididodStartup, ProjectCheckNeitherOpensTheDisplayNorWaitsOnAPipe) {
    Scratch scratch;
    const fs::path program = InstallProgram(scratch.path() / "bin");
    DisplayProbe probe;
    ASSERT_TRUE(probe.ok()) << "no free X display port on 127.0.0.1";
    auto environment = scratch.Environment();
    // The rest of the environment names no display, so a connection to the probe can only come
    // from this entry.
    environment.push_back(probe.display());

    const fs::path work = scratch.path() / "work";
    fs::create_directories(work);
    {
        TestProjectModel model;
        model.CreateFromTemplate(1);
        std::string error;
        ASSERT_TRUE(SaveProjectFile(model, HmiAccessConfig{}, work / "line.hmi", error, HmiBackupPolicy{})) << error;
    }
    // Opening a pipe for reading normally blocks until somebody opens it for writing, and nobody
    // does here. A program that simply opened it would hang.
    ASSERT_EQ(mkfifo((work / "pipe.hmi").c_str(), 0600), 0);
    // Taken once the project and the pipe exist, so any later difference was made by the checks.
    const auto before = TreeOf(scratch.path());

    // /dev/null covers another path that can be opened but is not a regular file; it has to give
    // 66 like the pipe.
    const std::vector<std::pair<std::string, int>> cases = {
        {(work / "line.hmi").string(), 0}, {(work / "pipe.hmi").string(), 66}, {"/dev/null", 66}};
    for (const auto& [project, code] : cases) {
        const pid_t child = StartProgram({program.string(), "--validate-project", "--project", project}, environment);
        ASSERT_GT(child, 0);
        // A program still running after 20 seconds gives no value, which equals none of the
        // expected codes, so a hang fails here too.
        EXPECT_EQ(ExitWithin(child, std::chrono::seconds(20)), code) << project;
    }
    // One look after the loop covers all three runs, because an attempt to connect would still be
    // waiting in the queue.
    EXPECT_FALSE(probe.TakeClient()) << "the project check opened the display";
    EXPECT_EQ(TreeOf(scratch.path()), before);

    // The window start may try the display more than once: every try is hung up on.
    const pid_t workbench = StartProgram({program.string(), "--new"}, environment);
    ASSERT_GT(workbench, 0);
    int tries = 0;
    // The probe is served while the program runs, because the program would otherwise wait on a
    // display connection that nobody answers. With every try hung up on, the start ends with 1.
    EXPECT_EQ(ExitWithin(workbench, std::chrono::seconds(20), [&] { tries += probe.TakeClient() ? 1 : 0; }), 1);
    // Without this, the check above that no client came could pass merely because the probe sees
    // nothing at all.
    EXPECT_GT(tries, 0) << "a normal start never tried the display";
}
