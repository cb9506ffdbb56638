#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <imgui.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "comm/device_session.h"
#include "model/app/runtime_hmi.h"
#include "support/gui_context_test.h"

extern char** environ;

// A fresh folder per test, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder() {
        char pattern[] = "/tmp/rididod-shellwindows-XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    ~ScratchFolder() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A GUI context without a window or renderer, a live application object, and the process-wide
// appearance put back afterwards.
class ShellWindowTest : public GuiContextTest {
protected:
    void SetUp() override {
        GuiContextTest::SetUp();
        hmi = std::make_unique<RuntimeHmi>(hmi::CreateDeviceSession);
    }

    void TearDown() override {
        hmi.reset();
        GuiContextTest::TearDown();
    }

    template <typename Draw>
    void Frame(Draw draw) {
        ImGui::NewFrame();
        draw();
        ImGui::Render();
    }

    std::unique_ptr<RuntimeHmi> hmi;
};

// A socat pseudo-terminal pair; `port()` is the real /dev/pts path of one end.
class SocatPtyPair {
public:
    explicit SocatPtyPair(const std::filesystem::path& folder) : link_(folder / "ttyA") {
        const std::string a = "pty,raw,echo=0,link=" + link_.string();
        const std::string b = "pty,raw,echo=0,link=" + (folder / "ttyB").string();
        const char* argv[] = {"/usr/bin/socat", a.c_str(), b.c_str(), nullptr};
        if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) pid_ = -1;
        for (int i = 0; pid_ > 0 && i < 250; ++i) {
            if (std::filesystem::exists(link_) && std::filesystem::exists(folder / "ttyB")) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::error_code error;
        port_ = std::filesystem::canonical(link_, error).string();
    }
    ~SocatPtyPair() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    const std::string& port() const { return port_; }

private:
    pid_t pid_ = -1;
    std::filesystem::path link_;
    std::string port_;
};
