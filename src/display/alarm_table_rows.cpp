/*
 * Builds the alarm table's rows from the project's rules and the state the host holds for each.
 * RowShown decides whether a rule is listed, StatusOf words its state, and the rows keep the order
 * of the rules in the model.
 */
#include "display/alarm_table_rows.h"

#include "display/display_host.h"
#include "model/project/project_model.h"
#include "runtime/alarm_runtime.h"

namespace hmi {
namespace {

struct StatusText {
    const char* text;
    bool warning;
};

// The order of the tests matters: null comes before any access, and lost data before `active`, so
// an alarm whose data is lost shows as retained with a warning.
StatusText StatusOf(const HmiAlarmState* state, bool preview) {
    if (preview) return {"编辑预览", false};
    if (state == nullptr) return {"等待数据", true};
    if (!state->data_valid) return {state->active ? "数据失效 · 保留报警" : "数据失效 · 状态未知", true};
    if (state->active) return {state->acknowledged ? "报警中 · 已确认" : "报警中 · 未确认", false};
    if (state->raise_count > 0 && !state->acknowledged) return {"已恢复 · 待确认", false};
    return {"正常", false};
}

// Which rules the table lists: at run time every enabled rule except a quiet one.
bool RowShown(const HmiAlarmRule& rule, const HmiAlarmState* state, bool preview) {
    // The preview goes by the rule's own `active` field and ignores both `enabled` and the
    // run-time state.
    if (preview) return rule.active;
    if (!rule.enabled) return false;
    // Missing state or lost data keeps a rule listed, as does a recovered alarm awaiting
    // acknowledgement. StatusOf's final "正常" therefore never shows in the table.
    return !(state != nullptr && state->data_valid && !state->active &&
             (state->raise_count == 0 || state->acknowledged));
}

}  // namespace

std::vector<AlarmTableRow> AlarmTableRows(const HmiProjectModel& model, DisplayHost& host, bool preview) {
    std::vector<AlarmTableRow> rows;
    for (const HmiAlarmRule& rule : model.alarms) {
        const HmiAlarmState* state = host.AlarmState(rule.id);
        if (!RowShown(rule, state, preview)) continue;
        AlarmTableRow row;
        row.rule_id = rule.id;
        // Time and count come from the rule, whereas the status comes from the host's state.
        row.time = rule.last_time.empty() ? "--" : rule.last_time;
        const HmiTag* tag = host.FindTagToRead(rule.tag_id);
        row.address = tag != nullptr ? tag->name : "未配置";
        // Bit 3 of a tag named Motor shows as "Motor.3"; without a tag it shows as "未配置.3".
        if (rule.bit_alarm) {
            row.address += '.';
            row.address += std::to_string(rule.bit_index);
        }
        row.content = rule.content;
        row.content_color = rule.content_color;
        row.count = std::to_string(rule.count);
        const StatusText status = StatusOf(state, preview);
        row.status = status.text;
        row.status_warning = status.warning;
        if (tag != nullptr) row.source_status = tag->status;
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace hmi
