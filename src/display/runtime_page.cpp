/*
 * Runs one frame of the runtime page: it settles which page is current, fires the leave and enter
 * events, then draws the ribbon and canvas in an ImGui window. The current page id lives in the
 * model, while the host keeps the page last entered; a difference between the two is what triggers
 * events. Designer and popup frames branch off before any of this. The lookup and page choice
 * helpers also serve the canvas code, whose rehearsals ask for the page to show without changing
 * the model.
 */
#include <algorithm>

#include <imgui.h>

#include "display/display_host.h"
#include "display/display_state.h"
#include "display/runtime_display.h"
#include "display/runtime_page_parts.h"
#include "display/themed_widget.h"
#include "model/project/project_model.h"

namespace {

// Brings a page's required role into 1..3, so a stored 0 is checked as 1 and a 7 as 3.
int ClampRole(int role) { return std::clamp(role, 1, 3); }

// A page that can be entered and left: neither popup nor common.
const HmiPage* FindPlainPage(const std::vector<HmiPage>& pages, int id) {
    const HmiPage* page = hmi::FindPage(pages, id);
    return page != nullptr && !page->popup && !page->common ? page : nullptr;
}

void TakePendingSwitch(HmiProjectModel& model, hmi::DisplayHost& host, bool designer) {
    const int pending = host.TakePendingPage();
    if (pending == 0) return;
    const HmiPage* page = hmi::FindPage(model.pages, pending);
    // The request has already been taken from the host, so one refused here is dropped, not
    // retried next frame.
    if (designer || page == nullptr || page->common || !host.HasRole(ClampRole(page->required_role))) return;
    model.current_page_id = page->id;
    host.ClearSelection();
    hmi::CloseValueEntries(model);
}

void CheckCurrentPage(HmiProjectModel& model, hmi::DisplayHost& host) {
    model.current_page_id = hmi::PageToShow(model, host);
}

// Going from page 3 to page 5 runs 3's leave event, records 5 as entered, then runs 5's enter
// event; later frames find the ids equal and return. An entered id of 0 means no page to leave.
void RunPageEvents(HmiProjectModel& model, hmi::DisplayHost& host) {
    if (host.OfflinePreview()) {
        // Recording the page without running its events keeps the offline preview from triggering
        // them.
        host.SetEnteredPage(model.current_page_id);
        return;
    }
    const int entered = host.EnteredPage();
    if (entered == model.current_page_id) return;
    if (entered != 0) {
        if (const HmiPage* left = FindPlainPage(model.pages, entered)) host.RunPageEvent(*left, left->on_leave, "离开");
    }
    host.SetEnteredPage(model.current_page_id);
    if (const HmiPage* shown = FindPlainPage(model.pages, model.current_page_id))
        host.RunPageEvent(*shown, shown->on_enter, "进入");
}

}  // namespace

int hmi::PageToShow(const HmiProjectModel& model, DisplayHost& host) {
    const HmiPage* current = FindPage(model.pages, model.current_page_id);
    // A popup is never kept as the page shown, even when it is the current id.
    if (current != nullptr && !current->popup && host.CanOpenPage(*current)) return current->id;
    for (const HmiPage& page : model.pages)
        if (!page.popup && host.CanOpenPage(page)) return page.id;
    return -1;
}

const HmiPage* hmi::FindPage(const std::vector<HmiPage>& pages, int id) {
    for (const HmiPage& page : pages)
        if (page.id == id) return &page;
    return nullptr;
}

void hmi::CloseValueEntries(HmiProjectModel& model) {
    model.widgets.UpdateIf([](const HmiWidget& widget) { return widget.input_open || widget.input_ready; },
                           [](HmiWidget& widget) { widget.input_open = widget.input_ready = false; });
}

std::string hmi::CurrentPageName(const HmiProjectModel& model) {
    const HmiPage* page = hmi::FindPage(model.pages, model.current_page_id);
    return page != nullptr ? page->name : "未选择页面";
}

void hmi::DrawRuntimePage(HmiProjectModel& model, DisplayState& display, DisplayHost& host, bool designer,
                          bool& modified, bool popup_body) {
    if (designer) {
        // The designer canvas draws the page while editing; the next runtime frame enters it anew.
        host.SetEnteredPage(0);
        // The result is ignored, so a switch requested while editing is not carried out here.
        host.TakePendingPage();
        host.DrawDesigner(modified);
        return;
    }
    if (popup_body) {
        DrawPopupBody(model, display, host, modified);
        return;
    }
    // Events come last so they compare against the page finally settled on, after any switch or
    // fallback. While entry is held the entered id stays unchanged, so the difference is still
    // there once the hold ends.
    TakePendingSwitch(model, host, false);
    CheckCurrentPage(model, host);
    if (!display.page_entry_held) RunPageEvents(model, host);

    const bool offline = host.OfflinePreview();
    const char* title = offline ? "离线预览（不连接设备）" : "生产运行页面";
    bool open = host.PreviewWindowOpen();
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
    if (!offline)
        flags |= ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus;
    const bool shown = ImGui::Begin(title, offline ? &open : nullptr, flags);
    // The window's close button clears the preview's flag.
    if (offline && !open) host.SetPreviewWindowOpen(false);
    if (shown) {
        DrawStatusRibbon(model, host);
        DrawPageCanvas(model, display, host, modified, false);
    }
    // ImGui requires End for every Begin, even when Begin returned false.
    ImGui::End();
}
