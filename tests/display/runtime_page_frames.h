#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>

#include "display/display_test_host.h"
#include "model/project/project_model.h"

// Frames of the runtime page and its popup in a headless GUI context, the pointer injected through
// the GUI's input state, over a project of three pages (the second for engineers, the third a
// common underlay) and three internal tags. Each frame keeps where the canvases lie, so that
// points are given in canvas coordinates.
class RuntimePageFrames {
protected:
    virtual ~RuntimePageFrames() = default;

    // The project drawn, and one frame of its page and popup (the editor's frame when `designer`).
    virtual HmiProjectModel& PageModel() = 0;
    virtual void DrawPage(bool designer) = 0;

    void AddPagesAndTags() {
        PageModel().pages = {Page(1, "主页", 1), Page(2, "工程师页", 2), Page(3, "公共底图", 1)};
        PageModel().pages[2].common = true;
        AddThreeInternalTags(PageModel());
        PageModel().current_page_id = 1;
    }
    static HmiPage Page(int id, const char* name, int role) {
        HmiPage page;
        page.id = id;
        page.name = name;
        page.required_role = role;
        return page;
    }
    HmiWidget& AddWidget(int type, int tag_id) {
        HmiWidget widget;
        widget.id = static_cast<int>(PageModel().widgets.size()) + 10;
        widget.page_id = 1;
        widget.type = type;
        widget.tag_id = tag_id;
        widget.x = 40.0f;
        widget.y = 40.0f;
        widget.width = 120.0f;
        widget.height = 50.0f;
        widget.follow_theme = false;
        PageModel().widgets.push_back(widget);
        return PageModel().widgets.back();
    }
    // A widget of `type` writing 1 to tag 1 while held and 0 as let go: as a momentary button, or
    // also by a momentary click action.
    HmiWidget& AddMomentary(int type, bool click_action) {
        HmiWidget& widget = AddWidget(type, 1);
        widget.button_action = 3;
        if (click_action) {
            widget.click_action = 3;
            widget.click_value = 1.0;
        }
        return widget;
    }
    HmiTag& Tag(int id) {
        return *PageModel().tags.FindIf([id](const HmiTag& tag) { return tag.id == id; });
    }
    // A popup page 5 "参数" of 400x300.
    static HmiPage PopupPage() {
        HmiPage popup = Page(5, "参数", 1);
        popup.popup = true;
        popup.design_width = 400.0f;
        popup.design_height = 300.0f;
        return popup;
    }

    // One frame with the pointer at `at` (canvas coordinates: of the popup's canvas while
    // `in_popup`), the left button held or not; `designer` draws the editor's frame instead.
    void Frame(ImVec2 at = ImVec2(-1000.0f, -1000.0f), bool down = false, bool designer = false) {
        const ImVec2 origin = in_popup ? popup_canvas_ : canvas_;
        FrameAt(ImVec2(origin.x + at.x, origin.y + at.y), down, designer);
    }
    // The same with the pointer at a place of the display.
    void FrameAt(ImVec2 at, bool down = false, bool designer = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(io.DisplaySize);
        DrawPage(designer);
        ImGui::Render();
        for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
            if (std::strstr(window->Name, "/hmi_canvas") == nullptr) continue;
            (std::strstr(window->Name, "HMI弹出页面") == nullptr ? canvas_ : popup_canvas_) = window->Pos;
        }
    }
    // The pointer comes to `at`, then the left button goes down there.
    void Press(ImVec2 at) {
        Frame(at, false);
        Frame(at, true);
    }
    void Click(ImVec2 at) {
        Press(at);
        Frame(at, false);
    }

    bool in_popup = false;
    ImVec2 canvas_{0.0f, 0.0f};
    ImVec2 popup_canvas_{0.0f, 0.0f};
};
