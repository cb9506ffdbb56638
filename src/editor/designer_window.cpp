#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/runtime_hmi.h"
#include "display/themed_widget.h"
#include "display/widget_faces.h"
#include "model/records/enumerations.h"
#include "exchange/component_file.h"
#include "shell/window/sized_text.h"
#include "shell/window/theme_colors.h"

using hmi::DrawDataFace;
using hmi::DrawLampFace;
using hmi::DrawMeterFace;
using hmi::DrawPanel;
using hmi::DrawWidgetFace;

namespace {

constexpr float kMinZoom = 0.1f;
constexpr float kMaxZoom = 4.0f;
constexpr ImU32 kPageOutline = 0xff96826eu;
constexpr ImU32 kGridColor = 0x2d917d69u;
constexpr ImU32 kUnderlayOutline = 0x8cd77391u;
constexpr ImU32 kSelectedFill = 0x23f0821eu;
constexpr ImU32 kSelectedOutline = 0xffffaf41u;
constexpr ImU32 kLockedText = 0xff41b4ffu;
constexpr ImU32 kHandleColor = 0xfffff0d7u;
constexpr ImU32 kGuideColor = 0xd241afffu;
constexpr ImU32 kBandColor = 0x32f08c37u;
constexpr float kHandleFx[8]{0.0f, 0.5f, 1.0f, 1.0f, 1.0f, 0.5f, 0.0f, 0.0f};
constexpr float kHandleFy[8]{0.0f, 0.0f, 0.0f, 0.5f, 1.0f, 1.0f, 1.0f, 0.5f};

struct View {
    ImVec2 corner;
    ImVec2 size;
    ImVec2 origin;
    float zoom;
    ImVec2 Screen(float x, float y) const { return ImVec2(origin.x + zoom * x, origin.y + zoom * y); }
};

const HmiPage* FindPage(const std::vector<HmiPage>& pages, int id) {
    for (const HmiPage& page : pages)
        if (page.id == id) return &page;
    return nullptr;
}

bool IsSelected(const RuntimeHmi& hmi, int id) {
    return std::find(hmi.selected_widget_ids.begin(), hmi.selected_widget_ids.end(), id) !=
           hmi.selected_widget_ids.end();
}

void DrawPreview(RuntimeHmi& hmi, ImDrawList& list, const HmiWidget& source, ImVec2 min, ImVec2 max, float zoom) {
    const HmiWidget widget = hmi.CopyWidgetWithMaster(source);
    const std::uint32_t fill = widget.follow_theme ? ImGui::GetColorU32(ImGuiCol_FrameBg) : widget.background;
    const std::uint32_t text_color =
        widget.follow_theme ? ImGui::ColorConvertFloat4ToU32(PrimaryTextColor()) : widget.foreground;
    switch (widget.type) {
    case kHmiWidgetLamp: DrawLampFace(list, widget, min, max, 0, true, zoom); break;
    case kHmiWidgetMeter:
    case kHmiWidgetProgressBar: DrawMeterFace(list, widget, min, max, "", fill, text_color, zoom); break;
    case kHmiWidgetNumericDisplay:
    case kHmiWidgetNumericInput: {
        char digits[32];
        std::snprintf(digits, sizeof digits, "%.*f", std::clamp(widget.decimal_digits, 0, 9), 0.0);
        DrawDataFace(list, widget, min, max, digits, fill, text_color, zoom);
        break;
    }
    case kHmiWidgetSystemTime: DrawPanel(list, widget, min, max, "2026-09-25 12:34:56", fill, text_color, zoom); break;
    case kHmiWidgetVisionStart: DrawPanel(list, widget, min, max, "启动", fill, text_color, zoom); break;
    case kHmiWidgetVisionStop: DrawPanel(list, widget, min, max, "停止", fill, text_color, zoom); break;
    case kHmiWidgetVisionDisplay: DrawPanel(list, widget, min, max, "视觉图像 · 等待数据", fill, text_color, zoom); break;
    default: DrawWidgetFace(list, widget, min, max, hmi.WidgetText(widget), fill, text_color, zoom); break;
    }
    if (widget.direct_address) {
        list.AddText(ImVec2(min.x + 2.0f, min.y + 2.0f), 0xffffcd6eu,
                     (widget.read_area + std::to_string(widget.read_address)).c_str());
    }
}

void DrawGrid(ImDrawList& list, const View& view, const HmiPage& page) {
    const float step = view.zoom < 0.4f ? 100.0f : 20.0f;
    for (float x = 0.0f; x <= page.design_width; x += step)
        list.AddLine(view.Screen(x, 0.0f), view.Screen(x, page.design_height), kGridColor);
    for (float y = 0.0f; y <= page.design_height; y += step)
        list.AddLine(view.Screen(0.0f, y), view.Screen(page.design_width, y), kGridColor);
}

void DrawRulers(ImDrawList& list, const View& view, const HmiPage& page, ImVec2 pan) {
    const ImVec2 c = view.corner;
    const ImU32 band = ImGui::GetColorU32(ImGuiCol_WindowBg);
    const ImU32 border = ImGui::GetColorU32(ImGuiCol_Border);
    const ImU32 ink = ImGui::GetColorU32(ImGuiCol_TextDisabled);
    list.AddRectFilled(c, ImVec2(c.x + view.size.x, c.y + 20.0f), band);
    list.AddRectFilled(c, ImVec2(c.x + 26.0f, c.y + view.size.y), band);
    list.AddLine(ImVec2(c.x + 26.0f, c.y + 20.0f), ImVec2(c.x + view.size.x, c.y + 20.0f), border);
    list.AddLine(ImVec2(c.x + 26.0f, c.y + 20.0f), ImVec2(c.x + 26.0f, c.y + view.size.y), border);
    const float step = view.zoom < 0.5f ? 200.0f : 100.0f;
    char label[32];
    for (float v = std::max(std::ceil(-pan.x / view.zoom / step) * step, 0.0f); v <= page.design_width; v += step) {
        const float s = view.origin.x + view.zoom * v;
        if (s < c.x + 28.0f || s > c.x + view.size.x) continue;
        list.AddLine(ImVec2(s, c.y + 15.0f), ImVec2(s, c.y + 20.0f), ink);
        std::snprintf(label, sizeof label, "%.0f", v);
        DrawSizedText(list, ImVec2(s + 3.0f, c.y + 1.0f), label, 12.0f, ink);
    }
    for (float v = std::max(std::ceil(-pan.y / view.zoom / step) * step, 0.0f); v <= page.design_height; v += step) {
        const float s = view.origin.y + view.zoom * v;
        if (s < c.y + 22.0f || s > c.y + view.size.y) continue;
        list.AddLine(ImVec2(c.x + 21.0f, s), ImVec2(c.x + 26.0f, s), ink);
        std::snprintf(label, sizeof label, "%.0f", v);
        DrawSizedText(list, ImVec2(c.x + 1.0f, s + 2.0f), label, 10.0f, ink);
    }
    DrawSizedText(list, ImVec2(c.x + 3.0f, c.y + 2.0f), "X/Y", 11.0f, ink);
}

bool KeyPressed(int key) { return ImGui::IsKeyPressed(key, true); }

}  // namespace

