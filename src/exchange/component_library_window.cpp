/*
 * Draws the library window anew each frame: a save row, a list row, a name list and a preview
 * column, all sharing one ComponentLibraryState that lives on between frames. A button either runs
 * a library command at once or sets a flag there; the rescan flag is consumed before the name list
 * is drawn, and the two confirm flags open a question in the preview column. LoadComponentPreview
 * selects a component and leaves its opened file in the host, where the preview column and the
 * insert step read it. Outcomes reach the user through component_library_message, drawn near the
 * bottom.
 */
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "exchange/component_library_window.h"

#include "display/themed_widget.h"
#include "display/vector_symbols.h"
#include "display/widget_colors.h"
#include "display/widget_faces.h"
#include "exchange/component_library.h"
#include "exchange/component_library_state.h"
#include "exchange/component_links.h"
#include "exchange/component_names.h"
#include "exchange/exchange_host.h"
#include "model/project/project_model.h"
#include "model/records/enumerations.h"
#include "model/storage/path_utf8.h"
#include "window/floating_window_size.h"
#include "window/literal_label.h"
#include "window/string_input.h"
#include "window/text_decoding.h"
#include "window/wrapped_text.h"

namespace fs = std::filesystem;

namespace {

// What every part of the window works on.
struct LibraryWindow {
    // These are references, so a LibraryWindow is built per frame on the stack and must not be
    // kept longer than its three targets.
    HmiProjectModel& model;
    hmi::ComponentLibraryState& library;
    hmi::ExchangeHost& host;
};

// Preview sizes are in screen pixels, while widget coordinates are in page units until
// DrawPreviewCanvas scales them. The margin is taken off on both sides, leaving 220 - 2 * 8 = 204
// pixels of usable height.
constexpr float kPreviewHeight = 220.0f;
constexpr float kPreviewMargin = 8.0f;
// The largest coordinate or size, in page units, that FitsPreview lets through to the drawing
// code.
constexpr float kPreviewLimit = 1000000.0f;

// The right and bottom edges of the component's widgets, each at least 1.
ImVec2 ComponentExtent(const std::vector<HmiWidget>& widgets) {
    // Starting at 1 keeps the result positive for an empty component, because DrawPreviewCanvas
    // divides by both edges. Edges count from the page origin, not from the leftmost widget: x 50
    // with width 150 gives 200.
    ImVec2 extent(1.0f, 1.0f);
    for (const HmiWidget& widget : widgets) {
        extent.x = std::max(extent.x, widget.x + widget.width);
        extent.y = std::max(extent.y, widget.y + widget.height);
    }
    return extent;
}

// Not-a-number values fail the <= comparisons and so are refused. The limits on width and height
// have no lower bound, so the isfinite tests on the sums are what catch a size of minus infinity.
bool FitsPreview(const HmiWidget& widget) {
    return std::fabs(widget.x) <= kPreviewLimit && std::fabs(widget.y) <= kPreviewLimit &&
           widget.width <= kPreviewLimit && widget.height <= kPreviewLimit && std::isfinite(widget.x + widget.width) &&
           std::isfinite(widget.y + widget.height);
}

// Draws one widget in a fixed resting look, since no live value is at hand: lamps and
// state-coloured symbols use state 0, gauges stand at their minimum and numeric fields show "0".
// Other types fall back to a panel with their text.
void DrawPreviewWidget(hmi::ExchangeHost& host, ImDrawList& list, const HmiWidget& source, ImVec2 min, ImVec2 max,
                       float scale) {
    const HmiWidget widget = hmi::ThemedWidget(source);
    switch (widget.type) {
    case kHmiWidgetImage:
        // A negative symbol number marks a picture loaded from image_path; zero and above selects
        // a vector symbol.
        if (widget.vector_symbol < 0) {
            host.DrawPreviewImage(widget.image_path, widget.image_mode, min, max);
        } else {
            hmi::VectorSymbolStyle style;
            style.stroke = widget.vector_state_color ? widget.state_foregrounds[0] : widget.foreground;
            style.fill = widget.vector_state_color ? widget.state_backgrounds[0] : widget.background;
            // Stroke width is in page units and has to shrink or grow with the preview, or thin
            // outlines would look heavy in a small picture.
            style.stroke_width = widget.vector_stroke * scale;
            style.angle = widget.vector_angle;
            style.filled = widget.vector_fill;
            style.keep_aspect = widget.vector_aspect;
            style.flip_x = widget.vector_flip_x;
            style.flip_y = widget.vector_flip_y;
            // The style borrows the path and the dash pattern by pointer from the local themed
            // copy, so it must not be used after this function returns.
            style.path = &widget.custom_path;
            style.dash_pattern = &widget.vector_dash_pattern;
            style.dash_offset = widget.vector_dash_offset;
            hmi::DrawVectorSymbol(list, widget.vector_symbol, min, max, style);
        }
        break;
    case kHmiWidgetLamp: hmi::DrawLampFace(list, widget, min, max, 0, true, scale); break;
    case kHmiWidgetMeter:
    case kHmiWidgetProgressBar: hmi::DrawGaugeFace(list, widget, min, max, widget.minimum, true, scale); break;
    default: {
        const bool numeric = widget.type == kHmiWidgetNumericDisplay || widget.type == kHmiWidgetNumericInput;
        hmi::DrawPanel(list, widget, min, max, numeric ? "0" : widget.text, hmi::WidgetFillColor(widget),
                       widget.foreground, scale);
        break;
    }
    }
}

// The component's widgets scaled into a 220 px high canvas; nothing is read from a device.
void DrawPreviewCanvas(hmi::ExchangeHost& host, const HmiProjectModel& preview) {
    // The floor of 60 keeps the width left after both margins positive (60 - 16 = 44), so a very
    // narrow column cannot produce a zero or negative scale.
    const float width = std::max(ImGui::GetContentRegionAvail().x, 60.0f);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 corner(origin.x + width, origin.y + kPreviewHeight);
    // The draw list paints at absolute positions and does not move the layout cursor; the dummy
    // item reserves the area so that the text after it lands below the canvas.
    ImGui::Dummy(ImVec2(width, kPreviewHeight));
    ImDrawList& list = *ImGui::GetWindowDrawList();
    list.AddRectFilled(origin, corner, ImGui::GetColorU32(ImGuiCol_FrameBg));
    // Only the right and bottom edges enter the scale, so widgets with negative coordinates can
    // reach outside the canvas and are cut off here. The matching pop must run before anything
    // else is drawn to this list.
    list.PushClipRect(origin, corner, true);
    const ImVec2 extent = ComponentExtent(preview.widgets);
    // The smaller ratio wins, so the whole extent fits and proportions are kept. With a width of
    // 500 and an extent of 408 by 204, height gives 204 / 204 = 1 and width 484 / 408 = 1.19, so
    // the scale is 1. Small components are enlarged: an extent 102 high allows a factor of 2.
    const float scale =
        std::min((kPreviewHeight - 2 * kPreviewMargin) / extent.y, (width - 2 * kPreviewMargin) / extent.x);
    for (const HmiWidget& widget : preview.widgets) {
        const ImVec2 min(origin.x + kPreviewMargin + widget.x * scale, origin.y + kPreviewMargin + widget.y * scale);
        const ImVec2 max(min.x + widget.width * scale, min.y + widget.height * scale);
        DrawPreviewWidget(host, list, widget, min, max, scale);
    }
    list.PopClipRect();
}

bool IsEngineer(const LibraryWindow& window) { return window.model.HasEngineerRole(); }

// Rereads the names for the active or archived view and starts over with the first one selected.
// Selection, preview and pending confirmations are dropped first, because they may refer to an
// entry that is no longer listed; with no names they stay empty.
void Rescan(LibraryWindow& window) {
    hmi::ComponentLibraryState& library = window.library;
    std::string message;
    library.component_library_names =
        hmi::ScanComponentLibrary(library, library.component_library_show_archived, message);
    library.component_library_rescan = false;
    library.component_library_selected.clear();
    window.host.ClearComponentPreview();
    library.component_library_confirm_archive = false;
    library.component_library_confirm_update = false;
    if (!library.component_library_names.empty())
        hmi::LoadComponentPreview(library, window.host, library.component_library_names.front());
    // Written last because LoadComponentPreview overwrites the library message; a scan problem
    // thus takes precedence over the first entry's own result.
    if (!message.empty()) library.component_library_message = message;
}

void DrawSaveRow(LibraryWindow& window) {
    hmi::ComponentLibraryState& library = window.library;
    ImGui::SetNextItemWidth(240.0f);
    InputString("##component_name", library.component_library_new_name,
                {.max_bytes = kMaxComponentNameBytes, .hint = "新组件名称"});
    // Disabling starts after the name field, so anyone can type there, while both buttons need the
    // engineer role.
    ImGui::BeginDisabled(!IsEngineer(window));
    ImGui::SameLine();
    // A copy, because StoreLibraryComponent receives the whole library state by mutable reference
    // and the name should stay fixed during the call.
    const std::string typed = library.component_library_new_name;
    if (ImGui::Button("保存所选")) {
        if (hmi::StoreLibraryComponent(window.model, library, window.host, typed, {},
                                       library.component_library_message))
            library.component_library_message = "已保存到本机组件库";
    }
    ImGui::SameLine();
    if (ImGui::Button("导入文件…")) {
        const fs::path file = window.host.ChooseComponentFile(false);
        // An empty path means no file was chosen, and the current message is left as it was.
        if (!file.empty()) {
            // Without a typed name the file's own name is used, minus its extension: "pump.hmic"
            // is stored as "pump".
            const std::string name = typed.empty() ? PathToUtf8(file.stem()) : typed;
            if (hmi::StoreLibraryComponent(window.model, library, window.host, name, file,
                                           library.component_library_message))
                library.component_library_message = "已导入组件和引用图片";
        }
    }
    ImGui::EndDisabled();
}

void DrawListRow(LibraryWindow& window) {
    hmi::ComponentLibraryState& library = window.library;
    ImGui::SetNextItemWidth(240.0f);
    InputString("##component_search", library.component_library_search,
                {.max_bytes = kMaxComponentNameBytes, .hint = "搜索组件名称"});
    ImGui::SameLine();
    // This row only requests the scan. DrawComponentLibrary performs it right after the row, so
    // the list below already shows the new view in the same frame.
    if (ImGui::Checkbox("已归档", &library.component_library_show_archived)) library.component_library_rescan = true;
    ImGui::SameLine();
    if (ImGui::Button("刷新")) library.component_library_rescan = true;
    ImGui::SameLine();
    if (ImGui::Button("打开目录")) {
        const fs::path folder = hmi::ComponentLibraryDirectory(library);
        std::error_code error;
        // The folder may not exist before the first component is stored. create_directories
        // returns false for a folder that already exists, so the error code is tested instead of
        // the result.
        if (!folder.empty()) fs::create_directories(folder, error);
        if (folder.empty() || error || !window.host.OpenFolder(folder))
            library.component_library_message = "无法打开本机组件目录";
    }
}

void DrawNameList(LibraryWindow& window) {
    hmi::ComponentLibraryState& library = window.library;
    ImGui::BeginChild("component_list", ImVec2(0.0f, 360.0f));
    const std::string& search = library.component_library_search;
    // Only active components can be dragged out, since the drag path names "component.hmic", which
    // an archived entry does not have.
    const bool draggable = !library.component_library_show_archived && IsEngineer(window);
    for (const std::string& name : library.component_library_names) {
        // The match is by bytes and case-sensitive, anywhere in the name; an empty search finds
        // position 0 and keeps every name.
        if (name.find(search) == std::string::npos) continue;
        if (LiteralSelectable(name, name == library.component_library_selected)) {
            library.component_library_message.clear();
            hmi::LoadComponentPreview(library, window.host, name);
        }
        // The drag source attaches to the item drawn last, so no other ImGui item may come between
        // the selectable and this call.
        if (draggable && ImGui::BeginDragDropSource()) {
            const fs::path entry = hmi::ComponentLibraryDirectory(library) / PathFromUtf8(name);
            // Checked once as the drag starts, not in every frame of it.
            if (library.component_drag_path != entry / "component.hmic" &&
                hmi::IsPlainLibraryEntry(entry, library.component_library_message))
                library.component_drag_path = entry / "component.hmic";
            window.host.DropPaletteChoice();
            // The size includes the terminating zero, so "pump" sends 5 bytes. ImGui keeps its own
            // copy of the payload, and the call is repeated on each frame of the drag.
            ImGui::SetDragDropPayload(kComponentDragPayload, name.c_str(), name.size() + 1);
            ImGui::TextUnformatted(ShownForDrawing(name).c_str());
            ImGui::EndDragDropSource();
        }
    }
    // Tests the unfiltered list, so a search without hits leaves the list blank and does not claim
    // that the library is empty.
    if (library.component_library_names.empty()) ImGui::TextDisabled("暂无组件");
    ImGui::EndChild();
}

// Counts by source name alone across all pages of the project; whether those widgets can still be
// updated is for MeasureLinkImpact to say.
int LinkedCount(const LibraryWindow& window, const std::string& name) {
    return static_cast<int>(std::count_if(window.model.widgets.begin(), window.model.widgets.end(),
                                          [&](const HmiWidget& w) { return w.component_source == name; }));
}

// Needs a loaded preview, because its extent is used without a null check; DrawPreviewColumn
// returns earlier when there is none. Without a current page nothing happens.
void InsertAtPageCentre(LibraryWindow& window, bool& modified) {
    hmi::ComponentLibraryState& library = window.library;
    const auto page = std::find_if(window.model.pages.begin(), window.model.pages.end(),
                                   [&](const HmiPage& p) { return p.id == window.model.current_page_id; });
    if (page == window.model.pages.end()) return;
    const ImVec2 extent = ComponentExtent(window.host.ComponentPreview()->widgets);
    // On a page 800 wide, a component extent of 200 gives x = 300. One wider than the page, say
    // 1000, would give -100 and is held at 0, so it starts at the left edge.
    const float x = std::max(0.0f, (page->design_width - extent.x) / 2.0f);
    const float y = std::max(0.0f, (page->design_height - extent.y) / 2.0f);
    if (hmi::InsertLibraryComponent(window.model, library, window.host, library.component_library_selected, x, y,
                                    library.component_library_insert_linked, library.component_library_message))
        modified = true;
}

// Shows the selected component and the actions on it. It stops early when nothing is selected or
// the file could not be previewed, so everything below the null check may rely on the preview.
void DrawPreviewColumn(LibraryWindow& window, bool& modified) {
    hmi::ComponentLibraryState& library = window.library;
    const std::string& name = library.component_library_selected;
    if (name.empty()) {
        ImGui::TextUnformatted("选择组件查看离线预览");
        return;
    }
    ImGui::TextUnformatted(ShownForDrawing(name).c_str());
    const int linked = LinkedCount(window, name);
    ImGui::Text("本工程关联控件：%d", linked);
    const HmiProjectModel* preview = window.host.ComponentPreview();
    if (preview == nullptr) return;
    ImGui::Text("控件 %zu · 变量 %zu · 设备 %zu", preview->widgets.size(), preview->tags.size(),
                preview->devices.size());
    // Measured afresh each frame against the project's present widgets, so the counts in the
    // confirmation below stay current while it is open.
    const HmiLinkImpact impact = MeasureLinkImpact(window.model.widgets, name, preview->widgets);
    if (linked != 0)
        ImGui::Text("更新影响：可同步 %d · 结构不匹配跳过 %d · 保留本地外观组 %d", impact.syncable, impact.skipped,
                    impact.held);
    DrawPreviewCanvas(window.host, *preview);
    WrappedText("结构预览：不读取设备、不执行动作；插入后可离线预览实际页面。");

    const bool engineer = IsEngineer(window);
    // The current view decides what the archive button does: in the archived view it restores, and
    // this same flag is later passed as SetComponentArchived's restore argument.
    const bool archived = library.component_library_show_archived;
    ImGui::BeginDisabled(archived || !engineer);
    ImGui::Checkbox("关联外观更新", &library.component_library_insert_linked);
    ImGui::EndDisabled();
    if (library.component_library_insert_linked)
        WrappedText(
            "仅同步文字、图形、颜色、字体和显示样式；变量、动作、位置、尺寸、权限保持本地。可在属性中解除关联。");
    // An empty component has nothing to place, so it can be viewed but not inserted.
    ImGui::BeginDisabled(!engineer || archived || preview->widgets.empty());
    if (ImGui::Button("插入页面中心")) InsertAtPageCentre(window, modified);
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(!engineer || archived || linked == 0);
    if (ImGui::Button("更新关联外观…")) library.component_library_confirm_update = true;
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(!engineer);
    if (ImGui::Button(archived ? "恢复组件" : "归档组件")) library.component_library_confirm_archive = true;
    ImGui::EndDisabled();

    // The button above only sets the flag; the question appears in the same frame and stays until
    // answered, until another component is loaded or until Escape is pressed.
    if (library.component_library_confirm_archive) {
        WrappedText(archived ? "确认恢复此组件到可用列表？"
                             : "确认从可用列表移除？文件和图片保留，可在已归档中恢复；不影响已插入控件。");
        if (ImGui::Button("确认操作")) {
            hmi::SetComponentArchived(window.model, library, name, archived, library.component_library_message);
            // Cleared whether or not the command succeeded; a refusal is left in the library
            // message, and trying again takes a new click.
            library.component_library_confirm_archive = false;
        }
        ImGui::SameLine();
        if (ImGui::Button("取消")) library.component_library_confirm_archive = false;
    }
    if (library.component_library_confirm_update) {
        ImGui::PushTextWrapPos(0.0f);
        ImGui::Text(
            "确认更新关联外观？可同步 %d 个，结构不匹配将跳过 %d 个；实例已保留的本地外观组 %d 项不会覆盖。"
            "变量、动作、位置、尺寸、权限始终保持本地。此操作可用撤销恢复。",
            impact.syncable, impact.skipped, impact.held);
        ImGui::PopTextWrapPos();
        if (ImGui::Button("确认更新")) {
            if (hmi::UpdateLinkedAppearance(window.model, library, window.host, name,
                                            library.component_library_message))
                modified = true;
            library.component_library_confirm_update = false;
        }
        ImGui::SameLine();
        if (ImGui::Button("取消更新")) library.component_library_confirm_update = false;
    }
}

}  // namespace

