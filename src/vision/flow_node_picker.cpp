/*
 * Lets the user bind an image widget to a vision source through two combos drawn side by side, the
 * second listing only sources of the flow chosen in the first; choices are written straight into
 * the widget.
 */
#include "vision/flow_node_picker.h"

#include <imgui.h>

#include <set>
#include <string>

#include "vision/vision_link_counts.h"
#include "window/literal_label.h"

namespace hmi {

bool DrawFlowNodePicker(const VisionState& state, HmiWidget& widget) {
    bool changed = false;
    std::set<int> flows;
    // Several sources can share a flow; the set lists each flow once, in ascending order.
    for (const HmiVisionSubscription& source : state.vision_sources) flows.insert(source.flow);
    const std::string preview =
        widget.vision_flow_id < 1 ? "请选择流程" : "流程 " + std::to_string(widget.vision_flow_id);
    if (ImGui::BeginCombo("流程##vision_flow", preview.c_str())) {
        for (const int flow : flows) {
            const std::string label = "流程 " + std::to_string(flow);
            if (ImGui::Selectable(label.c_str(), flow == widget.vision_flow_id)) {
                // A new flow sets the node in the same step, since the old node id was chosen
                // under another flow.
                widget.vision_node_id = NodeForFlow(state.vision_sources, flow, widget.vision_node_id);
                widget.vision_flow_id = flow;
                changed = true;
            }
        }
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-1.0f);
    // Looked up after the flow combo, so a flow picked this frame already shows its own node; with
    // no match the prompt appears.
    const HmiVisionSubscription* current =
        FindVisionSource(state.vision_sources, widget.vision_flow_id, widget.vision_node_id);
    if (LiteralBeginCombo("算子实时图##vision_node", current ? current->name : "请选择算子")) {
        for (const HmiVisionSubscription& source : state.vision_sources) {
            if (source.flow != widget.vision_flow_id) continue;
            if (LiteralSelectable({source.name, source.node}, source.node == widget.vision_node_id)) {
                widget.vision_node_id = source.node;
                changed = true;
            }
        }
        ImGui::EndCombo();
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("选择该流程中需要实时显示的算子图像；图像不参与检测和相机采集。");
    return changed;
}

}  // namespace hmi
