#include <string>

#include "app/runtime_hmi.h"
#include "model/logging/hmi_logger.h"
#include "runtime/widget_action_outcome.h"

namespace {

bool AllowedForDeviceOrAlarm(int action) { return action == 7 || action == 8 || action == 10; }
bool AllowedForTagChange(int action) { return AllowedForDeviceOrAlarm(action) || action == 9; }
bool AllowedForPage(int action) { return (action >= 1 && action <= 2) || (action >= 7 && action <= 11); }

HmiWidget TemporaryWidget(std::string name, const HmiMacroStep& binding) {
    HmiWidget widget;
    widget.id = 0;
    widget.type = 4;
    widget.name = std::move(name);
    widget.click_action = binding.action;
    widget.click_value = binding.value;
    widget.required_role = binding.required_role;
    return widget;
}

bool Refuse(RuntimeHmi& hmi, const char* category, const std::string& log_text, const std::string& source,
            const std::string& text) {
    HmiLogger::Instance().Write(HmiLogLevel::Warn, category, log_text);
    hmi.RecordAction(source, text, 1);
    return false;
}

}  // namespace

bool RuntimeHmi::RunDeviceEventAction(HmiDevice& device, const HmiMacroStep& binding, const char* label) {
    if (binding.action == 0) return true;
    const std::string source = "设备 #" + std::to_string(device.id);
    if (!AllowedForDeviceOrAlarm(binding.action)) {
        return Refuse(*this, "HMI-DeviceEvent",
                      std::string("未执行不允许的设备") + label + "事件 device=" + std::to_string(device.id), source,
                      std::string("未执行不允许的") + label + "事件");
    }
    HmiWidget widget = TemporaryWidget(source + " " + label, binding);
    return RunWidgetAction(widget, false, false, true);
}

bool RuntimeHmi::RunAlarmEventAction(const HmiAlarmRule& rule, const HmiMacroStep& binding, const char* label) {
    if (binding.action == 0) return true;
    const std::string source = "报警 #" + std::to_string(rule.id);
    if (!AllowedForDeviceOrAlarm(binding.action)) {
        return Refuse(*this, "HMI-AlarmEvent",
                      std::string("未执行不允许的报警") + label + "事件 rule=" + std::to_string(rule.id), source,
                      std::string("未执行不允许的") + label + "事件");
    }
    HmiWidget widget = TemporaryWidget(source + " " + label, binding);
    return RunWidgetAction(widget, false, false, true);
}

bool RuntimeHmi::RunTagChangeAction(const HmiTag& tag) {
    const HmiMacroStep& binding = tag.on_change;
    if (binding.action == 0) return true;
    const std::string source = "变量 #" + std::to_string(tag.id);
    if (!AllowedForTagChange(binding.action)) {
        return Refuse(*this, "HMI-TagEvent", "未执行不允许的变量值变化事件 tag=" + std::to_string(tag.id), source,
                      "未执行不允许的值变化事件");
    }
    HmiWidget widget = TemporaryWidget(source + " 值变化", binding);
    widget.click_alarm_id = binding.alarm_id;
    return RunWidgetAction(widget, false, false, true);
}

bool RuntimeHmi::RunPageEvent(const HmiPage& page, const HmiMacroStep& binding, const char* label) {
    if (binding.action == 0) return true;
    const std::string id = std::to_string(page.id);
    if (!AllowedForPage(binding.action)) {
        return Refuse(*this, "HMI-PageEvent", std::string("未执行不允许的页面") + label + "事件 page=" + id,
                      "页面 #" + id, std::string("未执行不允许的") + label + "事件");
    }
    HmiWidget widget = TemporaryWidget("页面 #" + id + " " + label, binding);
    widget.page_id = page.id;
    widget.click_tag_id = binding.tag_id;
    widget.tag_id = binding.tag_id;
    widget.click_alarm_id = binding.alarm_id;
    // An action that refused itself (a role, a write) is reported as such, not as handled.
    const bool done = hmi::RunWidgetActionOutcome(*this, widget, false, false, true) == hmi::ActionOutcome::Done;
    HmiLogger::Instance().Write(done ? HmiLogLevel::Info : HmiLogLevel::Warn, "HMI-PageEvent",
                                std::string("页面") + label + "事件 " + page.name + "(#" + id + ")" +
                                    (done ? " 已处理" : " 未处理"));
    return true;
}
