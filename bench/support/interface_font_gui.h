#pragma once

#include <imgui.h>

#include "window/gui_buffers.h"
#include "window/interface_font.h"

// A GUI context without a window or renderer, at the workbench's default window size, with the
// interface font built and the program's allocator for the GUI's buffers; destroyed with the object.
class InterfaceFontGui {
public:
    InterfaceFontGui() : context_(MakeContext()) {
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1440.0f, 920.0f);
        io.DeltaTime = 1.0f / 60.0f;
        LoadInterfaceFont();
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
    }
    ~InterfaceFontGui() { ImGui::DestroyContext(context_); }
    InterfaceFontGui(const InterfaceFontGui&) = delete;
    InterfaceFontGui& operator=(const InterfaceFontGui&) = delete;

private:
    static ImGuiContext* MakeContext() {
        UseLargePagesForGuiBuffers();
        return ImGui::CreateContext();
    }

    ImGuiContext* context_;
};
