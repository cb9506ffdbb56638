/*
 * Draws a modal editor for the nodes, curve handles and holes of one widget's custom path. While
 * the editor state names a widget, DrawPathEditor checks it each frame, lets DrawContourControls
 * choose the contour, loads that contour's NodeState from ImGui storage, draws the controls and
 * the canvas, and writes the state back. Contour 0 is the outline and contour n is holes[n - 1].
 * Edits go straight into the model's path and are reported through `modified`. Setting the widget
 * id to 0 ends the editing.
 */
#include "editor/vector/path_editor_window.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "display/geometry/path_mesh.h"
#include "display/geometry/path_mesh_cache.h"
#include "display/geometry/path_node_operations.h"
#include "display/vector_symbols.h"
#include "editor/editor_state.h"
#include "model/project/project_model.h"
#include "window/text_decoding.h"

namespace {

constexpr const char* kEditorTitle = "路径节点编辑";
// Compared with squared distances, which saves the root: 100 stands for a radius of 10 px.
constexpr float kHitRadiusSquared = 100.0f;

// Asked again in each frame, so losing the engineer role, changing the page, or locking or
// deleting the widget returns null and thereby ends the editing.
HmiWidget* EditableWidget(HmiProjectModel& model, const hmi::EditorState& editor) {
    if (!model.HasEngineerRole()) return nullptr;
    const HmiWidget* shown = std::as_const(model.widgets).FindIf([&](const HmiWidget& widget) {
        return widget.id == editor.path_editor_widget_id && widget.page_id == model.current_page_id;
    });
    // A path that fails its own rule has no nodes to edit safely; project files never hold one.
    if (shown == nullptr || shown->locked || shown->vector_master_id != 0 ||
        shown->vector_symbol != hmi::kCustomPathSymbol || !shown->custom_path.IsValid())
        return nullptr;
    // The search reads through const access; the mutable element is fetched by its index only
    // after the checks have passed.
    return &model.widgets[static_cast<std::size_t>(shown - model.widgets.data())];
}

std::string ContourLabel(int contour) { return contour == 0 ? "外轮廓" : "孔洞 " + std::to_string(contour); }

// A closed contour with fewer than 3 nodes encloses no area, and an open one with fewer than 2 has
// no segment.
int NodeMinimum(const HmiCustomPath& contour) { return contour.closed ? 3 : 2; }

int NodeCount(const HmiCustomPath& contour) { return static_cast<int>(contour.points.size()); }

// The last node of a closed contour is followed by the segment back to node 0. In an open contour
// of 4 nodes only nodes 0 to 2 have one.
bool HasFollowingSegment(const HmiCustomPath& contour, int node) {
    return contour.closed || node < NodeCount(contour) - 1;
}

// The canvas square: percent of the widget box to screen pixels and back.
struct Canvas {
    ImVec2 origin;
    float side = 80.0f;
    // With a side of 400 px, x = 25 lies 100 px right of the origin, and Percent turns those 100
    // px back into 25.
    ImVec2 Screen(HmiPathPoint p) const {
        return ImVec2(origin.x + side * p.x / 100.0f, origin.y + side * p.y / 100.0f);
    }
    HmiPathPoint Percent(ImVec2 m) const {
        return {(m.x - origin.x) * 100.0f / side, (m.y - origin.y) * 100.0f / side};
    }
};

float DistanceSquared(ImVec2 a, ImVec2 b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

void DrawRing(ImDrawList& list, const Canvas& canvas, const std::vector<HmiPathPoint>& ring, bool closed, ImU32 color,
              float thickness) {
    std::vector<ImVec2> points;
    points.reserve(ring.size());
    for (const HmiPathPoint& p : ring) points.push_back(canvas.Screen(p));
    if (points.size() >= 2) list.AddPolyline(points.data(), static_cast<int>(points.size()), color, closed, thickness);
}

// What the editor keeps in the modal's own state storage, read at the start of a frame and
// written back at its end.
struct NodeState {
    int selected = 0;
    // -1 while no node is being dragged.
    int drag_node = -1;
    // 0 while no handle is being dragged, else 1 or 2 for a handle of the curve after the selected
    // node.
    int drag_control = 0;
    // From the pointer to the grabbed point at the press, so that a click selects without moving
    // anything and a drag keeps the point where it was taken.
    HmiPathPoint grab{};
};

// Removes the selected node as the "-" button does; true when it went.
bool RemoveSelectedNode(HmiCustomPath& contour, NodeState& nodes) {
    if (NodeCount(contour) <= NodeMinimum(contour) || !hmi::RemovePathNode(contour, nodes.selected)) return false;
    // The index stays and then names the node that followed; only removing the last one moves it
    // back, so deleting node 4 of 5 selects node 3.
    nodes.selected = std::min(nodes.selected, NodeCount(contour) - 1);
    return true;
}

// The order matters: hit tests use the nodes as they were before the input, then come press,
// double click, drag, release and Delete, and the edited contour is drawn last. Positions found by
// the hit test are therefore outdated by the time of drawing.
void DrawCanvas(HmiCustomPath& path, int contour_index, HmiCustomPath& contour, NodeState& nodes, bool& modified) {
    const ImVec2 available = ImGui::GetContentRegionAvail();
    Canvas canvas;
    // Leaves 90 px of height for what follows the canvas. The minimum of 80 px also keeps Percent
    // from dividing by zero in a tiny window.
    canvas.side = std::max(80.0f, std::min(available.x, available.y - 90.0f));
    canvas.origin = ImGui::GetCursorScreenPos();
    // The button claims the mouse, so a drag on the canvas does not move the window, and it stays
    // active until release even when the pointer leaves the square.
    ImGui::InvisibleButton("path_canvas", ImVec2(canvas.side, canvas.side));
    const bool hovered = ImGui::IsItemHovered();
    const bool active = ImGui::IsItemActive();
    ImDrawList& list = *ImGui::GetWindowDrawList();
    const ImVec2 far(canvas.origin.x + canvas.side, canvas.origin.y + canvas.side);
    list.AddRectFilled(canvas.origin, far, ImGui::GetColorU32(ImGuiCol_FrameBg));
    const ImU32 border = ImGui::GetColorU32(ImGuiCol_Border);
    for (int i = 0; i <= 10; ++i) {
        const float at = canvas.side * static_cast<float>(i) / 10.0f;
        list.AddLine(ImVec2(canvas.origin.x + at, canvas.origin.y), ImVec2(canvas.origin.x + at, far.y), border);
        list.AddLine(ImVec2(canvas.origin.x, canvas.origin.y + at), ImVec2(far.x, canvas.origin.y + at), border);
    }
    const ImU32 disabled = ImGui::GetColorU32(ImGuiCol_TextDisabled);
    // The contours not being edited are drawn in grey for orientation. The edited one is left out
    // here because the input below can still change it.
    if (contour_index > 0) DrawRing(list, canvas, hmi::FlattenPathRing(path), path.closed, disabled, 1.0f);
    for (std::size_t h = 0; h < path.holes.size(); ++h) {
        if (static_cast<int>(h) + 1 != contour_index)
            DrawRing(list, canvas, hmi::FlattenPathRing(path.holes[h]), true, disabled, 1.0f);
    }

    const ImGuiIO& io = ImGui::GetIO();
    const HmiPathPoint mouse = canvas.Percent(io.MousePos);
    const int count = NodeCount(contour);
    // Indexed by node, so the contour must not hold more than kMaxPoints nodes.
    std::array<ImVec2, HmiCustomPath::kMaxPoints> screen{};
    int hit_node = -1;
    float best = kHitRadiusSquared;
    for (int i = 0; i < count; ++i) {
        screen[static_cast<std::size_t>(i)] = canvas.Screen(contour.points[static_cast<std::size_t>(i)]);
        const float d = DistanceSquared(screen[static_cast<std::size_t>(i)], io.MousePos);
        // `best` starts at the hit radius and shrinks, so the nearest node within 10 px wins, and
        // the lower index when two are equally near.
        if (d < best) {
            best = d;
            hit_node = i;
        }
    }
    // Looked up anew at each use, because inserting or deleting nodes changes both the selection
    // and the curve list; a pointer kept across such an edit could dangle.
    const auto curve_after = [&]() -> const HmiPathCurve* {
        const int n = NodeCount(contour);
        if (nodes.selected >= n || !HasFollowingSegment(contour, nodes.selected) ||
            !contour.IsSegmentCurved(static_cast<std::size_t>(nodes.selected)))
            return nullptr;
        return &contour.curves[static_cast<std::size_t>(nodes.selected)];
    };
    int hit_control = 0;
    // Nodes go before handles: where both lie under the pointer, the node is taken. Between the
    // two handles, the second is tried first.
    if (hit_node < 0) {
        if (const HmiPathCurve* curve = curve_after()) {
            if (DistanceSquared(canvas.Screen({curve->x2, curve->y2}), io.MousePos) < kHitRadiusSquared)
                hit_control = 2;
            else if (DistanceSquared(canvas.Screen({curve->x1, curve->y1}), io.MousePos) < kHitRadiusSquared)
                hit_control = 1;
        }
    }
    // With a node at x = 40 and the pointer at 41 the offset is -1; once the pointer is at 51, the
    // target is 50.
    const auto grab = [&](HmiPathPoint p) { nodes.grab = {p.x - mouse.x, p.y - mouse.y}; };
    if (hovered) {
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
            // Both are set on each press, so pressing on an empty spot clears them. At most one is
            // set, since handles are tested only when no node was hit.
            nodes.drag_node = hit_node;
            nodes.drag_control = hit_control;
            if (hit_node >= 0) {
                nodes.selected = hit_node;
                grab(contour.points[static_cast<std::size_t>(hit_node)]);
            } else if (const HmiPathCurve* curve = curve_after(); curve != nullptr && hit_control != 0) {
                grab(hit_control == 1 ? HmiPathPoint{curve->x1, curve->y1} : HmiPathPoint{curve->x2, curve->y2});
            }
        }
        // The second press of a double click has also run the branch above, which found nothing to
        // drag. The new node becomes the dragged one at once, so it can be moved without letting
        // go of the button.
        if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && hit_node < 0 && hit_control == 0) {
            const int inserted = hmi::InsertPathNodeNear(contour, mouse);
            if (inserted >= 0) {
                nodes.selected = inserted;
                nodes.drag_node = inserted;
                grab(contour.points[static_cast<std::size_t>(inserted)]);
                modified = true;
            }
        }
    }
    // Tests `active` and not `hovered`, so a drag goes on when the pointer leaves the square.
    if (active && ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
        const HmiPathPoint target{mouse.x + nodes.grab.x, mouse.y + nodes.grab.y};
        if (nodes.drag_control != 0)
            modified |= contour.SetCurveHandle(nodes.selected, nodes.drag_control, target);
        else if (nodes.drag_node >= 0)
            modified |= hmi::MovePathNode(contour, nodes.drag_node, target);
    }
    // Stands outside the checks above, so a release anywhere on the screen ends the drag.
    if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
        nodes.drag_node = -1;
        nodes.drag_control = 0;
    }
    // While a text field has the keyboard, Delete belongs to its text and must not remove a node.
    if (!io.WantTextInput && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Delete), true))
        modified |= RemoveSelectedNode(contour, nodes);

    // Drawn after the input, so the frame shows what the gesture did.
    const ImU32 accent = ImGui::GetColorU32(ImGuiCol_CheckMark);
    const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
    DrawRing(list, canvas, hmi::GetPathMesh(contour).vertices, contour.closed, accent, 2.0f);
    // Count and positions are computed again, because the input above may have added, removed or
    // moved nodes.
    const int shown = NodeCount(contour);
    for (int i = 0; i < shown; ++i)
        screen[static_cast<std::size_t>(i)] = canvas.Screen(contour.points[static_cast<std::size_t>(i)]);
    if (const HmiPathCurve* curve = curve_after()) {
        const ImVec2 c1 = canvas.Screen({curve->x1, curve->y1});
        const ImVec2 c2 = canvas.Screen({curve->x2, curve->y2});
        list.AddLine(screen[static_cast<std::size_t>(nodes.selected)], c1, disabled);
        // The second handle is tied to the node at the segment's far end. The modulo covers the
        // closing segment: of 5 nodes with 4 selected, (4 + 1) % 5 gives node 0.
        list.AddLine(screen[static_cast<std::size_t>((nodes.selected + 1) % shown)], c2, disabled);
        for (const ImVec2 c : {c1, c2})
            list.AddRectFilled(ImVec2(c.x - 5.0f, c.y - 5.0f), ImVec2(c.x + 5.0f, c.y + 5.0f), accent);
    }
    for (int i = 0; i < shown; ++i) {
        const ImVec2 p = screen[static_cast<std::size_t>(i)];
        const bool selected = i == nodes.selected;
        list.AddCircleFilled(p, selected ? 7.0f : 5.0f, selected ? accent : text);
        list.AddText(ImVec2(p.x + 7.0f, p.y + 3.0f), text, std::to_string(i).c_str());
    }
}

