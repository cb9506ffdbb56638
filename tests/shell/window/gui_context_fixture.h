/*
 * Gives each test its own ImGui context that can run frames with nothing to show them on, and puts
 * the shared appearance settings back afterwards, so one test's changes do not reach the next.
 */
#pragma once

#include <gtest/gtest.h>
#include <imgui.h>

#include "shell/window/appearance_settings.h"

// A GUI context without a window: fonts built in memory, a fixed display size.
class GuiContextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // With no file name ImGui neither reads nor writes saved window layouts.
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1280.0f, 800.0f);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        // Asking for the pixels builds the font atlas, which NewFrame needs; the pixels themselves
        // go unused.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        saved_appearance_ = AppearanceSettings();
    }

    void TearDown() override
    {
        AppearanceSettings() = saved_appearance_;
        ImGui::DestroyContext(context_);
    }

    ImGuiContext* context_ = nullptr;
    HmiAppearanceSettings saved_appearance_;
};
