// CPU load of an idle workbench window: the real program on an Xvfb display of its own, left
// alone with a blank project; the load is its processor time over five seconds of wall time.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Returns the child's pid, or -1 when the spawn fails. An empty environment passes on this
// process's own. Descriptors without close-on-exec are inherited anyway; a non-negative keep_fd
// only leaves standard output unsilenced.
pid_t Spawn(std::vector<std::string> arguments, const std::vector<std::string>& environment, int keep_fd) {
    std::vector<char*> argv;
    for (std::string& item : arguments) argv.push_back(item.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text = environment;
    std::vector<char*> envp;
    for (std::string& item : env_text) envp.push_back(item.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (keep_fd < 0) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int result =
        posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environment.empty() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return result == 0 ? pid : -1;
}

void Stop(pid_t pid) {
    // kill with 0 or -1 would signal a whole process group or every process the user may signal,
    // so a failed spawn stops here.
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

bool StillRunning(pid_t pid) {
    int status = 0;
    // waitpid gives 0 while the child runs. Once it has ended, this call reaps it, so the caller
    // must drop the pid afterwards.
    return pid > 0 && waitpid(pid, &status, WNOHANG) == 0;
}

double CpuSeconds(pid_t pid) {
    std::ifstream stream("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    // The program name in parentheses may itself hold spaces or parentheses, so counting starts
    // after the last one, at field 3. Fields 14 and 15 are user and system time in clock ticks:
    // 250 and 50 at 100 ticks a second give 3.0 seconds.
    const std::size_t name_end = text.rfind(')');
    if (name_end == std::string::npos) return 0.0;
    std::istringstream fields(text.substr(name_end + 2));
    std::string field;
    unsigned long long user = 0;
    unsigned long long system = 0;
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14) user = std::stoull(field);
        if (index == 15) system = std::stoull(field);
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void IdleWindowLoad(benchmark::State& state) {
    // From build/bench/x this leads to build/bin/Rididod.
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / "Rididod";
    char pattern[] = "/tmp/rididod-idle-load-XXXXXX";
    if (!fs::exists(program) || mkdtemp(pattern) == nullptr) {
        state.SkipWithError("Rididod is not built beside the benchmark");
        return;
    }
    const fs::path root = pattern;
    fs::create_directories(root / "app");
    fs::create_directories(root / "run");
    // The XDG runtime directory has to be accessible to its owner alone.
    fs::permissions(root / "run", fs::perms::owner_all);
    fs::copy_file(program, root / "app" / "Rididod");

    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        state.SkipWithError("no pipe");
        return;
    }
    // With -displayfd, Xvfb picks a free display number itself and writes it with a newline to the
    // pipe once it is ready.
    const pid_t server = Spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(pipe_ends[1]), "-screen", "0",
                                "1600x1000x24", "-nolisten", "tcp"},
                               {}, pipe_ends[1]);
    // While this process held the write end, the read below would never see end of file if Xvfb
    // died without answering.
    close(pipe_ends[1]);
    std::string number;
    char byte = 0;
    while (read(pipe_ends[0], &byte, 1) == 1 && byte != '\n') number += byte;
    close(pipe_ends[0]);
    if (server <= 0 || number.empty()) {
        Stop(server);
        state.SkipWithError("Xvfb did not start");
        return;
    }
    pid_t workbench = Spawn({(root / "app" / "Rididod").string(), "--new"},
                            {"DISPLAY=:" + number, "HOME=" + root.string(),
                             "XDG_RUNTIME_DIR=" + (root / "run").string(), "PATH=/usr/bin:/bin"},
                            -1);
    std::this_thread::sleep_for(std::chrono::seconds(4));
    if (!StillRunning(workbench)) {
        // The pid is already reaped, so -1 turns the later Stop into a no-op. After SkipWithError
        // the loop runs no iteration and control falls through to the cleanup.
        workbench = -1;
        state.SkipWithError("the workbench did not start or ended at once");
    }
    for (auto _ : state) {
        const double before = CpuSeconds(workbench);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double after = CpuSeconds(workbench);
        // A workbench that ended (no window, a crash) uses no processor time: that is no figure.
        if (!StillRunning(workbench)) {
            workbench = -1;  // already reaped
            state.SkipWithError("the workbench ended before the measurement was done");
            break;
        }
        // 0.3 s of processor time over 5 s of wall time gives 6 percent; several busy threads can
        // exceed 100.
        state.counters["cpu_load_percent"] = 100.0 * (after - before) / wall;
    }
    // The workbench goes before the server, so it doesn't lose its display while running.
    Stop(workbench);
    Stop(server);
    std::error_code error;
    // The error code overload keeps a failed removal from throwing.
    fs::remove_all(root, error);
}

}  // namespace

// One iteration already lasts five seconds, so the library must not choose a count itself.
BENCHMARK(IdleWindowLoad)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
