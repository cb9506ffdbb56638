#pragma once

#include <gtest/gtest.h>
#include <imgui.h>

// A GUI context without a window or renderer: fonts built in memory, a fixed display size.
class HeadlessGuiTest : public ::testing::Test {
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
    }

    void TearDown() override { ImGui::DestroyContext(context_); }

private:
    ImGuiContext* context_ = nullptr;
};