namespace hmi {

void LoadComponentPreview(ComponentLibraryState& library, ExchangeHost& host, const std::string& name) {
    library.component_library_selected = name;
    library.component_library_confirm_archive = false;
    library.component_library_confirm_update = false;
    // The file name follows the view, so the archived flag must already match the list from which
    // the name came.
    const fs::path file = ComponentLibraryDirectory(library) / PathFromUtf8(name) /
                          (library.component_library_show_archived ? "archived.hmic" : "component.hmic");
    std::string message;
    // The folder check comes first and, when it fails, keeps the host from opening the file.
    const bool opened = IsPlainLibraryEntry(file.parent_path(), message) && host.OpenComponentPreview(file, message);
    // Assigned even when empty, which clears the message of the previously selected component.
    library.component_library_message = message;
    const HmiProjectModel* preview = host.ComponentPreview();
    // The order matters: the preview is only dereferenced once opening has succeeded.
    if (!opened || preview->pages.size() != 1) {
        // The page-count text is a fallback; a reason already given by the folder check or the
        // host is kept.
        if (library.component_library_message.empty()) library.component_library_message = "组件必须只有一个页面";
        // The selection stays set after a refusal, so the column still names the component while
        // the message says why there is no preview.
        host.ClearComponentPreview();
        return;
    }
    if (!std::all_of(preview->widgets.begin(), preview->widgets.end(), FitsPreview)) {
        library.component_library_message = "组件尺寸超过预览范围";
        host.ClearComponentPreview();
    }
}

// Sets modified when an insertion or linked update reports success and never resets it, so the
// caller can gather it over several windows.
void DrawComponentLibrary(HmiProjectModel& model, ComponentLibraryState& library, ExchangeHost& host, bool& modified) {
    if (!library.component_library_open) return;
    // Handled before Begin, so Escape also cancels a drag or a confirmation while the window is
    // collapsed. It is ignored while a text field is taking input.
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false) && !ImGui::GetIO().WantTextInput) {
        library.component_drag_path.clear();
        library.component_library_confirm_archive = false;
        library.component_library_confirm_update = false;
    }
    ImGui::SetNextWindowSize(FloatingWindowSize(ImVec2(850.0f, 660.0f)), ImGuiCond_FirstUseEver);
    if (!ImGui::Begin("可复用组件库", &library.component_library_open)) {
        // ImGui requires End after every Begin, even when Begin returns false for a collapsed
        // window.
        ImGui::End();
        return;
    }
    LibraryWindow window{model, library, host};
    WrappedText("选中一组控件保存为组件，跨工程重复使用。默认插入独立副本；可显式关联，仅同步外观且可随时解除。");
    DrawSaveRow(window);
    DrawListRow(window);
    // Must run before the table, so that the name list and the preview column see the same new
    // names and selection.
    if (library.component_library_rescan) Rescan(window);
    if (ImGui::BeginTable("component_columns", 2, ImGuiTableFlags_Resizable | ImGuiTableFlags_BordersInnerV)) {
        ImGui::TableSetupColumn("目录", ImGuiTableColumnFlags_WidthFixed, 220.0f);
        ImGui::TableSetupColumn("预览", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        DrawNameList(window);
        ImGui::TableSetColumnIndex(1);
        DrawPreviewColumn(window, modified);
        ImGui::EndTable();
    }
    // Drawn after the columns, so a message set by a click in this frame is visible at once.
    if (!library.component_library_message.empty()) WrappedText(library.component_library_message);
    WrappedText(
        "使用：名称 → "
        "保存所选；或导入.hmic（携带同名.assets目录）。拖到画布放置。插入设备默认停用；视觉、页面跳转需重新绑定。"
        "组件库属于本机，升级不清空；迁移请复制整个组件目录。归档不释放磁盘空间。");
    ImGui::End();
}

}  // namespace hmi
