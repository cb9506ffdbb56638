#include <algorithm>
#include <cstdint>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "display/display_host.h"
#include "display/display_state.h"
#include "display/draw_list_room.h"
#include "display/runtime_display.h"
#include "display/runtime_page_parts.h"
#include "display/themed_widget.h"
#include "display/widget_fields_prefetch.h"
#include "model/project/project_model.h"
#include "model/records/enumeration_names.h"
#include "platform/memory_prefetch.h"
#include "platform/thread_processor_time.h"
#include "runtime/record_index.h"
#include "window/sized_text.h"
#include "window/text_decoding.h"

namespace hmi {
namespace {

bool OnShownPage(const HmiWidget& widget, int current, const HmiPage* page) {
    if (widget.page_id == current) return true;
    return page != nullptr && widget.page_id != 0 &&
           (widget.page_id == page->underlay_bottom || widget.page_id == page->underlay_middle ||
            widget.page_id == page->underlay_top);
}

// Whether W may paint into the canvas's visible area. Faces may reach a little past their
// rectangle (borders, shadows, a value's unit beside it), hence the margin; while the mouse holds
// any control everything is drawn, so a held button still sees its release.
bool MayBeVisible(const HmiWidget& widget, ImVec2 origin) {
    constexpr float kMargin = 64.0f;
    if (ImGui::IsAnyItemActive()) return true;
    const float reach = widget.show_unit && !widget.unit.empty() ? ImGui::GetIO().DisplaySize.x : kMargin;
    const ImVec2 min(origin.x + widget.x - kMargin, origin.y + widget.y - kMargin);
    const ImVec2 max(origin.x + widget.x + std::max(widget.width, 1.0f) + reach,
                     origin.y + widget.y + std::max(widget.height, 1.0f) + kMargin);
    return ImGui::IsRectVisible(min, max);
}

// The tags and faces of a page's widgets lie all over memory, so drawing them one by one would
// wait on memory most of the time. While one widget draws, the widgets further on are loaded in
// steps, each step bringing what the next one reads: the widget's page and tag ids, then the
// fields drawing reads, where the index keeps its tag and its face's record, then the tag and
// the face.
void PrefetchAhead(const HmiProjectModel& model, const DisplayState& display, const RecordIndex& tag_index,
                   const RecordList<HmiWidget>& widgets, std::size_t i, int current, const HmiPage* page) {
    constexpr std::size_t kIdsAhead = 8;
    constexpr std::size_t kSlotsAhead = 4;
    constexpr std::size_t kBindingsAhead = 2;
    if (i + kIdsAhead < widgets.size()) {
        const HmiWidget& later = widgets[i + kIdsAhead];
        platform::PrefetchForReading(&later.page_id, sizeof(later.page_id));
        platform::PrefetchForReading(&later.tag_id, sizeof(later.tag_id));
    }
    if (i + kSlotsAhead < widgets.size()) {
        const HmiWidget& later = widgets[i + kSlotsAhead];
        if (OnShownPage(later, current, page)) {
            PrefetchDrawnFields(later);
            tag_index.PrefetchSlot(later.tag_id);
            display.face_cache.PrefetchEntry(later.id);
        }
    }
    if (i + kBindingsAhead < widgets.size()) {
        const HmiWidget& later = widgets[i + kBindingsAhead];
        if (OnShownPage(later, current, page)) {
            tag_index.Prefetch(model.tags, later.tag_id);
            display.face_cache.Prefetch(later.id);
        }
    }
}

// What the faces of the page and its underlays added to a list when the pages were last rehearsed.
DrawSize ExpectedDraw(const DisplayState& display, const HmiPage* page) {
    DrawSize expected;
    if (page == nullptr) return expected;
    for (const int id : {page->id, page->underlay_bottom, page->underlay_middle, page->underlay_top})
        if (id != 0) expected += PageFacesSize(display.other_pages, id);
    return expected;
}

void DrawPageBackdrop(const HmiProjectModel& model, const DisplayState& display, const HmiPage& page, ImVec2 min,
                      ImVec2 max) {
    ImDrawList& list = *ImGui::GetWindowDrawList();
    list.AddRectFilled(min, max, PageFillColor(page.follow_theme, page.background), page.corner_radius);
    if (!page.background_image.empty())
        DrawImage(model, display, page.background_image, page.background_image_mode, min, max, true);
    if (page.border_width > 0.0f) list.AddRect(min, max, page.border_color, page.corner_radius, 0, page.border_width);
}

// A drag from the palette released over the canvas makes its widget where the pointer is, named
// and labelled by its type; every other pending drag (a vector symbol, a library component) is
// the designer's and ends unplaced, so no later release drops it somewhere unseen.
void TakePaletteDrop(HmiProjectModel& model, DisplayHost& host, ImVec2 origin, bool& modified) {
    if (!ImGui::IsMouseReleased(ImGuiMouseButton_Left)) return;
    const int type = host.PaletteDragType();
    const bool palette = type >= 0;
    const bool over =
        ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    if (palette && over) {
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        std::string message;
        if (host.DropPaletteWidget(type, mouse.x - origin.x, mouse.y - origin.y, message)) {
            HmiWidget& dropped = model.widgets.back();
            dropped.name = WidgetTypeName(type) + std::to_string(dropped.id);
            dropped.text = WidgetTypeName(type);
            modified = true;
        }
    }
    host.EndDesignerDrags();
}

// The canvas child, begun; its corner is the widgets' origin.
void BeginCanvas(bool popup) {
    // The theme paints child and window backgrounds in one colour, and the window under the canvas
    // has already painted it: a background of the canvas's own would cost the renderer a layer of
    // pixels every frame and change none.
    const ImGuiWindowFlags flags =
        ImGuiWindowFlags_NoBackground | (popup ? ImGuiWindowFlags_HorizontalScrollbar
                                               : ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    // Widgets sit at design coordinates from the canvas's corner, so padding would only add its
    // width to the scroll range: a popup's page at exactly the window's design size would scroll.
    if (popup) ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::BeginChild("hmi_canvas", ImVec2(0.0f, 0.0f), true, flags);
    if (popup) ImGui::PopStyleVar();
}

}  // namespace

void DrawPageCanvas(HmiProjectModel& model, DisplayState& display, DisplayHost& host, bool& modified, bool popup) {
    BeginCanvas(popup);
    const ImVec2 window_min = ImGui::GetWindowPos();
    const ImVec2 origin = window_min;
    if (!popup) {
        display.page_canvas_corner = origin;
        display.page_canvas_window = ImGui::GetCurrentWindow()->ID;
    }
    const ImVec2 window_max(window_min.x + ImGui::GetWindowSize().x, window_min.y + ImGui::GetWindowSize().y);
    const HmiPage* page = FindPage(model.pages, model.current_page_id);
    if (page != nullptr) DrawPageBackdrop(model, display, *page, window_min, window_max);
    TakePaletteDrop(model, host, origin, modified);
    const int current = model.current_page_id;
    display.face_cache.NextFrame();
    const RecordIndex& tag_index = host.TagIndex();
    const ThemePalette theme = CurrentThemePalette();
    // Only the widgets drawn are reached for writing: the others' blocks stay untouched.
    const RecordList<HmiWidget>& widgets = std::as_const(model.widgets);
    DrawListRoom room(*ImGui::GetWindowDrawList(), widgets.size(), ExpectedDraw(display, page));
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        PrefetchAhead(model, display, tag_index, widgets, i, current, page);
        room.After(i);
        const HmiWidget& widget = widgets[i];
        if (!OnShownPage(widget, current, page) || !MayBeVisible(widget, origin)) continue;
        DrawPageWidget(model, display, host, model.widgets[i], origin.x, origin.y, theme, modified);
    }
    if (popup && page != nullptr) {
        // The page's design size gives the popup its scroll range.
        ImGui::SetCursorScreenPos(origin);
        ImGui::Dummy(ImVec2(page->design_width, page->design_height));
    }
    ImGui::EndChild();
}

namespace {

// A canvas child for a rehearsal, where the last frame's canvas stood, the face cache rehearsing:
// the page the next frame shows, which need not be the current one yet.
struct RehearsalCanvas {
    ImVec2 origin;
    int shown = -1;
    const HmiPage* page = nullptr;
    ThemePalette theme;

