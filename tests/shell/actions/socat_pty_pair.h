#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

// A socat pseudo-terminal pair: two linked terminals, each reachable through a link in `folder`
// and through its /dev/pts device. Stopped by the pid of socat itself.
class SocatPtyPair {
public:
    explicit SocatPtyPair(const std::filesystem::path& folder)
        : first_link_(folder / "port-a"), second_link_(folder / "port-b") {
        const std::string first = "pty,raw,echo=0,link=" + first_link_.string();
        const std::string second = "pty,raw,echo=0,link=" + second_link_.string();
        pid_ = ::fork();
        if (pid_ == 0) {
            // The pair ends with the test process, however that ends.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::execl("/usr/bin/socat", "socat", first.c_str(), second.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline && !(Ready(first_link_) && Ready(second_link_))) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~SocatPtyPair() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    SocatPtyPair(const SocatPtyPair&) = delete;
    SocatPtyPair& operator=(const SocatPtyPair&) = delete;

    bool started() const { return Ready(first_link_) && Ready(second_link_); }
    const std::filesystem::path& first_link() const { return first_link_; }
    // The /dev/pts device behind the first link.
    std::string first_device() const { return std::filesystem::canonical(first_link_).string(); }

private:
    static bool Ready(const std::filesystem::path& link) {
        std::error_code error;
        return std::filesystem::exists(link, error);
    }

    std::filesystem::path first_link_;
    std::filesystem::path second_link_;
    pid_t pid_ = -1;
};
