// The card simulator as a process of its own, serving the driver socket that the producer's
// system link uses; test commands go over the same socket.
#pragma once

#include "LibLightController/LCSocketLink.h"

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

class SimulatorProcess {
public:
    explicit SimulatorProcess(const std::vector<std::string>& cards)
        : m_socket("/tmp/lc-sim-" + std::to_string(getpid()) + "-" + std::to_string(s_nNext++) + ".sock") {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) throw std::runtime_error("pipe");
        m_pid = fork();
        if (m_pid == 0) {
            // The service ends with the test program, however that ends.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(pipeFds[1], STDOUT_FILENO);
            close(pipeFds[0]);
            std::vector<char*> arguments{const_cast<char*>(LC_CARD_SIMULATOR), const_cast<char*>(m_socket.c_str())};
            for (const std::string& card : cards) arguments.push_back(const_cast<char*>(card.c_str()));
            arguments.push_back(nullptr);
            execv(LC_CARD_SIMULATOR, arguments.data());
            _exit(127);
        }
        close(pipeFds[1]);
        char ready[6] = {};
        const ssize_t n = read(pipeFds[0], ready, 5);
        close(pipeFds[0]);
        if (n != 5 || strcmp(ready, "ready") != 0) throw std::runtime_error("the card simulator did not start");
    }

    ~SimulatorProcess() {
        kill(m_pid, SIGTERM);
        // A stopped service takes its end only once it runs again.
        kill(m_pid, SIGCONT);
        waitpid(m_pid, nullptr, 0);
        unlink(m_socket.c_str());
    }

    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    const std::string& SocketPath() const { return m_socket; }

    // The driver service dies at once, as a crashed one would.
    void Kill() {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }

    // The driver service stops where it is, as a hung one would, and goes on again.
    void Stop() {
        kill(m_pid, SIGSTOP);
        int status = 0;
        waitpid(m_pid, &status, WUNTRACED);
    }
    void Resume() { kill(m_pid, SIGCONT); }

    // Runs one test command in the simulator and gives its answer.
    std::string Command(const std::string& command) const {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        strcpy(address.sun_path, m_socket.c_str());
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot reach the card simulator");
        LC_WIRE_REQUEST request = {LC_WIRE_SIMULATOR, 0, 0, 0, static_cast<uint32_t>(command.size()), 0, 0};
        send(fd, &request, sizeof request, MSG_NOSIGNAL);
        send(fd, command.data(), command.size(), MSG_NOSIGNAL);
        LC_WIRE_RESPONSE response = {};
        std::string answer;
        if (recv(fd, &response, sizeof response, MSG_WAITALL) == sizeof response) {
            answer.resize(response.nOutSize);
            if (response.nOutSize > 0) recv(fd, answer.data(), answer.size(), MSG_WAITALL);
        }
        close(fd);
        return answer;
    }

private:
    static inline int s_nNext = 0;
    std::string m_socket;
    pid_t m_pid = -1;
};

// Connects to the socket at the path until its queue of connections not yet taken is full: what
// a service that stopped taking them has after a while. The connections, for the caller to close.
inline std::vector<int> FillConnectionQueue(const std::string& path) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    strcpy(address.sun_path, path.c_str());
    std::vector<int> queued;
    for (int i = 0; i < 4096; ++i) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) break;
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            if (errno == EAGAIN) return queued;
            break;
        }
        queued.push_back(fd);
    }
    for (int fd : queued) close(fd);
    throw std::runtime_error("the queue of " + path + " did not fill");
}
