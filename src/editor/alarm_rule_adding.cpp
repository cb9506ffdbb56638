#include <algorithm>
#include <cmath>

#include "app/runtime_hmi.h"
#include "editor/address_step.h"
#include "editor/project_caps.h"
#include "model/records/enumerations.h"

void RuntimeHmi::AddAlarmRule(bool& modified)
{
    HmiAlarmRule rule;
    if (alarm_inherit_previous && !alarms.empty())
        rule = alarms.back();
    next_alarm_id = NextFreeId(next_alarm_id, alarms);
    rule.id = next_alarm_id++;
    rule.count = 0;
    rule.active = false;
    rule.last_time.clear();

    if (FindTag(rule.tag_id) == nullptr && !tags.empty())
        rule.tag_id = tags.front().id;
    const HmiTag* bound = FindTag(rule.tag_id);
    if (bound != nullptr)
        rule.bit_alarm = bound->value_type == kHmiValueBool;

    if (rule.bit_alarm && alarm_bit_address_increment && bound != nullptr && bound->value_type == kHmiValueBool) {
        std::string address = bound->address;
        const HmiDevice* device = bound->source == kHmiSourceDevice ? FindDevice(bound->device_id) : nullptr;
        if (IncrementTrailingNumber(address, AddressNumberingOf(device, address))) {
            HmiTag stepped = *bound;
            next_tag_id = NextFreeId(next_tag_id, tags);
            stepped.id = next_tag_id++;
            stepped.address = address;
            stepped.name = bound->name + " " + address;
            stepped.value = 0.0;
            stepped.valid = false;
            stepped.status = "新增报警地址，等待通信读取";
            rule.tag_id = stepped.id;
            tags.push_back(std::move(stepped));
        } else {
            alarm_editor_message = "未自动递增位地址：当前地址末尾不是可递增数字。";
        }
    }
    if (!rule.bit_alarm && alarm_threshold_increment) {
        const double stepped = rule.compare_constant + alarm_threshold_step;
        if (std::isfinite(stepped))
            rule.compare_constant = stepped;
    }
    alarms.push_back(std::move(rule));
    modified = true;
}
