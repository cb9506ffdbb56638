/*
 * Draws the designer window and turns mouse and keyboard input on its canvas into edits of the
 * model. A frame runs in a fixed order: menus, page buttons and toolbar, then the fit, wheel zoom
 * and pan that settle the view, then presses, drags, drops and keys, and only then the drawing, so
 * the picture already holds the frame's edits. Zoom, pan, canvas rectangle and drag mode live in
 * EditorState between frames, while View is rebuilt from them each time. The placement functions
 * are shared with the rehearsal, which needs the same numbers as the canvas.
 */
#include "editor/designer_window.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <utility>
#include <vector>

#include "display/draw_list_room.h"
#include "display/face_cache.h"
#include "display/runtime_page_parts.h"
#include "display/themed_widget.h"
#include "display/widget_fields_prefetch.h"
#include "editor/designer_gestures.h"
#include "editor/designer_menus.h"
#include "editor/designer_preview.h"
#include "editor/selection_commands.h"
#include "platform/memory_prefetch.h"
#include "runtime/record_index.h"
#include "window/literal_label.h"
#include "window/sized_text.h"
#include "window/theme_colors.h"

namespace {

// The limits bind both the wheel and the fit, so a very large page may not fit whole even at the
// lowest zoom.
constexpr float kMinZoom = 0.1f;
constexpr float kMaxZoom = 4.0f;
// A fitted page's corner lies this far into the canvas.
constexpr float kFitPan = 20.0f;
// In ImGui's default layout a packed colour reads alpha, blue, green, red from the high byte down:
// 0xffffaf41 is opaque with blue 255, green 175 and red 65.
constexpr ImU32 kPageOutline = 0xff96826eu;
constexpr ImU32 kGridColor = 0x2d917d69u;
constexpr ImU32 kUnderlayOutline = 0x8cd77391u;
constexpr ImU32 kSelectedFill = 0x23f0821eu;
constexpr ImU32 kSelectedOutline = 0xffffaf41u;
constexpr ImU32 kLockedText = 0xff41b4ffu;
constexpr ImU32 kHandleColor = 0xfffff0d7u;
constexpr ImU32 kGuideColor = 0xd241afffu;
constexpr ImU32 kBandColor = 0x32f08c37u;

// Maps design units to screen pixels. The corner is the canvas's top left on the screen, the
// origin is where design point 0,0 lands, and they differ by the pan. With origin.x 120 and zoom
// 2, design x 30 lands on pixel 180.
struct View {
    ImVec2 corner;
    ImVec2 size;
    ImVec2 origin;
    float zoom;
    ImVec2 Screen(float x, float y) const { return ImVec2(origin.x + zoom * x, origin.y + zoom * y); }
};

// The selection, sorted once per frame into a buffer that keeps its capacity, so that a page
// with everything selected is not searched linearly for every widget.
class SelectionLookup {
public:
    // The buffer is shared by all lookups of a thread, so a second one built while the first is in
    // use would replace its ids.
    explicit SelectionLookup(const std::vector<int>& ids) {
        sorted_.assign(ids.begin(), ids.end());
        std::sort(sorted_.begin(), sorted_.end());
    }
    // The binary search relies on the constructor's sort; nothing else may write to the buffer.
    bool Contains(int id) const { return std::binary_search(sorted_.begin(), sorted_.end(), id); }

private:
    static inline thread_local std::vector<int> sorted_;
};

// Grid lines only where the canvas shows the page.
void DrawGrid(ImDrawList& list, const View& view, const HmiPage& page) {
    // Below 40 % the lines move from 20 to 100 units apart, so they stay at least 10 pixels apart
    // down to the lowest zoom of 0.1.
    const float step = view.zoom < 0.4f ? 100.0f : 20.0f;
    // The canvas's left edge in design units, rounded down to a grid line and held at the page
    // edge. With corner 100, origin -150 and zoom 1 the edge is at 250, so the first line is at
    // 240.
    const float first_x = std::max(std::floor((view.corner.x - view.origin.x) / view.zoom / step) * step, 0.0f);
    const float last_x = std::min((view.corner.x + view.size.x - view.origin.x) / view.zoom, page.design_width);
    const float first_y = std::max(std::floor((view.corner.y - view.origin.y) / view.zoom / step) * step, 0.0f);
    const float last_y = std::min((view.corner.y + view.size.y - view.origin.y) / view.zoom, page.design_height);
    // With the page wholly right of or below the canvas, the last position is negative while the
    // first is held at 0, and nothing is drawn.
    if (last_x < first_x || last_y < first_y) return;
    for (float x = first_x; x <= last_x; x += step)
        list.AddLine(view.Screen(x, first_y), view.Screen(x, last_y), kGridColor);
    for (float y = first_y; y <= last_y; y += step)
        list.AddLine(view.Screen(first_x, y), view.Screen(last_x, y), kGridColor);
}

// The left band is 26 pixels wide and the top band 20 high; RevealWidget counts on the same sizes
// when it decides whether a widget is covered.
void DrawRulers(ImDrawList& list, const View& view, const HmiPage& page, ImVec2 pan) {
    const ImVec2 c = view.corner;
    const ImU32 band = ImGui::GetColorU32(ImGuiCol_WindowBg);
    const ImU32 border = ImGui::GetColorU32(ImGuiCol_Border);
    const ImU32 ink = ImGui::GetColorU32(ImGuiCol_TextDisabled);
    list.AddRectFilled(c, ImVec2(c.x + view.size.x, c.y + 20.0f), band);
    list.AddRectFilled(c, ImVec2(c.x + 26.0f, c.y + view.size.y), band);
    list.AddLine(ImVec2(c.x + 26.0f, c.y + 20.0f), ImVec2(c.x + view.size.x, c.y + 20.0f), border);
    list.AddLine(ImVec2(c.x + 26.0f, c.y + 20.0f), ImVec2(c.x + 26.0f, c.y + view.size.y), border);
    // Marks stay at least 50 pixels apart until the zoom falls below 0.25: 100 units at zoom 0.5
    // are 50 pixels, and just below that 200 units are nearly 100.
    const float step = view.zoom < 0.5f ? 200.0f : 100.0f;
    char label[32];
    // The negated pan divided by the zoom is the design x at the canvas's left edge; rounding up
    // gives the first mark inside. A pan of -250 at zoom 1 starts at 300, a positive pan starts at
    // 0.
    for (float v = std::max(std::ceil(-pan.x / view.zoom / step) * step, 0.0f); v <= page.design_width; v += step) {
        const float s = view.origin.x + view.zoom * v;
        // Marks that would run into the left band are left out, as are those past the right edge.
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

// The widgets and their cached previews lie all over memory: while one widget draws, the ones
// further on are loaded in steps, each bringing what the next step reads (the widget's page and
// id, then the fields its preview reads, its preview's record and where its tag is indexed, then
// the preview's key and the tag).
HMI_PREFETCH_INLINE void PrefetchPreviewsAhead(const hmi::FaceCache& faces, const RecordList<HmiWidget>& widgets,
                                               const RecordList<HmiTag>& tags, const hmi::RecordIndex& tag_index,
                                               std::size_t i, int layer) {
    // The distances must shrink from step to step: the page id compared four widgets ahead was
    // requested when that widget was eight ahead, and the keys two ahead follow the entries
    // requested at four.
    constexpr std::size_t kIdsAhead = 8;
    constexpr std::size_t kEntriesAhead = 4;
    constexpr std::size_t kKeysAhead = 2;
    if (i + kIdsAhead < widgets.size()) {
        const HmiWidget& later = widgets[i + kIdsAhead];
        hmi::platform::PrefetchForReading(&later.page_id, sizeof(later.page_id));
        hmi::platform::PrefetchForReading(&later.x, 4 * sizeof(later.x));
        hmi::platform::PrefetchForReading(&later.tag_id, sizeof(later.tag_id));
    }
    // The size test keeps the index inside the list near its end, and the layer test spares loads
    // for widgets this pass will not draw.
    if (i + kEntriesAhead < widgets.size() && widgets[i + kEntriesAhead].page_id == layer) {
        const HmiWidget& later = widgets[i + kEntriesAhead];
        hmi::PrefetchDrawnFields(later);
        faces.PrefetchEntry(later.id);
        tag_index.PrefetchSlot(later.tag_id);
    }
    if (i + kKeysAhead < widgets.size() && widgets[i + kKeysAhead].page_id == layer) {
        faces.Prefetch(widgets[i + kKeysAhead].id);
        tag_index.Prefetch(tags, widgets[i + kKeysAhead].tag_id);
    }
}

// With repeat on, a held key reports again at ImGui's repeat rate, so holding an arrow keeps
// nudging.
bool KeyPressed(int key) { return ImGui::IsKeyPressed(key, true); }

// Scrolls the canvas so that the widget is seen whole, centred, when it is not; the zoom stays.
void RevealWidget(HmiProjectModel& model, hmi::EditorState& state, const View& view) {
    const HmiWidget* widget = hmi::FindWidget(model, state.designer_reveal_widget_id);
    // The request is taken back before the checks, so a widget that is gone or lies on another
    // page is not looked for again in the next frame.
    state.designer_reveal_widget_id = 0;
    if (widget == nullptr || widget->page_id != model.current_page_id) return;
    const ImVec2 min = view.Screen(widget->x, widget->y);
    const ImVec2 max = view.Screen(widget->x + widget->width, widget->y + widget->height);
    // The rulers cover the top and left bands of the canvas.
    const bool seen = min.x >= view.corner.x + 26.0f && min.y >= view.corner.y + 20.0f &&
                      max.x <= view.corner.x + view.size.x && max.y <= view.corner.y + view.size.y;
    if (seen) return;
    // Puts the widget's centre at the canvas's centre. In a canvas 800 wide at zoom 2, a centre at
    // design x 300 gives pan 400 - 600 = -200, and 2 * 300 - 200 is 400 again.
    state.designer_pan_x = view.size.x * 0.5f - view.zoom * (widget->x + widget->width * 0.5f);
    state.designer_pan_y = view.size.y * 0.5f - view.zoom * (widget->y + widget->height * 0.5f);
}

// The next toolbar item goes on the same line when it fits there whole, else on a new line.
void NextToolbarItem(float width) {
    // The room left can only be measured once the cursor stands behind the previous item; NewLine
    // then gives that place up.
    ImGui::SameLine();
    if (ImGui::GetContentRegionAvail().x < width) ImGui::NewLine();
}

// Follows ImGui's own button size, text plus padding on both sides. CalcTextSize as called here
// also counts text after ##, so a label with a hidden id would measure too wide.
float ButtonWidth(const char* label) { return ImGui::CalcTextSize(label).x + 2.0f * ImGui::GetStyle().FramePadding.x; }

// A checkbox is a square as high as a frame, then the inner spacing, then its text.
float CheckboxWidth(const char* label) {
    return ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x + ImGui::CalcTextSize(label).x;
}

bool ToolbarButton(const char* label) {
    NextToolbarItem(ButtonWidth(label));
    return ImGui::Button(label);
}

void ToolbarCheckbox(const char* label, bool& value) {
    NextToolbarItem(CheckboxWidth(label));
    ImGui::Checkbox(label, &value);
}

// The fit is only reported to the caller, because the canvas it must fit has no size until its
// child window has begun.
void DrawToolbar(HmiProjectModel& model, hmi::EditorState& state, hmi::DesignerHost& host, bool& modified, bool& fit) {
    if (ImGui::Button("撤销")) modified |= model.Undo();
    if (ToolbarButton("重做")) modified |= model.Redo();
    fit = ToolbarButton("适应");
    if (ToolbarButton("1:1")) {
        state.designer_zoom = 1.0f;
        state.designer_pan_x = state.designer_pan_y = 20.0f;
    }
    // Formatted before this frame's fit and wheel are applied, so the figure follows them one
    // frame later.
    char zoom[16];
    std::snprintf(zoom, sizeof zoom, "%.0f%%", state.designer_zoom * 100.0f);
    NextToolbarItem(ImGui::CalcTextSize(zoom).x);
    ImGui::TextUnformatted(zoom);
    ToolbarCheckbox("网格", state.designer_show_grid);
    ToolbarCheckbox("吸附", state.designer_snap);
    if (ToolbarButton("离线预览")) host.OpenOfflinePreview();
    if (ToolbarButton("图片资源")) host.OpenImageResources();
    if (ToolbarButton("连接检查")) host.OpenConnectionCheck();
    if (ToolbarButton("编译工程")) host.OpenBuildPrecheck();
    // The help wraps on a line of its own when the rest of this one cannot hold it.
    constexpr const char* kHelp = "滚轮缩放 / 中键平移 / 双击属性 / 方向键微调 / Esc 取消";
    NextToolbarItem(ImGui::CalcTextSize(kHelp).x);
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    // A wrap position of 0 wraps at the right edge of the window's content.
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(kHelp);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

}  // namespace

namespace hmi {

// A preview that only touches the canvas edge counts as shown. The reach extends the right side
// alone: with the canvas starting at x 100, a widget ending at 40 with a reach of 800 counts up to
// 840 and is drawn for its unit.
bool PreviewShows(ImVec2 min, ImVec2 max, float unit_reach, ImVec2 corner, ImVec2 canvas_max) {
    return !(max.x + unit_reach < corner.x || max.y < corner.y || min.x > canvas_max.x || min.y > canvas_max.y);
}

// A zoom of 0 or less means the page was never placed; a positive frame count asks for the fit to
// be repeated in that many frames.
bool FitsNextFrame(const EditorState& state) { return state.designer_zoom <= 0.0f || state.canvas_fit_frames > 0; }

// The tighter direction decides, after the margin is taken off both sides. A 1600 x 900 page in an
// 840 x 640 canvas gives 0.5 and 0.67, so 0.5. A canvas smaller than the margins gives a negative
// ratio, which the clamp lifts to the lowest zoom.
float DesignerFitZoom(float canvas_width, float canvas_height, const HmiPage& page) {
    return std::clamp(std::min((canvas_width - 2.0f * kFitPan) / page.design_width,
                               (canvas_height - 2.0f * kFitPan) / page.design_height),
                      kMinZoom, kMaxZoom);
}

// Must agree with the fit in DrawDesigner: if one changes alone, the rehearsal prepares previews
// at a zoom or position the canvas does not use. Toolbar, wheel and mouse input of the coming
// frame cannot be foreseen here.
DesignerPlacement NextDesignerPlacement(const EditorState& state, const HmiPage& page) {
    if (!FitsNextFrame(state)) return {state.designer_zoom, state.designer_pan_x, state.designer_pan_y};
    return {DesignerFitZoom(state.designer_canvas_width, state.designer_canvas_height, page), kFitPan, kFitPan};
}

void RunDesignerKeys(HmiProjectModel& model, EditorState& state, DesignerHost& host, bool& modified) {
    const ImGuiIO& io = ImGui::GetIO();
    // While text is typed or a popup is open the keys belong there; otherwise Delete in a text
    // field would also delete the selected widgets.
    if (io.WantTextInput || ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId)) return;
    if (io.KeyCtrl) {
        if (KeyPressed(ImGui::GetKeyIndex(ImGuiKey_C)))
            RunSelectionCommand(model, state, HmiSelectionCommand::Copy, modified);
        if (KeyPressed(ImGui::GetKeyIndex(ImGuiKey_X)))
            RunSelectionCommand(model, state, HmiSelectionCommand::Cut, modified);
        if (KeyPressed(ImGui::GetKeyIndex(ImGuiKey_V)))
            RunSelectionCommand(model, state, HmiSelectionCommand::Paste, modified);
        if (KeyPressed(ImGui::GetKeyIndex(ImGuiKey_A)))
            RunSelectionCommand(model, state, HmiSelectionCommand::SelectAll, modified);
        // The GUI library has no name for G: the window library's key code indexes its key state.
        if (KeyPressed(GLFW_KEY_G))
            RunSelectionCommand(model, state, io.KeyShift ? HmiSelectionCommand::Ungroup : HmiSelectionCommand::Group,
                                modified);
    }
    if (KeyPressed(ImGui::GetKeyIndex(ImGuiKey_Delete)))
        RunSelectionCommand(model, state, HmiSelectionCommand::Delete, modified);
    if (KeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) CancelDesignerGesture(model, state, host);
    // The step is in design units, so the distance on the screen grows with the zoom.
    const float step = io.KeyShift ? 10.0f : 1.0f;
    // Opposite arrows pressed in one frame cancel out, and two neighbouring ones make a single
    // diagonal nudge.
    const float dx = (KeyPressed(ImGui::GetKeyIndex(ImGuiKey_RightArrow)) ? step : 0.0f) -
                     (KeyPressed(ImGui::GetKeyIndex(ImGuiKey_LeftArrow)) ? step : 0.0f);
    const float dy = (KeyPressed(ImGui::GetKeyIndex(ImGuiKey_DownArrow)) ? step : 0.0f) -
                     (KeyPressed(ImGui::GetKeyIndex(ImGuiKey_UpArrow)) ? step : 0.0f);
    if (dx != 0.0f || dy != 0.0f) NudgeSelection(model, state, dx, dy, modified);
}

void DrawDesigner(HmiProjectModel& model, EditorState& state, DesignerHost& host, bool& modified) {
    // Begin returns false when the window is collapsed or fully clipped, and ImGui still requires
    // the matching End; the early returns further down call it for the same reason.
    if (!ImGui::Begin("运行页面编程器", nullptr, ImGuiWindowFlags_MenuBar | ImGuiWindowFlags_NoScrollbar)) {
        ImGui::End();
        return;
    }
    DrawDesignerMenus(model, state, host, modified);
    for (const HmiPage& page : model.pages) {
        if (LiteralSmallButton({page.name, page.id})) ShowDesignerPage(model, state, page.id);
        ImGui::SameLine();
    }
    // Ends the line that the last page button's SameLine left open.
    ImGui::NewLine();
    if (FindPage(model.pages, model.current_page_id) == nullptr) {
        ImGui::End();
        return;
    }
    bool fit = false;
    DrawToolbar(model, state, host, modified, fit);
    // The toolbar's undo and redo replace the page list: the page is looked up after it.
    const HmiPage* page = FindPage(model.pages, model.current_page_id);
    if (page == nullptr) {
        ImGui::End();
        return;
    }

    // One row stays free below the canvas for the status line. In a very low window the canvas
    // keeps 40 pixels.
    const float canvas_height = std::max(ImGui::GetContentRegionAvail().y - ImGui::GetFrameHeightWithSpacing(), 40.0f);
    // Scrolling is off because the wheel zooms and the pan in the state moves the content.
    ImGui::BeginChild("hmi_design_surface", ImVec2(0.0f, canvas_height), true,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    // The origin stays empty until fit, wheel, pan and reveal have settled the pan.
    View view{ImGui::GetCursorScreenPos(), ImGui::GetContentRegionAvail(), {}, 1.0f};
    // One invisible item takes the canvas's clicks, so that a drag there does not move the window.
    // ImGui does not accept an item of size 0, hence the minimum of 1.
    ImGui::InvisibleButton(
        "design_hit_surface", ImVec2(std::max(view.size.x, 1.0f), std::max(view.size.y, 1.0f)),
        ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight | ImGuiButtonFlags_MouseButtonMiddle);
    const bool hovered = ImGui::IsItemHovered();
    // An item being dragged from elsewhere is the active item and blocks the plain hover test; the
    // drop must see the canvas under it all the same.
    const bool drop_hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    const ImGuiIO& io = ImGui::GetIO();

    // Kept for whoever places the page before the next frame, such as NextDesignerPlacement.
    state.designer_canvas_x = view.corner.x;
    state.designer_canvas_y = view.corner.y;
    state.designer_canvas_width = view.size.x;
    state.designer_canvas_height = view.size.y;
    if (fit || FitsNextFrame(state)) {
        state.designer_zoom = DesignerFitZoom(view.size.x, view.size.y, *page);
        state.designer_pan_x = state.designer_pan_y = kFitPan;
        if (state.canvas_fit_frames > 0) --state.canvas_fit_frames;
    }
    const bool popup_open = ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId);
    // The view holds still during a gesture and under an open popup, so the wheel and middle
    // button do not shift the page beneath them.
    if (hovered && state.designer_drag_mode == EditorState::kDesignerDragIdle && !popup_open) {
        if (io.MouseWheel != 0.0f) {
            const float old_zoom = state.designer_zoom;
            // One wheel notch changes the zoom by the factor 1.15, and notches multiply: two give
            // about 1.32.
            state.designer_zoom = std::clamp(old_zoom * std::pow(1.15f, io.MouseWheel), kMinZoom, kMaxZoom);
            const float mx = io.MousePos.x - view.corner.x;
            const float my = io.MousePos.y - view.corner.y;
            // Keeps the design point under the mouse in place. With the mouse at 300, pan 100 and
            // zoom going from 1 to 2, the pan becomes 300 - 200 * 2 = -100, and point 200 is still
            // at 300. At a zoom limit the ratio is 1 and the pan stays.
            state.designer_pan_x = mx - (mx - state.designer_pan_x) * state.designer_zoom / old_zoom;
            state.designer_pan_y = my - (my - state.designer_pan_y) * state.designer_zoom / old_zoom;
        }
        if (ImGui::IsMouseDragging(ImGuiMouseButton_Middle, 0.0f)) {
            state.designer_pan_x += io.MouseDelta.x;
            state.designer_pan_y += io.MouseDelta.y;
        }
    }
    // Read after the fit and the wheel, which may both have changed it.
    view.zoom = state.designer_zoom;
    // A located widget waits until the page has been fitted, which would move it again.
    if (state.designer_reveal_widget_id != 0 && state.canvas_fit_frames == 0) {
        view.origin = ImVec2(view.corner.x + state.designer_pan_x, view.corner.y + state.designer_pan_y);
        RevealWidget(model, state, view);
    }
    // Computed again because revealing a widget changes the pan.
    view.origin = ImVec2(view.corner.x + state.designer_pan_x, view.corner.y + state.designer_pan_y);
    // The inverse of View::Screen. Drawing and hit testing use the same origin and zoom, so a
    // click meets what is shown under it.
    const float mouse_x = (io.MousePos.x - view.origin.x) / view.zoom;
    const float mouse_y = (io.MousePos.y - view.origin.y) / view.zoom;

    // Input before drawing, so the frame shows what the gesture did.
    const bool drop_pending = state.pending_widget_type >= 0 || host.ComponentDragged();
    // With a palette item or library component on its way, a press belongs to the drop and must
    // not start a gesture.
    if (hovered && !popup_open && !drop_pending && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        PressDesigner(model, state, mouse_x, mouse_y, io.KeyCtrl);
        if (state.designer_drag_mode == -1 && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
            state.show_properties = true;
    }
    // The names must match the popups that DrawDesignerContextMenus begins, and both calls must
    // share one window, since ImGui derives popup ids from it.
    if (hovered && !popup_open && ImGui::IsMouseClicked(ImGuiMouseButton_Right))
        ImGui::OpenPopup(RightClickDesigner(model, state, mouse_x, mouse_y) ? "designer_widget_menu"
                                                                            : "designer_page_menu");
    DrawDesignerContextMenus(model, state, host, modified);
    // Not tied to hovering, so a drag goes on when the mouse leaves the canvas.
    if (ImGui::IsMouseDown(ImGuiMouseButton_Left)) DragDesigner(model, state, mouse_x, mouse_y, modified);
    // Handled wherever the button is let go, so a gesture also ends outside the canvas; only the
    // drops ask for the page under the mouse.
    if (ImGui::IsMouseReleased(ImGuiMouseButton_Left)) {
        const bool inside =
            mouse_x >= 0.0f && mouse_y >= 0.0f && mouse_x <= page->design_width && mouse_y <= page->design_height;
        // Drops land on whole design pixels whatever the zoom.
        const float drop_x = std::round(mouse_x);
        const float drop_y = std::round(mouse_y);
        // Types count from 0, so a negative one means nothing is pending. A vector symbol goes 50
        // units left of and above the pointer, held at the page edge: a drop at x 120 gives 70,
        // one at 30 gives 0.
        if (state.pending_widget_type >= 0 && drop_hovered && inside) {
            if (state.pending_vector_symbol >= 0)
                modified |= host.InsertVectorWidget(state.pending_vector_symbol, std::max(drop_x - 50.0f, 0.0f),
                                                    std::max(drop_y - 50.0f, 0.0f), state.designer_message);
            else
                modified |=
                    DropPaletteWidget(model, state, state.pending_widget_type, drop_x, drop_y, state.designer_message);
        }
        // A library entry dropped on the page always arrives as an independent copy.
        if (host.ComponentDragged() && drop_hovered && inside)
            modified |= host.DropDraggedComponent(drop_x, drop_y, state.designer_message);
        // Cleared whether or not the drop landed; a leftover would be inserted at the next
        // release.
        host.EndComponentDrag();
        state.pending_widget_type = -1;
        state.pending_vector_symbol = -1;
        ReleaseDesigner(model, state, mouse_x, mouse_y);
    }
    if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows)) RunDesignerKeys(model, state, host, modified);

    ImDrawList& list = *ImGui::GetWindowDrawList();
    const ImVec2 canvas_max(view.corner.x + view.size.x, view.corner.y + view.size.y);
    // Intersected with the child's own clip rectangle, and popped again after the rulers.
    list.PushClipRect(view.corner, canvas_max, true);
    list.AddRectFilled(view.corner, canvas_max, CanvasBackdropColor());
    const ImVec2 page_min = view.Screen(0.0f, 0.0f);
    const ImVec2 page_max = view.Screen(page->design_width, page->design_height);
    list.AddRectFilled(page_min, page_max, PageFillColor(page->follow_theme, page->background));
    if (!page->background_image.empty())
        host.DrawImage(page->background_image, page->background_image_mode, page_min, page_max, true);
    list.AddRect(page_min, page_max, kPageOutline);
    if (state.designer_show_grid) DrawGrid(list, view, *page);
    FaceCache& faces = host.DesignerFaces();
    // Called once per canvas frame, ahead of the first preview.
    faces.NextFrame();
    // Built after the input, so the marks match this frame's selection.
    const SelectionLookup selection(state.selected_widget_ids);
    const ThemePalette theme = CurrentThemePalette();
    // A unit is written beside its widget, so a widget left of the canvas may still show it.
    const float unit_reach = view.size.x;
    // Drawing order from back to front: the page's own widgets cover those of its underlays.
    const std::initializer_list<int> layers = {page->underlay_bottom, page->underlay_middle, page->underlay_top,
                                               page->id};
    const RecordList<HmiWidget>& shown = std::as_const(model.widgets);
    const RecordList<HmiTag>& shown_tags = std::as_const(model.tags);
    const RecordIndex& tag_index = host.TagIndex();
    const auto drawn_layers = std::count_if(layers.begin(), layers.end(), [](int layer) { return layer != 0; });
    // Room is reckoned in loop steps, not drawn widgets: 200 widgets with one underlay and the
    // page make 400 steps.
    DrawListRoom room(list, shown.size() * static_cast<std::size_t>(drawn_layers));
    std::size_t steps = 0;
    for (int layer : layers) {
        if (layer == 0) continue;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            PrefetchPreviewsAhead(faces, shown, shown_tags, tag_index, i, layer);
            // Counted before the skips below, so that the steps add up to the total given to the
            // room.
            room.After(steps++);
            const HmiWidget& widget = shown[i];
            if (widget.page_id != layer) continue;
            const ImVec2 min = view.Screen(widget.x, widget.y);
            const ImVec2 max = view.Screen(widget.x + widget.width, widget.y + widget.height);
            if (!PreviewShows(min, max, widget.show_unit ? unit_reach : 0.0f, view.corner, canvas_max)) continue;
            DrawDesignerPreview(model, host, list, widget, min, max, view.zoom, theme);
            // Underlay widgets belong to other pages and get an outline only; selection and lock
            // marks are for the page's own.
            if (layer != page->id) {
                list.AddRect(min, max, kUnderlayOutline);
            } else if (selection.Contains(widget.id)) {
                list.AddRectFilled(min, max, kSelectedFill);
                list.AddRect(min, max, kSelectedOutline, 0.0f, 0, 2.0f);
                if (widget.locked) list.AddText(min, kLockedText, "锁定");
            }
        }
    }
    if (const HmiWidget* widget = DesignerHandleWidget(model, state)) {
        // Handle positions are fractions of the widget's size: 0.5 on a widget at x 100 and 80
        // wide gives 140. The squares measure 8 pixels at any zoom.
        for (std::size_t h = 0; h < hmi::kDesignerHandleFx.size(); ++h) {
            const ImVec2 p = view.Screen(widget->x + hmi::kDesignerHandleFx[h] * widget->width,
                                         widget->y + hmi::kDesignerHandleFy[h] * widget->height);
            list.AddRectFilled(ImVec2(p.x - 4.0f, p.y - 4.0f), ImVec2(p.x + 4.0f, p.y + 4.0f), kHandleColor);
        }
    }
    if (state.designer_drag_mode == -1 && !state.designer_drag_copies.empty()) {
        // The drag copies only supply the id; the position comes from the model, which the drag
        // has already updated this frame.
        const HmiWidget* first = FindWidget(model, state.designer_drag_copies.front().id);
        for (const HmiWidget& widget : model.widgets) {
            if (first == nullptr || widget.page_id != page->id || selection.Contains(widget.id)) continue;
            // Closeness is measured in screen pixels, so at zoom 2 the left edges must be less
            // than 2 design units apart.
            if (std::abs(first->x - widget.x) * view.zoom < 4.0f)
                list.AddLine(view.Screen(widget.x, 0.0f), view.Screen(widget.x, page->design_height), kGuideColor);
            if (std::abs(first->y - widget.y) * view.zoom < 4.0f)
                list.AddLine(view.Screen(0.0f, widget.y), view.Screen(page->design_width, widget.y), kGuideColor);
        }
    }
    // The band's start is kept in design units and converted here, while the mouse is already in
    // screen pixels.
    if (state.designer_drag_mode == 8)
        list.AddRectFilled(view.Screen(state.designer_drag_start_x, state.designer_drag_start_y), io.MousePos,
                           kBandColor);
    // Drawn last, so the ruler bands cover widgets that reach under them.
    DrawRulers(list, view, *page, ImVec2(state.designer_pan_x, state.designer_pan_y));
    list.PopClipRect();
    ImGui::EndChild();

    // ImGui reports a far-off position when there is no mouse, so validity is asked before the
    // coordinates are used.
    const bool inside = ImGui::IsMousePosValid() && mouse_x >= 0.0f && mouse_y >= 0.0f &&
                        mouse_x <= page->design_width && mouse_y <= page->design_height;
    if (inside) {
        ImGui::Text("设计 %.0f × %.0f px | X %.1f Y %.1f | 已选 %zu", page->design_width, page->design_height, mouse_x,
                    mouse_y, state.selected_widget_ids.size());
    } else {
        ImGui::Text("设计 %.0f × %.0f px | X -- Y -- | 已选 %zu", page->design_width, page->design_height,
                    state.selected_widget_ids.size());
    }
    if (!state.designer_message.empty()) {
        ImGui::SameLine();
        TextColoredReadable(ImVec4(1.0f, 0.5f, 0.2f, 1.0f), "%s", state.designer_message.c_str());
    }
    ImGui::End();
}

}  // namespace hmi
