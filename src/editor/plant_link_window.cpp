/*
 * Draws the settings window for publishing station values to an MQTT broker, once per frame,
 * editing the project model in place. The field rows and the tag list each report whether they
 * changed something, and that ends up in the caller's modified flag. The connection test runs
 * beside them on another thread; its future and its answer live in PlantLinkWindowState, so a
 * later frame can collect the result without stalling the interface.
 */
#include "editor/plant_link_window.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_set>

#include "comm/field_write_approval.h"
#include "editor/property_rows.h"
#include "editor/sealed_password_rows.h"
#include "model/project/project_model.h"
#include "plant_link/plant_link.h"
#include "plant_link/project_link_settings.h"
#include "window/floating_window_size.h"
#include "window/separator_text.h"
#include "window/string_input.h"
#include "window/theme_colors.h"
#include "window/wrapped_text.h"

namespace hmi {
namespace {

constexpr std::size_t kMaxPasswordBytes = 256;

// The password just typed, or else the sealed one.
plant_link::PlantLinkSettings TestSettings(const HmiPlantLinkConfig& link, const std::string& typed_password) {
    std::string password = typed_password;
    // A typed password wins, so a test can use one that is not sealed yet. With nothing typed and
    // nothing sealed the password stays empty.
    if (password.empty() && !link.password_protected.empty()) UnprotectForUser(link.password_protected, password);
    return plant_link::LinkSettingsFor(link, std::move(password));
}

// The row results are joined with |=, which evaluates its right side every time; || would skip
// drawing the rows after the first changed one.
bool DrawBrokerFields(HmiPlantLinkConfig& link, PlantLinkWindowState& window) {
    bool changed = PropertyCheckbox("启用发布", link.enabled);
    changed |= PropertyInputString("代理服务器地址", link.host, {.max_bytes = HmiPlantLinkConfig::kMaxTextBytes});
    if (PropertyInputInt("端口", link.port)) {
        // Clamped as soon as it is edited: 0 becomes 1 and 70000 becomes 65535.
        link.port = std::clamp(link.port, 1, 65535);
        changed = true;
    }
    changed |= PropertyCheckbox("使用 TLS", link.tls);
    // Without TLS the file rows are hidden but their paths stay in the link, so switching TLS on
    // again brings them back.
    if (link.tls) {
        const StringInput path{.max_bytes = HmiPlantLinkConfig::kMaxTextBytes};
        changed |= PropertyInputString("CA 证书文件", link.ca_file, path);
        changed |= PropertyInputString("客户端证书文件（可选）", link.certificate_file, path);
        changed |= PropertyInputString("客户端私钥文件（可选）", link.key_file, path);
    }
    changed |= PropertyInputString("用户名（空为匿名）", link.user, {.max_bytes = HmiPlantLinkConfig::kMaxTextBytes});
    changed |= SealedPasswordRows("##plant_link_password", window.password, kMaxPasswordBytes, link.user,
                                  link.password_protected);
    changed |= PropertyInputString("组编号", link.group_id, {.max_bytes = HmiPlantLinkConfig::kMaxTextBytes});
    changed |= PropertyInputString("站点编号", link.edge_node_id, {.max_bytes = HmiPlantLinkConfig::kMaxTextBytes});
    double deadband = link.deadband;
    // Edited through a copy, so that NaN or infinity is dropped before it reaches the link; a
    // negative entry such as -0.5 is stored as 0.
    if (PropertyInputDouble("死区（绝对值）", deadband) && std::isfinite(deadband)) {
        link.deadband = std::max(deadband, 0.0);
        changed = true;
    }
    if (PropertyInputInt("发布间隔 ms", link.interval_ms)) {
        link.interval_ms = std::clamp(link.interval_ms, 100, 3600000);
        changed = true;
    }
    return changed;
}

void DrawConnectionTest(const HmiPlantLinkConfig& link, PlantLinkWindowState& window) {
    const bool testing = window.test.valid();
    // A zero wait only asks for the state. It needs a valid future, hence the check before it, and
    // get() leaves the future invalid, which enables the button again in this same frame.
    if (testing && window.test.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        window.test_result = window.test.get();
    }
    ImGui::BeginDisabled(window.test.valid() || link.host.empty());
    if (ImGui::Button("测试连接")) {
        const plant_link::PlantLinkSettings settings = TestSettings(link, window.password);
        window.test_result = {false, "正在连接…"};
        // The lambda holds its own copy of the settings, so edits made during the test do not
        // reach the worker thread. The future has to be kept: one from std::async waits in its
        // destructor for the task to end, and discarding it here would freeze the frame.
        window.test = std::async(std::launch::async, [settings] {
            const plant_link::ConnectionTest test = plant_link::TestBrokerConnection(settings);
            return std::pair{test.connected, test.text};
        });
    }
    ImGui::EndDisabled();
    if (!window.test_result.second.empty()) {
        ImGui::SameLine();
        TextColoredReadable(window.test_result.first ? ImVec4(0.3f, 0.8f, 0.4f, 1.0f) : ImVec4(1.0f, 0.55f, 0.3f, 1.0f),
                            "%s", window.test_result.second.c_str());
    }
}

bool DrawPublishedTags(HmiProjectModel& model, PlantLinkWindowState& window) {
    SeparatorText("发布的变量");
    ImGui::Text("已选 %zu 个变量；报警事件和操作审计在启用后全部发布。", model.plant_link.tags.size());
    ImGui::SetNextItemWidth(-1.0f);
    InputString("##plant_link_tag_filter", window.tag_filter, {.max_bytes = 256, .hint = "按名称筛选"});
    // A snapshot for quick lookups by the visible rows; the clicks below change the model's list,
    // not this set.
    const std::unordered_set<int> marked(model.plant_link.tags.begin(), model.plant_link.tags.end());
    std::vector<std::size_t> rows;
    // The clipper must know the row count beforehand, so filtering comes first and rows keeps
    // indexes into model.tags. With tags A1, B1, A2 and the filter "A", rows holds 0 and 2. The
    // match is case-sensitive and may lie anywhere in the name.
    for (std::size_t i = 0; i < model.tags.size(); ++i) {
        const HmiTag& tag = model.tags[i];
        if (tag.direct_address_hidden) continue;
        if (window.tag_filter.empty() || tag.name.find(window.tag_filter) != std::string::npos) rows.push_back(i);
    }
    bool changed = false;
    if (ImGui::BeginChild("plant_link_tags", ImVec2(0.0f, 0.0f), true)) {
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(rows.size()));
        while (clipper.Step()) {
            for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
                const HmiTag& tag = model.tags[rows[static_cast<std::size_t>(row)]];
                bool published = marked.count(tag.id) > 0;
                // The tag id keeps the checkboxes of tags with the same name apart.
                ImGui::PushID(tag.id);
                if (ImGui::Checkbox(tag.name.c_str(), &published)) {
                    std::vector<int>& ids = model.plant_link.tags;
                    if (published && ids.size() < static_cast<std::size_t>(HmiPlantLinkConfig::kMaxTags)) {
                        ids.push_back(tag.id);
                    } else if (!published) {
                        // Removes every occurrence of the id, so a duplicate in the list cannot
                        // keep the tag published.
                        ids.erase(std::remove(ids.begin(), ids.end(), tag.id), ids.end());
                    }
                    changed = true;
                }
                ImGui::PopID();
            }
        }
    }
    // ImGui requires EndChild even when BeginChild returned false, so it stands outside the if;
    // End below follows the same rule for a collapsed window.
    ImGui::EndChild();
    return changed;
}

}  // namespace

void PlantLinkWindowState::WipePassword() { WipeTypedPassword(password); }

void DrawPlantLinkWindow(HmiProjectModel& model, PlantLinkWindowState& window, bool& modified) {
    if (!window.open) {
        // Closing the window drops a password that was typed but not sealed. This happens in the
        // next call, so the function has to be called for a closed window too.
        if (!window.password.empty()) window.WipePassword();
        return;
    }
    ImGui::SetNextWindowSize(FloatingWindowSize(ImVec2(620.0f, 680.0f)), ImGuiCond_FirstUseEver);
    if (!ImGui::Begin("厂级发布", &window.open)) {
        ImGui::End();
        return;
    }
    WrappedText(
        "把本站的变量值、报警事件和操作审计发布到工厂的 MQTT 代理服务器（Sparkplug B）。代理服务器下发的命令一律拒绝，"
        "不会写入 PLC；代理服务器不在时消息保存在本地，恢复后按顺序补发。");
    bool changed = DrawBrokerFields(model.plant_link, window);
    DrawConnectionTest(model.plant_link, window);
    changed |= DrawPublishedTags(model, window);
    if (changed) modified = true;
    ImGui::End();
}

}  // namespace hmi