    RehearsalCanvas(HmiProjectModel& model, DisplayState& display, DisplayHost& host) : display_(display) {
        if (display.page_canvas_corner) ImGui::SetCursorScreenPos(*display.page_canvas_corner);
        BeginCanvas(false);
        origin = ImGui::GetWindowPos();
        shown = PageToShow(model, host);
        page = FindPage(model.pages, shown);
        theme = CurrentThemePalette();
        display.face_cache.SetRehearsing(true);
    }
    ~RehearsalCanvas() {
        display_.face_cache.SetRehearsing(false);
        ImGui::EndChild();
    }
    RehearsalCanvas(const RehearsalCanvas&) = delete;
    RehearsalCanvas& operator=(const RehearsalCanvas&) = delete;

private:
    DisplayState& display_;
};

}  // namespace

void RehearsePageCanvas(HmiProjectModel& model, DisplayState& display, DisplayHost& host) {
    const RehearsalCanvas canvas(model, display, host);
    bool modified = false;
    const RecordList<HmiWidget>& widgets = std::as_const(model.widgets);
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        const HmiWidget& widget = widgets[i];
        if (!OnShownPage(widget, canvas.shown, canvas.page) || !PaintsRecordedFace(widget) ||
            !MayBeVisible(widget, canvas.origin))
            continue;
        DrawPageWidget(model, display, host, model.widgets[i], canvas.origin.x, canvas.origin.y, canvas.theme,
                       modified);
    }
}

