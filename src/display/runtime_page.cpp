#include <algorithm>

#include <imgui.h>

#include "app/runtime_hmi.h"
#include "runtime/runtime_state.h"
#include "editor/editor_state.h"
#include "display/runtime_page_parts.h"
#include "display/themed_widget.h"

namespace {

int ClampRole(int role) { return std::clamp(role, 1, 3); }

const HmiPage* FindPage(const std::vector<HmiPage>& pages, int id) {
  for (const HmiPage& page : pages)
    if (page.id == id) return &page;
  return nullptr;
}

// A page that can be entered and left: neither popup nor common.
const HmiPage* FindPlainPage(const std::vector<HmiPage>& pages, int id) {
  const HmiPage* page = FindPage(pages, id);
  return page != nullptr && !page->popup && !page->common ? page : nullptr;
}

void TakePendingSwitch(RuntimeHmi& hmi, bool designer) {
  if (hmi.runtime_state->pending_page_id == 0) return;
  const HmiPage* page = FindPage(hmi.pages, hmi.runtime_state->pending_page_id);
  hmi.runtime_state->pending_page_id = 0;
  if (designer || page == nullptr || page->common || !hmi.runtime_state->access_session.HasRole(ClampRole(page->required_role)))
    return;
  hmi.current_page_id = page->id;
  hmi.editor_state->selected_widget_ids.clear();
  hmi.editor_state->primary_widget_id = 0;
  hmi::CloseValueEntries(hmi);
}

void CheckCurrentPage(RuntimeHmi& hmi) {
  const HmiPage* current = FindPage(hmi.pages, hmi.current_page_id);
  if (current != nullptr && !current->popup && hmi.CanOpenPage(*current)) return;
  hmi.current_page_id = -1;
  for (const HmiPage& page : hmi.pages) {
    if (!page.popup && hmi.CanOpenPage(page)) {
      hmi.current_page_id = page.id;
      return;
    }
  }
}

void RunPageEvents(RuntimeHmi& hmi) {
  if (hmi.runtime_state->offline_preview) {
    hmi.runtime_state->entered_page_id = hmi.current_page_id;
    return;
  }
  if (hmi.runtime_state->entered_page_id == hmi.current_page_id) return;
  if (hmi.runtime_state->entered_page_id != 0) {
    if (const HmiPage* left = FindPlainPage(hmi.pages, hmi.runtime_state->entered_page_id))
      hmi.RunPageEvent(*left, left->on_leave, "离开");
  }
  hmi.runtime_state->entered_page_id = hmi.current_page_id;
  if (const HmiPage* shown = FindPlainPage(hmi.pages, hmi.current_page_id))
    hmi.RunPageEvent(*shown, shown->on_enter, "进入");
}

}  // namespace

void hmi::CloseValueEntries(RuntimeHmi& hmi) {
  hmi.widgets.UpdateIf([](const HmiWidget& widget) { return widget.input_open || widget.input_ready; },
                       [](HmiWidget& widget) { widget.input_open = widget.input_ready = false; });
}

std::string RuntimeHmi::CurrentPageName() const {
  const HmiPage* page = FindPage(pages, current_page_id);
  return page != nullptr ? page->name : "未选择页面";
}

void RuntimeHmi::DrawRuntimePage(bool designer, bool& modified, bool popup_body) {
  if (designer) {
    // The designer canvas draws the page while editing; the next runtime frame enters it anew.
    runtime_state->entered_page_id = 0;
    runtime_state->pending_page_id = 0;
    DrawDesigner(modified);
    return;
  }
  if (popup_body) {
    hmi::DrawPopupBody(*this, modified);
    return;
  }
  TakePendingSwitch(*this, false);
  CheckCurrentPage(*this);
  RunPageEvents(*this);

  const char* title = runtime_state->offline_preview ? "离线预览（不连接设备）" : "生产运行页面";
  bool* open = runtime_state->offline_preview ? &editor_state->preview_window_open : nullptr;
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
  if (!runtime_state->offline_preview)
    flags |= ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
             ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus;
  if (ImGui::Begin(title, open, flags)) {
    hmi::DrawStatusRibbon(*this);
    hmi::DrawPageCanvas(*this, modified, false);
  }
  ImGui::End();
}
