/*
 * Draws the built-in help as one window with a tab for each topic. The texts are literals in the
 * code, and DrawTab gives them a common form: a wrapped paragraph, an optional titled separator,
 * then bullet points. The caller owns the open flag, which the window's close button clears.
 */
#include "shell/workbench/help_window.h"

#include <initializer_list>

#include <imgui.h>

#include "window/wrapped_text.h"

namespace {

// Must be called between BeginTabBar and EndTabBar. A null separator_title leaves out both the
// line and its title.
void DrawTab(const char* title, const char* paragraph, const char* separator_title,
             std::initializer_list<const char*> bullets) {
    // False for a tab that is not selected, so its texts are not laid out; EndTabItem may only
    // follow a true result.
    if (!ImGui::BeginTabItem(title)) return;
    WrappedText(paragraph);
    if (separator_title != nullptr) {
        ImGui::Separator();
        ImGui::TextUnformatted(separator_title);
    }
    // Wrapped, so that a long point stays whole in a narrow window.
    for (const char* bullet : bullets) {
        // The dot and the text are separate items because ImGui's BulletText does not wrap.
        ImGui::Bullet();
        ImGui::SameLine();
        WrappedText(bullet);
    }
    ImGui::EndTabItem();
}

}  // namespace

void DrawHelpWindow(bool& open) {
    if (!open) return;
    // Applied each time the window appears, so a size the user drags lasts only until it is
    // closed.
    ImGui::SetNextWindowSize(ImVec2(790.0f, 560.0f), ImGuiCond_Appearing);
    // A collapsed window returns false here and the tab bar is skipped. EndTabBar belongs to a tab
    // bar that began, whereas End must be called whatever Begin returned.
    if (ImGui::Begin("HMI 使用帮助", &open) && ImGui::BeginTabBar("hmi_help_tabs")) {
        DrawTab("快速开始",
                "1. 新建或打开工程；2. 在设备管理配置通信设备；3. 在变量管理建立变量；4. 将控件拖入页面并绑定变量；5. "
                "编译工程；6. 在独立运行模式启动通信。工程编辑与生产运行分开，编辑模式不会占用PLC通信端口。",
                "交付前",
                {"保存工程后使用“编译工程”修复阻止项；迁移包同样会执行本地预检。",
                 "首次现场连接请先使用只读变量核对型号、地址、字节序和缩放。",
                 "离线预览只写内存副本，不会向PLC、相机或视觉流程发出命令。"});
        DrawTab("通信与设备",
                "Modbus TCP/RTU、S7 TCP、MC 3E TCP、FINS TCP、OPC "
                "UA均通过设备包显示其软件验证范围；“软件/回环验证”不等同于现场型号或固件认证。",
                nullptr,
                {"通信诊断：查看最后错误、响应耗时、队列状态、数据年龄和质量。",
                 "OPC UA可填写主机/IP+端口，或opc.tcp://主机:端口/路径；IPv6使用[地址]:端口。",
                 "通信上线/离线事件只能辅助视觉启停或语言切换，不能自动写PLC。"});
        DrawTab("动作与安全",
                "控件点击可写入变量、切换值、点动、页面/"
                "弹窗、视觉启停、确认本机报警、切换语言或执行受限动作宏。动作追踪只表示软件接收/"
                "提交，不代表PLC物理动作完成。",
                nullptr,
                {"受限动作宏在“组态控件 → "
                 "动作宏”中配置；仅允许受控的一次性动作，禁止脚本、命令、导航、点动、循环或宏嵌套。",
                 "点动仅限按钮；松开时提交0。安全停机、互锁和防呆必须由PLC/安全回路实现。",
                 "报警发生/恢复和变量/通信状态事件禁止自动写PLC，避免抖动形成输出循环。",
                 "编辑、离线预览与工程编译不会建立生产通信或下发写入。"});
        DrawTab("运行与维护",
                "运行页使用工程的已保存参数；工程变更应先停止通信、保存、编译，再重新启动。自动保存仅保存已存在工程，不"
                "能替代工程师的版本管理。",
                nullptr,
                {"报警、趋势、配方、日志和报告均为应用层记录；电源中断前未落盘数据无法保证保存。",
                 "导出迁移包后，目标电脑仍须复核设备IP、串口、证书、账号和现场地址。",
                 "通信诊断在“工具”菜单，动作追踪和报警记录在“数据与历史”菜单，离线预览在“视图”菜单。真实设备异常请保留"
                 "日志和"
                 "工程副本。"});
        ImGui::EndTabBar();
    }
    ImGui::End();
}
