/*
 * Runs the actions bound to device, alarm, tag and page events by turning each binding into a
 * click on a widget made for that one call. An action of 0 means nothing is bound and counts as
 * success. Otherwise the action number is checked against the list for its event kind. A number
 * outside the list goes to Refuse, which logs it and records it in the action trace; one inside it
 * is copied into a temporary widget and passed to the widget action runner.
 */
#include "runtime/event_actions.h"

#include <string>

#include "model/logging/hmi_logger.h"
#include "runtime/action_recording.h"
#include "runtime/widget_actions.h"

namespace hmi {
namespace {

// An allow list: a number not named here is refused, so a new action stays closed to these events
// until it is added. A binding of 9 is refused on a device event but accepted on a tag change.
bool AllowedForDeviceOrAlarm(int action) { return action == 7 || action == 8 || action == 10; }
bool AllowedForTagChange(int action) { return AllowedForDeviceOrAlarm(action) || action == 9; }
// Pages take 1, 2 and 7 to 11, so 3 to 6 are refused.
bool AllowedForPage(int action) { return (action >= 1 && action <= 2) || (action >= 7 && action <= 11); }

// FindWidget in operator_writes.cpp returns null for id 0, and a followed write then gives this
// name as its source. The binding's tag and alarm ids are not copied here; callers that pass them
// on set them afterwards.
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

// The result is false in every case, so a caller can return this call directly.
bool Refuse(RuntimeState& state, RuntimeHost& host, const char* category, const std::string& log_text,
            const std::string& source, const std::string& text) {
    HmiLogger::Instance().Write(HmiLogLevel::Warn, category, log_text);
    RecordAction(state, host, source, text, 1);
    return false;
}

}  // namespace

bool RunDeviceEventAction(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, HmiDevice& device,
                          const HmiMacroStep& binding, const char* label) {
    if (binding.action == 0) return true;
    const std::string source = "设备 #" + std::to_string(device.id);
    if (!AllowedForDeviceOrAlarm(binding.action)) {
        return Refuse(state, host, "HMI-DeviceEvent",
                      std::string("未执行不允许的设备") + label + "事件 device=" + std::to_string(device.id), source,
                      std::string("未执行不允许的") + label + "事件");
    }
    HmiWidget widget = TemporaryWidget(source + " " + label, binding);
    return RunWidgetAction(model, state, host, widget, false, false, true);
}

bool RunAlarmEventAction(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, const HmiAlarmRule& rule,
                         const HmiMacroStep& binding, const char* label) {
    if (binding.action == 0) return true;
    const std::string source = "报警 #" + std::to_string(rule.id);
    if (!AllowedForDeviceOrAlarm(binding.action)) {
        return Refuse(state, host, "HMI-AlarmEvent",
                      std::string("未执行不允许的报警") + label + "事件 rule=" + std::to_string(rule.id), source,
                      std::string("未执行不允许的") + label + "事件");
    }
    HmiWidget widget = TemporaryWidget(source + " " + label, binding);
    return RunWidgetAction(model, state, host, widget, false, false, true);
}

bool RunTagChangeAction(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, const HmiTag& tag) {
    const HmiMacroStep& binding = tag.on_change;
    if (binding.action == 0) return true;
    const std::string source = "变量 #" + std::to_string(tag.id);
    if (!AllowedForTagChange(binding.action)) {
        return Refuse(state, host, "HMI-TagEvent", "未执行不允许的变量值变化事件 tag=" + std::to_string(tag.id), source,
                      "未执行不允许的值变化事件");
    }
    HmiWidget widget = TemporaryWidget(source + " 值变化", binding);
    widget.click_alarm_id = binding.alarm_id;
    return RunWidgetAction(model, state, host, widget, false, false, true);
}

bool RunPageEvent(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, const HmiPage& page,
                  const HmiMacroStep& binding, const char* label) {
    if (binding.action == 0) return true;
    const std::string id = std::to_string(page.id);
    if (!AllowedForPage(binding.action)) {
        return Refuse(state, host, "HMI-PageEvent", std::string("未执行不允许的页面") + label + "事件 page=" + id,
                      "页面 #" + id, std::string("未执行不允许的") + label + "事件");
    }
    HmiWidget widget = TemporaryWidget("页面 #" + id + " " + label, binding);
    widget.page_id = page.id;
    widget.click_tag_id = binding.tag_id;
    widget.tag_id = binding.tag_id;
    widget.click_alarm_id = binding.alarm_id;
    // An action that refused itself (a role, a write) is reported as such, not as handled.
    const bool done = RunWidgetActionOutcome(model, state, host, widget, false, false, true) == ActionOutcome::Done;
    HmiLogger::Instance().Write(
        done ? HmiLogLevel::Info : HmiLogLevel::Warn, "HMI-PageEvent",
        std::string("页面") + label + "事件 " + page.name + "(#" + id + ")" + (done ? " 已处理" : " 未处理"));
    // True even when the action was not done: the result tells whether a page may run such an
    // action, and the log line above carries the outcome. The other three functions return what
    // RunWidgetAction gives them.
    return true;
}

}  // namespace hmi
