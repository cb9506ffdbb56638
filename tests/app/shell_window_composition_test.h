#pragma once

#include <memory>

#include <imgui.h>

#include "app/runtime_hmi.h"
#include "comm/device_session.h"
#include "support/gui_context_test.h"

// A GUI context without a window or renderer, a live application object, and the process-wide
// appearance put back afterwards: for the shell's windows that drive the whole program.
class ShellWindowCompositionTest : public GuiContextTest {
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
