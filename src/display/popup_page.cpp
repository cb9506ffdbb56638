/*
 * Draws the popup page over the shown page once a frame and keeps the window in step with the
 * host's state. PopupPage is the page asked for and EnteredPopup the one whose enter event has
 * run; comparing them decides which leave and enter events run. The page is drawn through the
 * ordinary runtime page drawing, with the model's current page swapped for that time.
 */
#include <algorithm>

#include <imgui.h>

#include "display/display_host.h"
#include "display/runtime_display.h"
#include "display/runtime_page_parts.h"
#include "model/project/project_model.h"

namespace {

// Null for id 0, an unknown id, or a page that is common or no popup; the window is then closed as
// if none were asked for.
const HmiPage* FindPopupPage(const std::vector<HmiPage>& pages, int id) {
    if (id == 0) return nullptr;
    for (const HmiPage& page : pages)
        if (page.id == id && page.popup && !page.common) return &page;
    return nullptr;
}

// Restores the shown page when the popup body ends, also by an exception.
class CurrentPageSwap {
public:
    CurrentPageSwap(HmiProjectModel& model, int page_id) : model_(model), saved_(model.current_page_id) {
        model.current_page_id = page_id;
    }
    ~CurrentPageSwap() { model_.current_page_id = saved_; }
    CurrentPageSwap(const CurrentPageSwap&) = delete;
    CurrentPageSwap& operator=(const CurrentPageSwap&) = delete;

private:
    HmiProjectModel& model_;
    int saved_;
};

}  // namespace

namespace hmi {

const char* PopupWindowName(bool offline_preview) {
    // ImGui shows only the text before ## but identifies the window by the whole name, so both
    // titles look alike while their open states stay separate.
    return offline_preview ? "HMI弹出页面##offline_preview" : "HMI弹出页面";
}

void ClosePopupWindow(const char* name) {
    if (!ImGui::IsPopupOpen(name)) return;
    // A modal is closed from inside its own begin; it is drawn empty for this one frame.
    if (ImGui::BeginPopupModal(name)) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
}

}  // namespace hmi

namespace {

// One frame of the popup window; the page frame ends after it.
void DrawPopupWindow(HmiProjectModel& model, hmi::DisplayState& display, hmi::DisplayHost& host, bool editor_mode,
                     bool& modified) {
    const bool offline = host.OfflinePreview();
    const char* window = hmi::PopupWindowName(offline);
    if (editor_mode) {
        host.SetPopupVisible(false);
        host.SetPopupPage(0);
        host.SetEnteredPopup(0);
        hmi::ClosePopupWindow(window);
        return;
    }
    const HmiPage* page = FindPopupPage(model.pages, host.PopupPage());
    if (!offline && page != nullptr && !host.CanOpenPage(*page)) {
        host.SetPopupVisible(false);
        host.RequestLogin();
        // The entered popup is kept: a later frame that finds no page asked for runs its leave
        // event and closes the window.
        host.SetPopupPage(0);
        return;
    }
    if (host.PopupVisible() && page != nullptr) {
        if (offline) {
            host.SetEnteredPopup(page->id);
        } else if (host.EnteredPopup() != page->id) {
            // Going straight from one popup to another leaves the first before entering the
            // second; the preview above runs neither event.
            if (const HmiPage* left = FindPopupPage(model.pages, host.EnteredPopup()))
                host.RunPageEvent(*left, left->on_leave, "离开");
            host.SetEnteredPopup(page->id);
            host.RunPageEvent(*page, page->on_enter, "进入");
        }
        if (!ImGui::IsPopupOpen(window)) {
            const ImVec2 display = ImGui::GetIO().DisplaySize;
            // On a 1920×1080 display, a page of 800×600 gets a window of 832×690, while one 1900
            // wide is held to 1728.
            ImGui::SetNextWindowSize(ImVec2(std::min(0.9f * display.x, page->design_width + 32.0f),
                                            std::min(0.9f * display.y, page->design_height + 90.0f)));
            ImGui::OpenPopup(window);
        }
        const CurrentPageSwap swap(model, page->id);
        hmi::DrawRuntimePage(model, display, host, false, modified, true);
        return;
    }
    if (!offline) {
        if (const HmiPage* left = FindPopupPage(model.pages, host.EnteredPopup()))
            host.RunPageEvent(*left, left->on_leave, "离开");
    }
    // Cleared only after the leave event above, which finds its page by this id; later frames then
    // do not run it again.
    host.SetEnteredPopup(0);
    hmi::ClosePopupWindow(window);
    host.SetPopupPage(0);
}

}  // namespace

void hmi::DrawPopupPage(HmiProjectModel& model, DisplayState& display, DisplayHost& host, bool editor_mode,
                        bool& modified) {
    // The page swap is undone when this call returns, so EndPageFrame works with the shown page as
    // current again.
    DrawPopupWindow(model, display, host, editor_mode, modified);
    EndPageFrame(model, display, host);
}
