#include <algorithm>

#include <imgui.h>

#include "app/runtime_hmi.h"
#include "runtime/runtime_state.h"
#include "display/runtime_page_parts.h"

namespace {

const HmiPage* FindPopupPage(const std::vector<HmiPage>& pages, int id) {
  if (id == 0) return nullptr;
  for (const HmiPage& page : pages)
    if (page.id == id && page.popup && !page.common) return &page;
  return nullptr;
}

// Restores the shown page when the popup body ends, also by an exception.
class CurrentPageSwap {
public:
  CurrentPageSwap(RuntimeHmi& hmi, int page_id) : hmi_(hmi), saved_(hmi.current_page_id) { hmi.current_page_id = page_id; }
  ~CurrentPageSwap() { hmi_.current_page_id = saved_; }
  CurrentPageSwap(const CurrentPageSwap&) = delete;
  CurrentPageSwap& operator=(const CurrentPageSwap&) = delete;

private:
  RuntimeHmi& hmi_;
  int saved_;
};

}  // namespace

namespace hmi {

const char* PopupWindowName(bool offline_preview) {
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
void DrawPopupWindow(RuntimeHmi& hmi, bool editor_mode, bool& modified) {
  const char* window = hmi::PopupWindowName(hmi.runtime_state->offline_preview);
  if (editor_mode) {
    hmi.runtime_state->popup_visible = false;
    hmi.runtime_state->popup_page_id = 0;
    hmi.runtime_state->entered_popup_id = 0;
    hmi::ClosePopupWindow(window);
    return;
  }
  const HmiPage* page = FindPopupPage(hmi.pages, hmi.runtime_state->popup_page_id);
  if (!hmi.runtime_state->offline_preview && page != nullptr && !hmi.CanOpenPage(*page)) {
    hmi.runtime_state->popup_visible = false;
    hmi.runtime_state->login_prompt_requested = true;
    hmi.runtime_state->popup_page_id = 0;
    return;
  }
  if (hmi.runtime_state->popup_visible && page != nullptr) {
    if (hmi.runtime_state->offline_preview) {
      hmi.runtime_state->entered_popup_id = page->id;
    } else if (hmi.runtime_state->entered_popup_id != page->id) {
      if (const HmiPage* left = FindPopupPage(hmi.pages, hmi.runtime_state->entered_popup_id))
        hmi.RunPageEvent(*left, left->on_leave, "离开");
      hmi.runtime_state->entered_popup_id = page->id;
      hmi.RunPageEvent(*page, page->on_enter, "进入");
    }
    if (!ImGui::IsPopupOpen(window)) {
      const ImVec2 display = ImGui::GetIO().DisplaySize;
      ImGui::SetNextWindowSize(ImVec2(std::min(0.9f * display.x, page->design_width + 32.0f),
                                      std::min(0.9f * display.y, page->design_height + 90.0f)));
      ImGui::OpenPopup(window);
    }
    const CurrentPageSwap swap(hmi, page->id);
    hmi.DrawRuntimePage(false, modified, true);
    return;
  }
  if (!hmi.runtime_state->offline_preview) {
    if (const HmiPage* left = FindPopupPage(hmi.pages, hmi.runtime_state->entered_popup_id))
      hmi.RunPageEvent(*left, left->on_leave, "离开");
  }
  hmi.runtime_state->entered_popup_id = 0;
  hmi::ClosePopupWindow(window);
  hmi.runtime_state->popup_page_id = 0;
}

}  // namespace

void RuntimeHmi::DrawPopupPage(bool editor_mode, bool& modified) {
  DrawPopupWindow(*this, editor_mode, modified);
  hmi::EndPageFrame(*this);
}
