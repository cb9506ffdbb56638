#pragma once

// Peer programs that the Modbus tests start on this machine: each is spawned directly (no
// shell in between), so the process id held is the peer's own, and it is stopped by that id.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/spawn_arguments.h"
#include "support/test_programs.h"

// A peer program started for one test: its own process id, its standard output read line by
// line, stopped by that process id when the object goes.
class PeerProcess {
public:
    explicit PeerProcess(const std::vector<std::string>& argv);
    ~PeerProcess();

    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // The next line the peer prints, or empty once the time is up or the peer has ended.
    std::string readLine(int timeoutMs);
    // Everything the peer prints until it ends (or the time is up).
    std::string readToEnd(int timeoutMs);
    void stop();

private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string pending_;
};

// Starts tools/peers/pymodbus_server.py with the arguments and waits for its "READY <port>"
// line; port is the network port it serves (0 for a serial peer).
struct PymodbusPeer {
    explicit PymodbusPeer(const std::vector<std::string>& arguments);
    PeerProcess process;
    bool ready = false;
    int port = 0;
};

// A socat pseudo-terminal pair: the peer opens one end, the library the other.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ready() const { return ready_; }
    std::string peerEnd() const { return folder_ + "/peer"; }
    std::string libraryEnd() const { return folder_ + "/library"; }

private:
    std::string folder_;
    PeerProcess* socat_ = nullptr;
    bool ready_ = false;
};

extern char** environ;

inline std::vector<std::string> PymodbusArgv(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"/usr/bin/python3", "-u",
                                     std::string(RIDIDOD_SOURCE_DIR) + "/tools/peers/pymodbus_server.py"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

inline PeerProcess::PeerProcess(const std::vector<std::string>& argv) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    // The peers log every dropped connection; the tests check what matters themselves.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args = SpawnArguments(argv);
    const std::vector<std::string> environment_text = MarkedEnvironment();
    std::vector<char*> environment = SpawnArguments(environment_text);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environment.data()) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    output_ = pipeFds[0];
}

inline PeerProcess::~PeerProcess() {
    stop();
    if (output_ >= 0) close(output_);
}

inline std::string PeerProcess::readLine(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const std::size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || output_ < 0) return {};
        pollfd fd{output_, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left)) <= 0) return {};
        char chunk[256];
        const ssize_t got = read(output_, chunk, sizeof chunk);
        if (got <= 0) return {};
        pending_.append(chunk, static_cast<std::size_t>(got));
    }
}

inline std::string PeerProcess::readToEnd(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd fd{output_, POLLIN, 0};
        if (left <= 0 || output_ < 0 || poll(&fd, 1, static_cast<int>(left)) <= 0) break;
        char chunk[256];
        const ssize_t got = read(output_, chunk, sizeof chunk);
        if (got <= 0) break;
        pending_.append(chunk, static_cast<std::size_t>(got));
    }
    std::string all;
    all.swap(pending_);
    return all;
}

inline void PeerProcess::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

inline PymodbusPeer::PymodbusPeer(const std::vector<std::string>& arguments) : process(PymodbusArgv(arguments)) {
    const std::string line = process.readLine(15000);
    ready = line.rfind("READY ", 0) == 0;
    if (ready) port = std::atoi(line.c_str() + 6);
}

inline PtyPair::PtyPair() {
    char folder[] = "/tmp/rididod-pty-XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    folder_ = folder;
    socat_ =
        new PeerProcess({"/usr/bin/socat", "pty,raw,echo=0,link=" + peerEnd(), "pty,raw,echo=0,link=" + libraryEnd()});
    for (int i = 0; i < 250 && !ready_; ++i) {
        ready_ = std::filesystem::exists(peerEnd()) && std::filesystem::exists(libraryEnd());
        if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

inline PtyPair::~PtyPair() {
    delete socat_;
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
}