void RuntimeHmi::RunDesignerKeys(bool& modified) {
    const ImGuiIO& io = ImGui::GetIO();
    if (io.WantTextInput || ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId)) return;
    if (io.KeyCtrl) {
        if (KeyPressed(ImGui::GetKeyIndex(ImGuiKey_C))) RunSelectionCommand(HmiSelectionCommand::Copy, modified);
        if (KeyPressed(ImGui::GetKeyIndex(ImGuiKey_X))) RunSelectionCommand(HmiSelectionCommand::Cut, modified);
        if (KeyPressed(ImGui::GetKeyIndex(ImGuiKey_V))) RunSelectionCommand(HmiSelectionCommand::Paste, modified);
        if (KeyPressed(ImGui::GetKeyIndex(ImGuiKey_A))) RunSelectionCommand(HmiSelectionCommand::SelectAll, modified);
        // The GUI library has no name for G: the window library's key code indexes its key state.
        if (KeyPressed(GLFW_KEY_G))
            RunSelectionCommand(io.KeyShift ? HmiSelectionCommand::Ungroup : HmiSelectionCommand::Group, modified);
    }
    if (KeyPressed(ImGui::GetKeyIndex(ImGuiKey_Delete))) RunSelectionCommand(HmiSelectionCommand::Delete, modified);
    if (KeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) CancelDesignerGesture();
    const float step = io.KeyShift ? 10.0f : 1.0f;
    const float dx = (KeyPressed(ImGui::GetKeyIndex(ImGuiKey_RightArrow)) ? step : 0.0f) -
                     (KeyPressed(ImGui::GetKeyIndex(ImGuiKey_LeftArrow)) ? step : 0.0f);
    const float dy = (KeyPressed(ImGui::GetKeyIndex(ImGuiKey_DownArrow)) ? step : 0.0f) -
                     (KeyPressed(ImGui::GetKeyIndex(ImGuiKey_UpArrow)) ? step : 0.0f);
    if (dx != 0.0f || dy != 0.0f) NudgeSelection(dx, dy, modified);
}

