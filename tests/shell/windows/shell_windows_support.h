#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <imgui.h>

#include "comm/device_session.h"
#include "app/runtime_hmi.h"
#include "support/gui_context_test.h"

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