void RehearseOtherPagesCanvas(HmiProjectModel& model, DisplayState& display, DisplayHost& host,
                              std::int64_t nanoseconds) {
    OtherPagesRehearsal& pass = display.other_pages;
    BeginOtherPagesSlice(pass, display.face_cache.frame());
    // The widgets every frame draws are recorded by it: those of the page shown and of the popup shown,
    // which its own canvas places elsewhere. Their faces are only counted.
    const RehearsalCanvas canvas(model, display, host);
    const int popup = host.PopupVisible() ? host.PopupPage() : 0;
    const HmiPage* popup_page = popup != 0 ? FindPage(model.pages, popup) : nullptr;
    bool modified = false;
    const std::int64_t began = platform::ThreadProcessorNanoseconds();
    // The clock is read after each face painted, which may take milliseconds, and every few faces
    // found kept, which take less than the reading.
    constexpr std::size_t kKeptBetweenClockLooks = 16;
    std::size_t kept_since_look = 0;
    const RecordList<HmiWidget>& widgets = std::as_const(model.widgets);
    std::size_t i = pass.next_widget;
    for (; i < widgets.size(); ++i) {
        const HmiWidget& widget = widgets[i];
        if (!PaintsRecordedFace(widget) || !MayBeVisible(widget, canvas.origin)) continue;
        if (OnShownPage(widget, canvas.shown, canvas.page) || (popup != 0 && OnShownPage(widget, popup, popup_page))) {
            AddPageFace(pass, widget.page_id, display.face_cache.RecordedSize(widget.id));
            continue;
        }
        const std::size_t painted_before = display.face_cache.rehearsed();
        DrawPageWidget(model, display, host, model.widgets[i], canvas.origin.x, canvas.origin.y, canvas.theme,
                       modified);
        AddPageFace(pass, widget.page_id, display.face_cache.RecordedSize(widget.id));
        const bool painted = display.face_cache.rehearsed() != painted_before;
        if (painted || ++kept_since_look == kKeptBetweenClockLooks) {
            kept_since_look = 0;
            if (platform::ThreadProcessorNanoseconds() - began >= nanoseconds) {
                ++i;
                break;
            }
        }
    }
    EndOtherPagesSlice(pass, i, widgets.size());
}

void DrawPopupBody(HmiProjectModel& model, DisplayState& display, DisplayHost& host, bool& modified) {
    bool visible = host.PopupVisible();
    const bool open = ImGui::BeginPopupModal(PopupWindowName(host.OfflinePreview()), &visible);
    // The window's close button clears the popup's flag.
    if (!visible) host.SetPopupVisible(false);
    if (!open) return;
    const HmiPage* page = FindPage(model.pages, model.current_page_id);
    ImGui::TextUnformatted(page != nullptr ? ShownForDrawing(page->name).c_str() : "");
    ImGui::SameLine();
    if (ImGui::Button("关闭")) host.SetPopupVisible(false);
    DrawPageCanvas(model, display, host, modified, true);
    if (!host.PopupVisible()) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

}  // namespace hmi
