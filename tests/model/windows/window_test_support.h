#pragma once

#include <memory>

#include <gtest/gtest.h>
#include <imgui.h>

#include "comm/device_session.h"
#include "model/app/runtime_hmi.h"

// A GUI context without a window or renderer, and a live application object. Frame() renders one
// editing frame the way the workspace brackets it: edit transaction opened, the window drawn,
// committed at the end.
class ModelWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1280.0f, 800.0f);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        hmi = std::make_unique<RuntimeHmi>(hmi::CreateDeviceSession);
    }

    void TearDown() override {
        hmi.reset();
        ImGui::DestroyContext(context_);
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

private:
    ImGuiContext* context_ = nullptr;
};