void RuntimeHmi::DrawDesignerMenus(bool& modified) {
    if (!ImGui::BeginMenuBar()) return;
    const auto command = [&](const char* label, const char* keys, HmiSelectionCommand c, bool enabled = true) {
        if (ImGui::MenuItem(label, keys, false, enabled)) RunSelectionCommand(c, modified);
    };
    if (ImGui::BeginMenu("编辑")) {
        if (ImGui::MenuItem("撤销", "Ctrl+Z", false, !undo_stack.empty())) modified |= Undo();
        if (ImGui::MenuItem("重做", "Ctrl+Y", false, !redo_stack.empty())) modified |= Redo();
        ImGui::Separator();
        command("剪切", "Ctrl+X", HmiSelectionCommand::Cut);
        command("复制", "Ctrl+C", HmiSelectionCommand::Copy);
        command("粘贴", "Ctrl+V", HmiSelectionCommand::Paste, !clipboard.empty());
        command("删除", "Delete", HmiSelectionCommand::Delete);
        command("全选", "Ctrl+A", HmiSelectionCommand::SelectAll);
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("排列")) {
        command("群组", "Ctrl+G", HmiSelectionCommand::Group);
        command("取消群组", "Ctrl+Shift+G", HmiSelectionCommand::Ungroup);
        command("锁定", nullptr, HmiSelectionCommand::Lock);
        command("解锁", nullptr, HmiSelectionCommand::Unlock);
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("组件库")) {
        if (ImGui::MenuItem("浏览组件库…")) component_library_open = component_library_rescan = true;
        if (ImGui::MenuItem("保存选中组件…", nullptr, false, !selected_widget_ids.empty()))
            ComponentFileAction(*this, true, modified);
        if (ImGui::MenuItem("插入组件…")) {
            designer_insert_position = {40.0f, 40.0f};
            ComponentFileAction(*this, false, modified);
        }
        ImGui::EndMenu();
    }
    if (ImGui::MenuItem("返回视觉")) canvas_requested = true;
    ImGui::EndMenuBar();
}

