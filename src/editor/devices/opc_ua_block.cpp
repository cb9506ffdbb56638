/*
 * Draws the OPC UA settings of a device, lets the user browse the server's nodes and turns a
 * chosen node into a tag. Each draw first moves a finished browse from the background task into
 * the panel, then shows the security mode, the rows that mode needs and, when its header is open,
 * the browser. The panel remembers the device and host a browse was started for, and the list is
 * shown only while both still match.
 */
#include <imgui.h>

#include <optional>
#include <string>

#include "editor/device_panel_state.h"
#include "editor/devices/device_section.h"
#include "editor/project_caps.h"
#include "editor/property_rows.h"
#include "editor/sealed_password_rows.h"
#include "editor/text_rows.h"
#include "model/project/project_model.h"
#include "model/project_io/project_file_limits.h"
#include "model/records/enumerations.h"
#include "model/records/tag_reading_reset.h"
#include "model/records/tag_record.h"
#include "window/string_input.h"
#include "window/text_decoding.h"
#include "window/theme_colors.h"
#include "window/wrapped_text.h"

namespace {

bool DrawCredentials(HmiDevice& device, HmiDevicePanelState& panel) {
    // Each row has its own `if` because a chain of || would stop drawing the rows after the first
    // changed one.
    bool changed = false;
    if (PropertyString("客户端证书 DER", device.opc_certificate)) changed = true;
    if (PropertyString("客户端私钥 DER", device.opc_private_key)) changed = true;
    if (PropertyString("受信服务器证书 DER", device.opc_trusted_server)) changed = true;
    if (PropertyString("客户端 Application URI", device.opc_application_uri)) changed = true;
    if (PropertyString("用户名（空为匿名）", device.opc_username)) changed = true;
    if (hmi::SealedPasswordRows("##opc_password", panel.password, HmiDevicePanelState::kMaxPasswordBytes,
                                device.opc_username, device.opc_password_protected))
        changed = true;
    WrappedText(
        "证书URI须一致，服务器也须信任客户端证书；不自动信任陌生证书，不降级明文。密码由本机当前用户加密，换机须重新输"
        "入。"
        "私钥不要随工程发送。");
    return changed;
}

bool DrawBrowser(HmiProjectModel& model, HmiDevicePanelState& panel, const HmiDevice& device) {
    bool changed = false;
    ImGui::SetNextItemWidth(-1.0f);
    InputString("起点 NodeId", panel.browse_start, {.max_bytes = HmiDevicePanelState::kMaxBrowseStartBytes});
    ImGui::BeginDisabled(panel.browse.pending());
    if (ImGui::Button("浏览 / 刷新")) {
        // Device and host are noted and the old result emptied before the start, so nodes of an
        // earlier browse do not appear under the new one.
        panel.browse_device = device.id;
        panel.browse_host = device.host;
        panel.browse_result = hmi::OpcBrowseResult();
        panel.browse.Start(device, panel.browse_start);
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    // i=85 is the standard NodeId of the Objects folder. The button only fills in the start field;
    // the browse must still be pressed.
    if (ImGui::Button("Objects根目录")) panel.browse_start = "i=85";
    if (panel.browse.pending()) {
        ImGui::SameLine();
        if (ImGui::Button("取消浏览")) panel.browse.Cancel();
        PropertyHint("正在后台读取节点，不影响当前通信");
    }
    // Editing the host hides the list until a new browse is started or the old host is typed back.
    if (panel.browse_device != device.id || panel.browse_host != device.host) return false;
    const hmi::OpcBrowseResult& result = panel.browse_result;
    if (!result.error.empty()) WrappedText(result.error);
    if (result.truncated) WrappedText("已达500节点或10秒限制，请输入更具体的起点缩小范围。");
    if (ImGui::BeginChild("opc_nodes", ImVec2(0.0f, 180.0f), true)) {
        for (const hmi::OpcBrowseItem& item : result.items) {
            // The node id keeps the equally labelled buttons of the rows apart for ImGui.
            ImGui::PushID(item.node_id.c_str());
            if (ImGui::SmallButton("展开")) panel.browse_start = item.node_id;
            ImGui::SameLine();
            ImGui::TextUnformatted(ShownForDrawing(item.display_name).c_str());
            ImGui::SameLine();
            ImGui::TextDisabled("%s", ShownForDrawing(item.node_id).c_str());
            if (item.is_variable && item.type_known) {
                ImGui::SameLine();
                if (ImGui::SmallButton("加入变量") && AddOpcNodeTag(model, panel, device, item)) changed = true;
            }
            ImGui::PopID();
        }
    }
    // ImGui needs EndChild even when BeginChild returned false.
    ImGui::EndChild();
    return changed;
}

}  // namespace

bool AddOpcNodeTag(HmiProjectModel& model, HmiDevicePanelState& panel, const HmiDevice& device,
                   const hmi::OpcBrowseItem& item) {
    if (IsDirectAddressTagName(item.display_name)) {
        panel.message = ReservedTagNameMessage(item.display_name) + "，未加入变量。";
        return false;
    }
    HmiTag tag;
    tag.id = NextFreeId(model.next_tag_id, model.tags);
    tag.device_id = device.id;
    tag.name = item.display_name;
    tag.source = kHmiSourceDevice;
    tag.symbolic = true;
    // The node is reached through its NodeId in symbol_path, so the plain address stays empty.
    tag.symbol_path = item.node_id;
    tag.address.clear();
    tag.value_type = item.value_type;
    tag.writable = item.writable;
    // An array node is bound to its first element, index 0; -1 marks a node that is no array.
    tag.opc_array_index = item.is_array ? 0 : -1;
    ForgetTagReading(tag);
    const std::string refusal = AppendNewTag(model, std::move(tag), "加入");
    if (refusal.empty()) return true;
    panel.message = refusal;
    return false;
}

bool DrawOpcUaSettings(HmiProjectModel& model, HmiDevicePanelState& panel, HmiDevice& device) {
    bool changed = false;
    // A password typed for one device is wiped when another is drawn, so it cannot be sealed into
    // the wrong one.
    if (panel.password_device != device.id) {
        panel.WipePassword();
        panel.password_device = device.id;
    }
    if (std::optional<hmi::OpcBrowseResult> result = panel.browse.TakeResult())
        panel.browse_result = std::move(*result);

    WrappedText("OPC UA使用服务器NodeId，不使用Modbus地址驱动。默认端口4840，也可填opc.tcp://主机:端口。");
    // A stored mode other than 0 is shown as the second entry without being written back: 3 shows
    // as 1 and stays 3 until the combo reports a change.
    int mode = device.opc_security_mode == 0 ? 0 : 1;
    if (PropertyCombo("安全模式", mode, "None（隔离网测试）\0签名并加密 Basic256Sha256\0",
                      mode == device.opc_security_mode)) {
        device.opc_security_mode = mode;
        changed = true;
    }
    if (device.opc_security_mode == 0) {
        if (ImGui::Checkbox("我确认处于隔离可信网络，允许匿名明文连接", &device.opc_allow_unsecured)) changed = true;
        TextColoredReadable(ImVec4(1.0f, 0.6f, 0.2f, 1.0f), "禁止在此模式传输账号密码");
    } else if (DrawCredentials(device, panel)) {
        changed = true;
    }
    if (ImGui::CollapsingHeader("浏览服务器节点") && DrawBrowser(model, panel, device)) changed = true;
    return changed;
}