// Has to be called in each frame, not just on the click that opens the popup, since it also draws
// it. `confirmed` is only ever set to true here, so the caller starts it at false; it is set in
// the one frame in which the button is pressed.
void ConfirmationModal(const char* title, const char* question, const char* confirm, bool& confirmed) {
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::TextUnformatted(question);
    if (ImGui::Button("取消")) ImGui::CloseCurrentPopup();
    ImGui::SameLine();
    if (ImGui::Button(confirm)) {
        confirmed = true;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// The controls above the canvas for the contour being edited.
void DrawNodeControls(HmiCustomPath& path, int contour_index, HmiCustomPath& contour, NodeState& nodes,
                      bool& modified) {
    // Holes need a closed outline, so the box is locked while there are any, and also while a hole
    // is the contour being edited.
    ImGui::BeginDisabled(contour_index != 0 || !path.holes.empty());
    bool closed = path.closed;
    if (ImGui::Checkbox("闭合", &closed)) {
        // Opening is allowed at once, but closing needs 3 nodes. `closed` is a local copy, so a
        // refused click leaves the path alone and the box shows the old state in the next frame.
        if (!closed || NodeCount(path) >= 3) {
            path.closed = closed;
            modified = true;
        }
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(NodeCount(contour) <= NodeMinimum(contour));
    if (ImGui::Button("-")) modified |= RemoveSelectedNode(contour, nodes);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("删除所选节点（Delete），保留最少节点数");
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(NodeCount(contour) >= static_cast<int>(HmiCustomPath::kMaxPoints));
    if (ImGui::Button("+")) {
        // The last node of an open contour has no segment after it, so the one before is split:
        // with 4 nodes and node 3 selected, segment 2 is halved.
        const bool last_of_open = !contour.closed && nodes.selected == NodeCount(contour) - 1;
        const int inserted = hmi::InsertPathNode(contour, last_of_open ? nodes.selected - 1 : nodes.selected, 0.5f);
        if (inserted >= 0) {
            nodes.selected = inserted;
            modified = true;
        }
    }
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("平分所选节点后的线段，曲线分割保持原形状");
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("重置…")) ImGui::OpenPopup("重置路径确认");
    bool reset = false;
    ConfirmationModal("重置路径确认", "恢复默认路径？可在关闭编辑后撤销。", "确认重置", reset);
    if (reset) {
        // The assignment replaces all of the contour, so on the outline the list of holes and the
        // closed flag are reset along with the nodes.
        contour = HmiCustomPath{};
        nodes.selected = 0;
        modified = true;
    }

    ImGui::SetNextItemWidth(85.0f);
    int node = nodes.selected;
    // Typed numbers are brought into range, as the index is used directly below: 12 in a contour
    // of 5 nodes becomes 4.
    if (ImGui::InputInt("节点", &node, 1, 100)) nodes.selected = std::clamp(node, 0, NodeCount(contour) - 1);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-55.0f);
    const HmiPathPoint at = contour.points[static_cast<std::size_t>(nodes.selected)];
    float position[2] = {at.x, at.y};
    if (ImGui::DragFloat2("X/Y %", position, 0.1f, 0.0f, 100.0f, "%.2f"))
        modified |= hmi::MovePathNode(contour, nodes.selected, {position[0], position[1]});

    // Read after the buttons above, which may have changed the selection and the number of nodes.
    const bool has_segment = HasFollowingSegment(contour, nodes.selected);
    const std::size_t segment = static_cast<std::size_t>(nodes.selected);
    int kind = contour.IsSegmentCurved(segment) ? 1 : 0;
    const char* kinds[] = {"直线", "三次曲线"};
    ImGui::BeginDisabled(!has_segment);
    ImGui::SetNextItemWidth(180.0f);
    if (ImGui::Combo("后方线段", &kind, kinds, 2)) modified |= contour.ToggleSegmentCurve(nodes.selected, kind == 1);
    ImGui::EndDisabled();
    if (has_segment && contour.IsSegmentCurved(segment)) {
        for (int handle = 1; handle <= 2; ++handle) {
            // Fetched again for each handle, so the second row shows the curve as it is after an
            // edit in the first.
            const HmiPathCurve& curve = contour.curves[segment];
            float control[2] = {handle == 1 ? curve.x1 : curve.x2, handle == 1 ? curve.y1 : curve.y2};
            ImGui::SetNextItemWidth(-95.0f);
            if (ImGui::DragFloat2(handle == 1 ? "控制点 1 %" : "控制点 2 %", control, 0.1f, 0.0f, 100.0f, "%.2f"))
                modified |= contour.SetCurveHandle(nodes.selected, handle, {control[0], control[1]});
        }
    }
    // Comes last, so it gets the space the controls leave over and works with the selection they
    // have set.
    DrawCanvas(path, contour_index, contour, nodes, modified);
}

// The contour combo and the hole buttons; returns the contour to edit.
int DrawContourControls(HmiCustomPath& path, ImGuiStorage& storage, bool& modified) {
    const ImGuiID contour_key = ImGui::GetID("selected_contour");
    const ImGuiID failed_key = ImGui::GetID("hole_add_failed");
    // The stored index can be older than the list of holes, which may have shrunk since. With 2
    // holes, 0 to 2 are valid.
    int contour = std::clamp(storage.GetInt(contour_key, 0), 0, static_cast<int>(path.holes.size()));
    ImGui::SetNextItemWidth(130.0f);
    if (ImGui::BeginCombo("轮廓", ContourLabel(contour).c_str())) {
        for (int i = 0; i <= static_cast<int>(path.holes.size()); ++i) {
            if (ImGui::Selectable(ContourLabel(i).c_str(), i == contour)) contour = i;
        }
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    ImGui::BeginDisabled(!path.closed || path.holes.size() >= HmiCustomPath::kMaxHoles);
    if (ImGui::Button("+ 孔洞")) {
        const bool placed = hmi::PlaceNewPathHole(path);
        // Kept in storage so that the message below stays over the following frames until a later
        // press succeeds.
        storage.SetBool(failed_key, !placed);
        if (placed) {
            // Takes the new hole to be the last in the list, whose contour number equals the new
            // size.
            contour = static_cast<int>(path.holes.size());
            modified = true;
        }
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(contour == 0);
    if (ImGui::Button("删除孔洞…")) ImGui::OpenPopup("删除孔洞确认");
    ImGui::EndDisabled();
    bool remove = false;
    ConfirmationModal("删除孔洞确认", "删除当前孔洞？关闭节点编辑后可撤销。", "确认删除", remove);
    // Contour n is holes[n - 1], so the check keeps the outline from yielding an iterator before
    // the first hole. Afterwards the outline is selected, which exists whatever was removed.
    if (remove && contour > 0) {
        path.holes.erase(path.holes.begin() + (contour - 1));
        contour = 0;
        modified = true;
    }
    if (storage.GetBool(failed_key, false))
        ImGui::TextWrapped("找不到可放置初始孔洞的内部区域；请扩大外轮廓或调整已有孔洞后重试。");
    storage.SetInt(contour_key, contour);
    return contour;
}

void DrawHelp() {
    if (ImGui::SmallButton("?")) ImGui::OpenPopup("路径帮助");
    if (!ImGui::BeginPopup("路径帮助")) return;
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 24.0f);
    ImGui::TextWrapped(
        "选择节点后设置后方线段为直线或三次曲线，拖动两个方形控制点调弯曲；控制点也可输入坐标。移动节点携带相邻控制点，"
        "范围0～100。插点保持曲线形状；删除节点时相邻合并段转直线，误删可关闭窗口后撤销。一个封闭外轮廓最多8个孔洞，"
        "孔洞必须在内部且互不相交/嵌套；选择轮廓后分别编辑，删除孔洞需确认。孔洞透明透出下方对象，不用背景色伪造。"
        "这里不编辑导入SVG源文件。旋转、镜像、填充、颜色和动画在控件属性。人工/定时保存才写工程，不向设备写值。");
    ImGui::PopTextWrapPos();
    ImGui::EndPopup();
}

}  // namespace

namespace hmi {

void DrawPathEditor(HmiProjectModel& model, EditorState& editor, bool& modified) {
    if (editor.path_editor_widget_id == 0) return;
    HmiWidget* widget = EditableWidget(model, editor);
    if (widget == nullptr) {
        editor.path_editor_widget_id = 0;
        return;
    }
    // Opens the popup in the first frame after a widget id was set; later frames find it open
    // already.
    if (!ImGui::IsPopupOpen(kEditorTitle)) ImGui::OpenPopup(kEditorTitle);
    ImGui::SetNextWindowSize(ImVec2(560.0f, 620.0f), ImGuiCond_Appearing);
    bool open = true;
    if (!ImGui::BeginPopupModal(kEditorTitle, &open, ImGuiWindowFlags_NoSavedSettings)) {
        // The close button in the title bar makes BeginPopupModal return false with `open`
        // cleared. The id must go then, or the next frame would open the popup again.
        if (!open) editor.path_editor_widget_id = 0;
        return;
    }
    HmiCustomPath& path = widget->custom_path;
    ImGui::Text("#%d  %s · 外轮廓 %zu 点 / %zu 孔洞", widget->id, ShownForDrawing(widget->name).c_str(),
                path.points.size(), path.holes.size());
    ImGui::TextWrapped("先选外轮廓或孔洞，再拖动节点/控制点；双击线段插点。坐标为控件内部百分比，不是图像像素。");
    ImGuiStorage& storage = *ImGui::GetStateStorage();
    // Has to run before the contour reference is taken below, because adding or erasing a hole can
    // move the elements of path.holes.
    const int contour_index = DrawContourControls(path, storage, modified);
    // The contour number becomes part of the storage keys, so each contour keeps its own selection
    // and drag state.
    ImGui::PushID(contour_index);
    HmiCustomPath& contour = contour_index == 0 ? path : path.holes[static_cast<std::size_t>(contour_index - 1)];
    const ImGuiID selected_key = ImGui::GetID("selected_node");
    const ImGuiID drag_node_key = ImGui::GetID("drag_node");
    const ImGuiID drag_control_key = ImGui::GetID("drag_control");
    const ImGuiID grab_x_key = ImGui::GetID("grab_x");
    const ImGuiID grab_y_key = ImGui::GetID("grab_y");
    // The contour may have lost nodes since the index was stored, for example through an undo: a
    // stored 7 in a contour of 5 nodes becomes 4. The controls rely on this when they index the
    // points.
    NodeState nodes{std::clamp(storage.GetInt(selected_key, 0), 0, NodeCount(contour) - 1),
                    storage.GetInt(drag_node_key, -1),
                    storage.GetInt(drag_control_key, 0),
                    {storage.GetFloat(grab_x_key, 0.0f), storage.GetFloat(grab_y_key, 0.0f)}};
    DrawNodeControls(path, contour_index, contour, nodes, modified);
    // Only a notice: an edit that makes the shape invalid is kept, so the user can go on moving
    // nodes until it is valid again.
    if (path.closed && !hmi::GetPathMesh(path).valid)
        ImGui::TextWrapped("轮廓相交、孔洞越界/嵌套、退化或总曲线采样超过4096点：只显示线，不填充。请调整节点。");
    bool close = ImGui::Button("完成 / Esc");
    ImGui::SameLine();
    DrawHelp();
    // Esc pressed in a text field belongs to that field and does not close the editor.
    if (!ImGui::GetIO().WantTextInput && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) close = true;
    storage.SetInt(selected_key, nodes.selected);
    storage.SetInt(drag_node_key, nodes.drag_node);
    storage.SetInt(drag_control_key, nodes.drag_control);
    storage.SetFloat(grab_x_key, nodes.grab.x);
    storage.SetFloat(grab_y_key, nodes.grab.y);
    ImGui::PopID();
    // Both steps are needed: the call closes the popup, and the cleared id stops the next frame
    // from opening it again.
    if (close) {
        ImGui::CloseCurrentPopup();
        editor.path_editor_widget_id = 0;
    }
    ImGui::EndPopup();
}

}  // namespace hmi
