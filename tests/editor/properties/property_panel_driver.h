#pragma once

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

#include <imgui_internal.h>

#include "editor/editor_state.h"
#include "editor/properties/property_panel.h"
#include "model/project/project_model_test_support.h"
#include "support/headless_gui_test.h"
#include "support/pointer_driver.h"
#include "test_property_host.h"

// The docked property panel in a window tall enough that every field of a page is in view, with
// the pointer and keyboard driving its labelled rows.
class PropertyPanelTest : public HeadlessGuiTest {
protected:
    void SetUp() override {
        HeadlessGuiTest::SetUp();
        ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 2600.0f);
        driver = std::make_unique<PointerDriver>("组态属性", [this] { Draw(); });
    }

    void Draw() {
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(620.0f, 2500.0f));
        hmi::DrawProperties(*model, editor, host, modified, false);
    }

    HmiWidget& Add(int id, int type) {
        HmiWidget widget;
        widget.id = id;
        widget.type = type;
        widget.page_id = model->current_page_id;
        model->widgets.push_back(widget);
        return model->widgets.back();
    }

    HmiWidget& Shown() { return *host.FindWidget(editor.primary_widget_id); }

    void Show(int widget_id, int page) {
        editor.primary_widget_id = widget_id;
        editor.property_pages[widget_id] = page;
    }

    // The scope rows of the panel draw in: the content region of a widget, else the window.
    ImGuiID Scope(std::initializer_list<int> inner = {}) {
        driver->Step();
        ImGuiID scope = ImGui::FindWindowByName("组态属性")->ID;
        for (ImGuiWindow* window : GImGui->Windows)
            if (window->Active &&
                std::strncmp(window->Name, "组态属性/property_content", std::strlen("组态属性/property_content")) == 0)
                scope = window->ID;
        for (const int id : inner) scope = ImHashData(&id, sizeof id, scope);
        return scope;
    }

    // The input of a property row; `component` picks one field of a two-field row.
    ImGuiID Row(const char* label, std::initializer_list<int> inner = {}, int component = -1) {
        const ImGuiID value = ImHashStr("##value", 0, ImHashStr("property", 0, ImHashStr(label, 0, Scope(inner))));
        return component < 0 ? value : ImHashData(&component, sizeof component, value);
    }

    ImGuiID Item(const char* label, std::initializer_list<int> inner = {}) { return ImHashStr(label, 0, Scope(inner)); }

    // Types over a field's text (a drag field turns into text on Ctrl+click) and leaves the field.
    bool Type(ImGuiID field, const char* text, bool drag) {
        if (!driver->Click(field, drag)) return false;
        if (!drag) {
            ImGuiIO& io = ImGui::GetIO();
            io.KeyMap[ImGuiKey_A] = 'A';
            io.KeysDown['A'] = true;
            driver->Step(ImVec2(-100.0f, -100.0f), false, true);
            io.KeysDown['A'] = false;
        }
        ImGui::GetIO().AddInputCharactersUTF8(text);
        driver->Step();
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_Enter] = 13;
        io.KeysDown[13] = true;
        driver->Step();
        io.KeysDown[13] = false;
        driver->Step();
        return true;
    }

    bool Contains(const char* text) { return driver->Text().find(text) != std::string::npos; }

    std::unique_ptr<TestProjectModel> model = MakeModel();
    hmi::EditorState editor;
    TestPropertyHost host{*model};
    std::unique_ptr<PointerDriver> driver;
    bool modified = false;
};
