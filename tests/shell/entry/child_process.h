#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

// Runs body in a forked child process whose exit code is body's result. The child never returns
// into the test framework.
inline pid_t ForkChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    return pid;
}

// The child's exit code, calling while_waiting (a frame of the first instance) every 2 ms until it
// ends. A child still running after limit is killed and gives nothing.
inline std::optional<int> WaitForChild(pid_t pid, std::chrono::milliseconds limit,
                                       const std::function<void()>& while_waiting = {}) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (while_waiting) while_waiting();
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            return std::nullopt;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// A one-shot "I am ready" from a child to the test.
class ReadySignal {
public:
    ReadySignal() { static_cast<void>(::pipe(fds_)); }
    ReadySignal(const ReadySignal&) = delete;
    ReadySignal& operator=(const ReadySignal&) = delete;
    ~ReadySignal() {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }

    void Signal() { static_cast<void>(::write(fds_[1], "r", 1)); }
    // True when the child signalled; false when the child ended without signalling.
    bool Wait() {
        ::close(fds_[1]);
        fds_[1] = -1;
        char byte = 0;
        return ::read(fds_[0], &byte, 1) == 1;
    }

private:
    int fds_[2] = {-1, -1};
};