void RuntimeHmi::DrawDesigner(bool& modified) {
    if (!ImGui::Begin("运行页面编程器", nullptr, ImGuiWindowFlags_MenuBar | ImGuiWindowFlags_NoScrollbar)) {
        ImGui::End();
        return;
    }
    DrawDesignerMenus(modified);
    for (const HmiPage& page : pages) {
        ImGui::PushID(page.id);
        if (ImGui::SmallButton(page.name.c_str())) {
            current_page_id = page.id;
            selected_widget_ids.clear();
            primary_widget_id = 0;
            designer_drag_mode = kDesignerDragIdle;
        }
        ImGui::PopID();
        ImGui::SameLine();
    }
    ImGui::NewLine();
    const HmiPage* page = FindPage(pages, current_page_id);
    if (page == nullptr) {
        ImGui::End();
        return;
    }
    if (ImGui::Button("撤销")) modified |= Undo();
    ImGui::SameLine();
    if (ImGui::Button("重做")) modified |= Redo();
    ImGui::SameLine();
    const bool fit = ImGui::Button("适应");
    ImGui::SameLine();
    if (ImGui::Button("1:1")) {
        designer_zoom = 1.0f;
        designer_pan_x = designer_pan_y = 20.0f;
    }
    ImGui::SameLine();
    ImGui::Text("%.0f%%", designer_zoom * 100.0f);
    ImGui::SameLine();
    ImGui::Checkbox("网格", &designer_show_grid);
    ImGui::SameLine();
    ImGui::Checkbox("吸附", &designer_snap);
    ImGui::SameLine();
    ImGui::TextDisabled("滚轮缩放 / 中键平移 / 双击属性 / 方向键微调 / Esc 取消");

    const float canvas_height =
        std::max(ImGui::GetContentRegionAvail().y - ImGui::GetFrameHeightWithSpacing(), 40.0f);
    ImGui::BeginChild("hmi_design_surface", ImVec2(0.0f, canvas_height), true,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    View view{ImGui::GetCursorScreenPos(), ImGui::GetContentRegionAvail(), {}, 1.0f};
    ImGui::InvisibleButton("design_hit_surface", ImVec2(std::max(view.size.x, 1.0f), std::max(view.size.y, 1.0f)),
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                               ImGuiButtonFlags_MouseButtonMiddle);
    const bool hovered = ImGui::IsItemHovered();
    const bool drop_hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    const ImGuiIO& io = ImGui::GetIO();

    if (fit || designer_zoom <= 0.0f || canvas_fit_frames > 0) {
        designer_zoom = std::clamp(std::min((view.size.x - 40.0f) / page->design_width,
                                            (view.size.y - 40.0f) / page->design_height),
                                   kMinZoom, kMaxZoom);
        designer_pan_x = designer_pan_y = 20.0f;
        if (canvas_fit_frames > 0) --canvas_fit_frames;
    }
    const bool popup_open = ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId);
    if (hovered && designer_drag_mode == kDesignerDragIdle && !popup_open) {
        if (io.MouseWheel != 0.0f) {
            const float old_zoom = designer_zoom;
            designer_zoom = std::clamp(old_zoom * std::pow(1.15f, io.MouseWheel), kMinZoom, kMaxZoom);
            const float mx = io.MousePos.x - view.corner.x;
            const float my = io.MousePos.y - view.corner.y;
            designer_pan_x = mx - (mx - designer_pan_x) * designer_zoom / old_zoom;
            designer_pan_y = my - (my - designer_pan_y) * designer_zoom / old_zoom;
        }
        if (ImGui::IsMouseDragging(ImGuiMouseButton_Middle, 0.0f)) {
            designer_pan_x += io.MouseDelta.x;
            designer_pan_y += io.MouseDelta.y;
        }
    }
    view.zoom = designer_zoom;
    view.origin = ImVec2(view.corner.x + designer_pan_x, view.corner.y + designer_pan_y);
    const float mouse_x = (io.MousePos.x - view.origin.x) / view.zoom;
    const float mouse_y = (io.MousePos.y - view.origin.y) / view.zoom;

    // Input before drawing, so the frame shows what the gesture did.
    if (hovered && !popup_open && pending_widget_type < 0 && ImGui::IsMouseClicked(ImGuiMouseButton_Left))
        PressDesigner(mouse_x, mouse_y, io.KeyCtrl);
    if (ImGui::IsMouseDown(ImGuiMouseButton_Left)) DragDesigner(mouse_x, mouse_y, modified);
    if (ImGui::IsMouseReleased(ImGuiMouseButton_Left)) {
        const bool inside = mouse_x >= 0.0f && mouse_y >= 0.0f && mouse_x <= page->design_width &&
                            mouse_y <= page->design_height;
        if (pending_widget_type >= 0 && drop_hovered && inside)
            modified |= DropPaletteWidget(pending_widget_type, mouse_x, mouse_y, designer_message);
        // A library entry dropped on the page always arrives as an independent copy.
        if (!component_drag_path.empty() && drop_hovered && inside)
            modified |= InsertComponentFile(*this, component_drag_path, mouse_x, mouse_y, designer_message);
        component_drag_path.clear();
        pending_widget_type = -1;
        pending_vector_symbol = -1;
        ReleaseDesigner(mouse_x, mouse_y);
    }
    if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows)) RunDesignerKeys(modified);

    ImDrawList& list = *ImGui::GetWindowDrawList();
    const ImVec2 canvas_max(view.corner.x + view.size.x, view.corner.y + view.size.y);
    list.PushClipRect(view.corner, canvas_max, true);
    list.AddRectFilled(view.corner, canvas_max, CanvasBackdropColor());
    const ImVec2 page_min = view.Screen(0.0f, 0.0f);
    const ImVec2 page_max = view.Screen(page->design_width, page->design_height);
    list.AddRectFilled(page_min, page_max, hmi::PageFillColor(page->follow_theme, page->background));
    list.AddRect(page_min, page_max, kPageOutline);
    if (designer_show_grid) DrawGrid(list, view, *page);
    for (int layer : {page->underlay_bottom, page->underlay_middle, page->underlay_top, page->id}) {
        if (layer == 0) continue;
        for (const HmiWidget& widget : widgets) {
            if (widget.page_id != layer) continue;
            const ImVec2 min = view.Screen(widget.x, widget.y);
            const ImVec2 max = view.Screen(widget.x + widget.width, widget.y + widget.height);
            if (max.x < view.corner.x || max.y < view.corner.y || min.x > canvas_max.x || min.y > canvas_max.y)
                continue;
            DrawPreview(*this, list, widget, min, max, view.zoom);
            if (layer != page->id) {
                list.AddRect(min, max, kUnderlayOutline);
            } else if (IsSelected(*this, widget.id)) {
                list.AddRectFilled(min, max, kSelectedFill);
                list.AddRect(min, max, kSelectedOutline, 0.0f, 0, 2.0f);
                if (widget.locked) list.AddText(min, kLockedText, "锁定");
            }
        }
    }
    if (const HmiWidget* widget = DesignerHandleWidget()) {
        for (int h = 0; h < 8; ++h) {
            const ImVec2 p = view.Screen(widget->x + kHandleFx[h] * widget->width, widget->y + kHandleFy[h] * widget->height);
            list.AddRectFilled(ImVec2(p.x - 4.0f, p.y - 4.0f), ImVec2(p.x + 4.0f, p.y + 4.0f), kHandleColor);
        }
    }
    if (designer_drag_mode == -1 && !designer_drag_copies.empty()) {
        const HmiWidget* first = FindWidget(designer_drag_copies.front().id);
        for (const HmiWidget& widget : widgets) {
            if (first == nullptr || widget.page_id != page->id || IsSelected(*this, widget.id)) continue;
            if (std::abs(first->x - widget.x) * view.zoom < 4.0f)
                list.AddLine(view.Screen(widget.x, 0.0f), view.Screen(widget.x, page->design_height), kGuideColor);
            if (std::abs(first->y - widget.y) * view.zoom < 4.0f)
                list.AddLine(view.Screen(0.0f, widget.y), view.Screen(page->design_width, widget.y), kGuideColor);
        }
    }
    if (designer_drag_mode == 8)
        list.AddRectFilled(view.Screen(designer_drag_start_x, designer_drag_start_y), io.MousePos, kBandColor);
    DrawRulers(list, view, *page, ImVec2(designer_pan_x, designer_pan_y));
    list.PopClipRect();
    ImGui::EndChild();

    const bool inside = ImGui::IsMousePosValid() && mouse_x >= 0.0f && mouse_y >= 0.0f &&
                        mouse_x <= page->design_width && mouse_y <= page->design_height;
    if (inside) {
        ImGui::Text("设计 %.0f × %.0f px | X %.1f Y %.1f | 已选 %zu", page->design_width, page->design_height, mouse_x,
                    mouse_y, selected_widget_ids.size());
    } else {
        ImGui::Text("设计 %.0f × %.0f px | X -- Y -- | 已选 %zu", page->design_width, page->design_height,
                    selected_widget_ids.size());
    }
    if (!designer_message.empty()) {
        ImGui::SameLine();
        ImGui::TextColored(ImVec4(1.0f, 0.6f, 0.3f, 1.0f), "%s", designer_message.c_str());
    }
    ImGui::End();
}
