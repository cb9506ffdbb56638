#include <algorithm>
#include <cmath>
#include <optional>

#include "app/runtime_hmi.h"
#include "editor/editor_state.h"
#include "editor/address_step.h"
#include "editor/project_caps.h"
#include "model/project_io/project_file_limits.h"
#include "model/records/enumerations.h"

void RuntimeHmi::AddAlarmRule(bool& modified)
{
    const std::optional<int> id = alarms.size() < kMaxProjectAlarms ? TakeNextId(next_alarm_id, alarms) : std::nullopt;
    if (!id) {
        editor_state->alarm_editor_message = "报警数量或编号已达上限，未新增报警。";
        return;
    }
    HmiAlarmRule rule;
    if (editor_state->alarm_inherit_previous && !alarms.empty())
        rule = alarms.back();
    rule.id = *id;
    rule.count = 0;
    rule.active = false;
    rule.last_time.clear();

    if (FindTag(rule.tag_id) == nullptr && !tags.empty())
        rule.tag_id = tags.front().id;
    const HmiTag* bound = FindTag(rule.tag_id);
    if (bound != nullptr)
        rule.bit_alarm = bound->value_type == kHmiValueBool;

    if (rule.bit_alarm && editor_state->alarm_bit_address_increment && bound != nullptr && bound->value_type == kHmiValueBool) {
        std::string address = bound->address;
        const HmiDevice* device = bound->source == kHmiSourceDevice ? FindDevice(bound->device_id) : nullptr;
        const bool fits = tags.size() < kMaxProjectTags && IdsFit(next_tag_id, tags, 1);
        if (!fits) {
            editor_state->alarm_editor_message = "未自动递增位地址：变量数量或编号已达上限。";
        } else if (IncrementTrailingNumber(address, AddressNumberingOf(device, address))) {
            HmiTag stepped = *bound;
            stepped.id = *TakeNextId(next_tag_id, tags);
            stepped.address = address;
            stepped.name = bound->name + " " + address;
            stepped.value = 0.0;
            stepped.valid = false;
            stepped.status = "新增报警地址，等待通信读取";
            rule.tag_id = stepped.id;
            tags.push_back(std::move(stepped));
        } else {
            editor_state->alarm_editor_message = "未自动递增位地址：当前地址末尾不是可递增数字。";
        }
    }
    if (!rule.bit_alarm && editor_state->alarm_threshold_increment) {
        const double stepped = rule.compare_constant + editor_state->alarm_threshold_step;
        if (std::isfinite(stepped))
            rule.compare_constant = stepped;
    }
    alarms.push_back(std::move(rule));
    modified = true;
}
