#include "vision/hmi_vision_client.h"

#include <imgui.h>

#include "app/runtime_hmi.h"
#include "model/logging/hmi_logger.h"
#include "model/settings/settings_files.h"
#include "platform/ini_store.h"

namespace {

constexpr const char* kNotLinkedText = "视觉工程未绑定、已断开或为只读测试，操作未发送";
constexpr const char* kNeedsOperatorText = "请以操作员或更高权限登录";

}  // namespace

HmiVisionClient::HmiVisionClient(RuntimeHmi& hmi, const std::filesystem::path& program_folder,
                                 const std::filesystem::path& data_folder, bool, bool)
    : hmi_(hmi)
{
    const std::filesystem::path settings = SettingsFilePath(data_folder);
    enabled = hmi::platform::ReadIniInt(settings, "Vision", "Enabled", 1) != 0;
    const std::string folder = hmi::platform::ReadIniString(settings, "Vision", "Directory", "",
                                                            kProjectPathBufferChars);
    directory = folder.empty() ? program_folder : std::filesystem::path(folder);
}

void HmiVisionClient::Tick(bool) {}

bool HmiVisionClient::SendCommand(int action, int flow)
{
    const std::string target = " action=" + std::to_string(action) + " flow=" + std::to_string(flow);
    if (action != kHmiVisionStop && !hmi_.access_session.HasRole(kHmiRoleOperator)) {
        status_text = kNeedsOperatorText;
        HmiLogger::Instance().Write(HmiLogLevel::Warn, "HMI-Vision", status_text + target);
        return false;
    }
    status_text = kNotLinkedText;
    HmiLogger::Instance().Write(HmiLogLevel::Warn, "HMI-Vision", status_text + target);
    return false;
}

void HmiVisionClient::DrawLinkPanel(bool, bool&)
{
    if (!link_panel_open)
        return;
    if (ImGui::Begin("视觉连接", &link_panel_open)) {
        ImGui::TextUnformatted(enabled ? "视觉联动：已启用" : "视觉联动：未启用");
        ImGui::TextWrapped("视觉目录：%s", directory.string().c_str());
        if (!status_text.empty())
            ImGui::TextWrapped("%s", status_text.c_str());
    }
    ImGui::End();
}
