#pragma once

#include <memory>

#include <imgui.h>

#include "comm/device_session.h"
#include "app/runtime_hmi.h"
#include "support/headless_gui_test.h"

// A GUI context without a window or renderer, and a live application object. Frame() renders one
// editing frame the way the workspace brackets it: edit transaction opened, the window drawn,
// committed at the end.
class ModelWindowTest : public HeadlessGuiTest {
protected:
    void SetUp() override {
        HeadlessGuiTest::SetUp();
        hmi = std::make_unique<RuntimeHmi>(hmi::CreateDeviceSession);
    }

    void TearDown() override {
        hmi.reset();
        HeadlessGuiTest::TearDown();
    }

    template <typename Draw>
    bool Frame(Draw draw) {
        bool changed = false;
        ImGui::NewFrame();
        hmi->BeginEdit();
        draw(changed);
        ImGui::Render();
        if (hmi->CommitEdit()) changed = true;
        return changed;
    }

    std::unique_ptr<RuntimeHmi> hmi;
};
