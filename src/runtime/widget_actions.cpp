/*
 * Carries out the action configured on a widget: write or toggle a tag, open or close a page,
 * start or stop the run, acknowledge an alarm, switch the language or run a macro.
 * RunWidgetActionOutcome sorts out edges and roles, then picks a helper by click_action; a macro
 * calls back into it once per step with a temporary widget. Tag writes go through WriteTagValue,
 * while page changes and run requests are only set as fields of the runtime state.
 * RunNavigationButton is a separate entry that works from button_action.
 */
#include "runtime/widget_actions.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "model/logging/hmi_logger.h"
#include "model/records/widget_feedback.h"
#include "runtime/action_recording.h"
#include "runtime/alarm_frame.h"
#include "runtime/operator_writes.h"
#include "runtime/runtime_state.h"
#include "runtime/runtime_tick.h"
#include "runtime/value_writes.h"

namespace hmi {
namespace {

constexpr const char* kRoleRefused = "操作被拒绝：当前权限不足";
// A run request starts or stops the whole production run, field communication included, not
// only the vision flows.
constexpr const char* kRunStartRequested = "通信和视觉流程启动请求已提交";
constexpr const char* kRunStopRequested = "通信和视觉流程停止请求已提交";

// Keeps a configured role within 1..3, so 0 asks for role 1 and 9 for role 3.
int ClampRole(int role) { return std::clamp(role, 1, 3); }

// One flag drives both the feedback and the returned outcome, so what the operator reads and what
// a macro counts cannot disagree.
ActionOutcome Shown(RuntimeState& state, RuntimeHost& host, HmiWidget& widget, const std::string& text, bool error) {
    ShowWidgetFeedback(state, host, widget, text, error);
    return error ? ActionOutcome::Refused : ActionOutcome::Done;
}

// Target 0 means that no tag is configured; it is refused without a write attempt. Feedback is
// shown for either result, but only an accepted write is followed further.
ActionOutcome Written(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, HmiWidget& widget, int target,
                      double value, bool momentary, const char* accepted, const char* refused) {
    const bool ok = target != 0 && WriteTagValue(model, state, host, target, value, momentary);
    // The trace names the value, so a press and its release read apart.
    const HmiTag* tag = target != 0 ? FindTagToRead(model, state, target) : nullptr;
    const std::string written = tag != nullptr ? tag->name + " ← " + WrittenValueText(value) : std::string();
    ShowWidgetFeedback(state, host, widget, ok ? accepted : refused, !ok, written);
    const ActionOutcome outcome = ok ? ActionOutcome::Done : ActionOutcome::Refused;
    // The last argument marks a release: zero from a momentary action. A toggle that writes 0 is
    // not one.
    if (ok) FollowOperatorWrite(model, state, widget, target, WrittenValueText(value), momentary && value == 0.0);
    return outcome;
}

// The kind of page must match as well as the id: a popup page asked for as a full page is not
// found, and neither is a common page.
const HmiPage* FindNavigablePage(const std::vector<HmiPage>& pages, int id, bool popup) {
    for (const HmiPage& page : pages) {
        if (page.id == id && !page.common && page.popup == popup) return &page;
    }
    return nullptr;
}

// Only notes which page to show. Switching to a full page also hides the popup, while opening a
// popup leaves the pending page as it is.
ActionOutcome OpenPage(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, HmiWidget& widget, bool popup) {
    const HmiPage* page = FindNavigablePage(model.pages, widget.click_page_id, popup);
    if (page == nullptr) return Shown(state, host, widget, "页面动作未执行：目标页面无效", true);
    // The dispatcher has already tested the widget's role; the target page may ask for a higher
    // one.
    if (!CanOpenPage(state, *page)) {
        state.login_prompt_requested = true;
        return Shown(state, host, widget, "页面动作未执行：当前权限不足", true);
    }
    if (popup) {
        state.popup_page_id = page->id;
        state.popup_visible = true;
        return Shown(state, host, widget, "已打开弹出页面：" + page->name, false);
    }
    state.pending_page_id = page->id;
    state.popup_visible = false;
    return Shown(state, host, widget, "已切换页面：" + page->name, false);
}

// Two refusals are kept apart: an alarm id that no rule has, and a known alarm with nothing
// waiting to be acknowledged. The history page's refresh flag is raised only after a success.
ActionOutcome Acknowledge(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, HmiWidget& widget) {
    const bool known = std::any_of(model.alarms.begin(), model.alarms.end(),
                                   [&](const HmiAlarmRule& rule) { return rule.id == widget.click_alarm_id; });
    if (!known) return Shown(state, host, widget, "报警确认未执行：目标报警无效", true);
    if (!AcknowledgeAlarm(model, state, widget.click_alarm_id))
        return Shown(state, host, widget, "报警确认未执行：当前没有待确认报警", true);
    state.alarm_history_page.refresh = true;
    return Shown(state, host, widget, "报警已确认：#" + std::to_string(widget.click_alarm_id), false);
}

// Runs the steps in order and goes on after a refused one, noting its number. With three steps of
// which the second is refused, the text reports 2 submitted and names step 2, and the macro as a
// whole returns Refused. A submitted step was handed over, not confirmed by a device.
ActionOutcome RunMacro(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, HmiWidget& widget) {
    const auto macro = std::find_if(model.restricted_macros.begin(), model.restricted_macros.end(),
                                    [&](const HmiMacro& m) { return m.id == widget.click_macro_id; });
    if (macro == model.restricted_macros.end())
        return Shown(state, host, widget, "受限动作宏未执行：未选择有效宏", true);
    if (!macro->enabled) return Shown(state, host, widget, "受限动作宏未执行：宏已禁用", true);
    // The stricter role wins: a widget with role 1 and a macro with role 3 need role 3.
    if (!state.access_session.HasRole(std::max(ClampRole(widget.required_role), ClampRole(macro->required_role)))) {
        state.login_prompt_requested = true;
        return Shown(state, host, widget, "受限动作宏未执行：当前权限不足", true);
    }
    // The steps are copied: a step may not change the list it runs from.
    const HmiMacro running = *macro;
    int submitted = 0;
    std::string refused_steps;
    for (std::size_t i = 0; i < running.steps.size(); ++i) {
        const HmiMacroStep& step = running.steps[i];
        // Action 11 runs a macro, so the upper limit of 10 keeps a macro from starting another
        // one, or itself, without end.
        if (step.action < 1 || step.action > 10)
            return Shown(state, host, widget, "受限动作宏未执行：步骤不在允许范围", true);
        // Each step is dressed up as a widget of its own, so it passes the same checks and leaves
        // the same traces as a click. Its feedback lands on this temporary and is gone with it,
        // which is why refused steps are collected for the real widget's message.
        HmiWidget temporary;
        temporary.id = 0;
        temporary.type = 4;
        temporary.name = "受限动作宏 #" + std::to_string(running.id) + " 第" + std::to_string(i + 1) + "步";
        temporary.click_action = step.action;
        temporary.click_tag_id = step.tag_id;
        temporary.click_value = step.value;
        temporary.click_alarm_id = step.alarm_id;
        // The strictest of the three roles, left unclamped because the dispatcher clamps it.
        temporary.required_role = std::max({widget.required_role, running.required_role, step.required_role});
        const ActionOutcome outcome = RunWidgetActionOutcome(model, state, host, temporary, false, false, true);
        if (outcome == ActionOutcome::Done) {
            ++submitted;
        } else {
            // Steps are numbered from 1 for the reader, joined like "第2步、第4步".
            refused_steps += (refused_steps.empty() ? "第" : "、第") + std::to_string(i + 1) + "步";
        }
    }
    std::string text =
        "受限动作宏已提交：" + running.name + "（" + std::to_string(submitted) + " 步；异步写入须等待设备确认）";
    if (!refused_steps.empty()) text += "；未执行：" + refused_steps;
    return Shown(state, host, widget, text, !refused_steps.empty());
}

// Leaves a log line and a trace entry, but no feedback on the widget itself.
void RecordNavigationRefusal(RuntimeState& state, RuntimeHost& host, int widget_id, const std::string& log_text,
                             const char* text) {
    HmiLogger::Instance().Write(HmiLogLevel::Warn, "HMI-Navigation", log_text + " widget=" + std::to_string(widget_id));
    RecordAction(state, host, "控件 #" + std::to_string(widget_id), text, 1);
}

}  // namespace

// Returns NotConfigured only for click_action -1. The order matters: calls without a working edge
// or click leave first, then the role is tested, then the action is chosen. A number without a
// case, such as 0, ends as Done with nothing carried out.
ActionOutcome RunWidgetActionOutcome(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, HmiWidget& widget,
                                     bool pressed, bool released, bool commit) {
    if (widget.click_action == -1) return ActionOutcome::NotConfigured;
    // A momentary action is worked by its press and release, every other action by the click
    // alone. The display asks every frame with the edges it saw: a call without what works the
    // action asks for nothing, so nothing is refused, no login asked for and no refusal logged,
    // and one gesture is refused once, not at its press and again at its click.
    const bool momentary = widget.click_action == 3;
    if (!commit && !(momentary && (pressed || released))) return ActionOutcome::Refused;
    // A release is owed for a press that was written, whatever the role is by now, as a
    // momentary release is written without one.
    const bool owed_release = momentary && released && !pressed;
    if (!owed_release && !state.access_session.HasRole(ClampRole(widget.required_role))) {
        state.login_prompt_requested = true;
        return Shown(state, host, widget, kRoleRefused, true);
    }
    const int target = ClickActionTarget(widget);
    const int action = widget.click_action;
    if (action == 3) {
        // The press is not written at all: without a dependable release, the tag could stay at its
        // pressed value.
        if (widget.type == 5) return Shown(state, host, widget, "复位型动作已阻止：开关控件没有可靠释放事件", true);
        ActionOutcome outcome = ActionOutcome::Done;
        // Both edges can arrive in one call; the press is written first so that the tag ends at
        // zero. A refusal of either one makes the whole outcome Refused.
        if (pressed) {
            outcome = Written(model, state, host, widget, target, widget.click_value, true,
                              "点动接通已接收，等待设备确认", "点动接通未接受，请检查变量、权限或通信");
        }
        if (released) {
            const ActionOutcome release =
                Written(model, state, host, widget, target, 0.0, true, "点动释放已接收，等待设备确认",
                        "点动释放未接受，请检查变量、权限或通信");
            if (release == ActionOutcome::Refused) outcome = release;
        }
        // A click alone is neither edge: nothing was written, so a macro does not count it as submitted.
        return pressed || released ? outcome : ActionOutcome::Refused;
    }
    switch (action) {
    case 1:
        return Written(model, state, host, widget, target, widget.click_value, false, "写入已接收，等待设备确认",
                       "写入未接受，请检查变量、权限或通信");
    case 2: {
        if (target == 0) return ActionOutcome::Done;
        // The state comes from the widget's own tag when it has one, which may differ from the tag
        // written. A 0 there writes 1; any other value, such as 5, writes 0.
        const HmiTag* current = FindTag(model, state, widget.tag_id != 0 ? widget.tag_id : target);
        if (current != nullptr && !current->valid) return Shown(state, host, widget, kUnknownStateToggleRefused, true);
        const double next = current != nullptr && current->value == 0.0 ? 1.0 : 0.0;
        return Written(model, state, host, widget, target, next, false, "切换命令已接收，等待设备确认",
                       "切换未接受，请检查变量、权限或通信");
    }
    case 4: return OpenPage(model, state, host, widget, false);
    case 5: return OpenPage(model, state, host, widget, true);
    case 6: state.popup_visible = false; return Shown(state, host, widget, "已关闭弹出页面", false);
    case 7:
    case 8: return RequestRunStartStop(state, host, widget, action == 7) ? ActionOutcome::Done : ActionOutcome::Refused;
    case 9: return Acknowledge(model, state, host, widget);
    case 10: {
        // Rounding decides: 0.4 gives 0, Chinese, and 0.5 gives 1, English. NaN and infinity count
        // as 0.
        const double rounded = std::isfinite(widget.click_value) ? std::round(widget.click_value) : 0.0;
        model.runtime_language = rounded >= 1.0 ? 1 : 0;
        // The language is kept in the project model, so its configuration records are marked as
        // changed.
        model.MarkChanged(MaskOf(RecordCollection::Configuration));
        return Shown(state, host, widget,
                     model.runtime_language == 1 ? "Interface language switched to English" : "界面语言已切换为中文",
                     false);
    }
    case 11: return RunMacro(model, state, host, widget);
    default: return ActionOutcome::Done;
    }
}

// True says only that the widget has a click action; a refused one gives true as well.
bool RunWidgetAction(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, HmiWidget& widget, bool pressed,
                     bool released, bool commit) {
    return RunWidgetActionOutcome(model, state, host, widget, pressed, released, commit) !=
           ActionOutcome::NotConfigured;
}

// A common page cannot be opened with any role.
bool CanOpenPage(const RuntimeState& state, const HmiPage& page) {
    return !page.common && state.access_session.HasRole(ClampRole(page.required_role));
}

// Applies to widgets of type 4 with button_action 4 or higher: 5 opens a popup, 6 closes it, and
// any other value opens a full page.
bool RunNavigationButton(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, int widget_id) {
    const auto widget =
        std::find_if(model.widgets.begin(), model.widgets.end(), [&](const HmiWidget& w) { return w.id == widget_id; });
    if (widget == model.widgets.end() || widget->type != 4 || widget->button_action < 4) return false;
    // Closing comes before the role test, so a popup can be left with any role.
    if (widget->button_action == 6) {
        state.popup_visible = false;
        return true;
    }
    if (!state.access_session.HasRole(ClampRole(widget->required_role))) {
        state.login_prompt_requested = true;
        return false;
    }
    const bool popup = widget->button_action == 5;
    const HmiPage* page = FindNavigablePage(model.pages, widget->target_page_id, popup);
    if (page == nullptr) {
        RecordNavigationRefusal(state, host, widget_id, "目标页面缺失或为公共页", "页面导航未执行：目标页面无效");
        return false;
    }
    if (!CanOpenPage(state, *page)) {
        state.login_prompt_requested = true;
        RecordNavigationRefusal(state, host, widget_id, "目标页面权限不足", "页面导航未执行：当前权限不足");
        return false;
    }
    if (popup) {
        state.popup_page_id = page->id;
        state.popup_visible = true;
    } else {
        state.pending_page_id = page->id;
        state.popup_visible = false;
    }
    return true;
}

// Tests the role itself, because it can be called without going through the dispatcher. An allowed
// request only sets its own flag, start or stop, and true means that the request was noted, not
// that the run has changed.
bool RequestRunStartStop(RuntimeState& state, RuntimeHost& host, HmiWidget& widget, bool start) {
    const bool allowed = state.access_session.HasRole(ClampRole(widget.required_role));
    std::string text = kRoleRefused;
    if (allowed) {
        (start ? state.run_start_requested : state.run_stop_requested) = true;
        text = start ? kRunStartRequested : kRunStopRequested;
    } else {
        state.login_prompt_requested = true;
    }
    // The widget, the log and the trace all get the same text, whether the request was allowed or
    // refused.
    SetWidgetFeedback(widget, text, allowed, kWidgetFeedbackMs);
    HmiLogger::Instance().Write(allowed ? HmiLogLevel::Info : HmiLogLevel::Warn, "HMI-Runtime",
                                text + " widget=" + std::to_string(widget.id));
    const std::string source = widget.id != 0 ? "控件 #" + std::to_string(widget.id) : widget.name;
    RecordAction(state, host, source, text, allowed ? 0 : 1);
    return allowed;
}

}  // namespace hmi
