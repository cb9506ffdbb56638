/*
 * Builds a new alarm rule, and if asked a new tag at the next bit address, entirely in local
 * copies, and appends them once they are known to fit the project file. Ids are taken from the
 * model's counters on the way, so a refusal for size has to put the counters back. A bit address
 * that cannot be stepped does not stop the rule: it is added with the tag it already had.
 */
#include <algorithm>
#include <cmath>
#include <optional>

#include "editor/address_step.h"
#include "editor/alarm_rule_adding.h"
#include "editor/editor_state.h"
#include "editor/editor_windows_host.h"
#include "editor/project_caps.h"
#include "model/project/project_model.h"
#include "model/project_io/project_file_limits.h"
#include "model/project_io/project_file_size.h"
#include "model/records/enumerations.h"

void hmi::AddAlarmRule(HmiProjectModel& model, EditorState& editor, EditorWindowsHost& host, bool& modified) {
    // The counters move only once the rule is known to fit the project file.
    const int alarm_counter = model.next_alarm_id;
    const int tag_counter = model.next_tag_id;
    const std::optional<int> id =
        model.alarms.size() < kMaxProjectAlarms ? TakeNextId(model.next_alarm_id, model.alarms) : std::nullopt;
    if (!id) {
        editor.alarm_editor_message = "报警数量或编号已达上限，未新增报警。";
        return;
    }
    HmiAlarmRule rule;
    if (editor.alarm_inherit_previous && !model.alarms.empty()) rule = model.alarms.back();
    rule.id = *id;
    // An inherited rule brings its history along, so count, active state and last time start
    // afresh.
    rule.count = 0;
    rule.active = false;
    rule.last_time.clear();

    std::optional<HmiTag> stepped_tag;
    // Covers a new rule without a tag and an inherited one whose tag is gone; with no tags at all
    // the rule stays unbound.
    if (host.FindTag(rule.tag_id) == nullptr && !model.tags.empty()) rule.tag_id = model.tags.front().id;
    const HmiTag* bound = host.FindTag(rule.tag_id);
    // The kind follows the bound tag's type, whatever the previous rule said.
    if (bound != nullptr) rule.bit_alarm = bound->value_type == kHmiValueBool;

    if (rule.bit_alarm && editor.alarm_bit_address_increment && bound != nullptr &&
        bound->value_type == kHmiValueBool) {
        std::string address = bound->address;
        // A tag from another source has no device and therefore counts in decimal.
        const HmiDevice* device = bound->source == kHmiSourceDevice ? host.FindDevice(bound->device_id) : nullptr;
        const bool fits = model.tags.size() < kMaxProjectTags && IdsFit(model.next_tag_id, model.tags, 1);
        if (!fits) {
            editor.alarm_editor_message = "未自动递增位地址：变量数量或编号已达上限。";
        } else if (IncrementTrailingNumber(address, AddressNumberingOf(device, address))) {
            // A copy under a new id and address; the previous rule's tag stays as it is.
            HmiTag stepped = *bound;
            // Dereferenced without a test, relying on the IdsFit check above.
            stepped.id = *TakeNextId(model.next_tag_id, model.tags);
            stepped.address = address;
            stepped.name = bound->name + " " + address;
            stepped.value = 0.0;
            stepped.valid = false;
            stepped.status = "新增报警地址，等待通信读取";
            rule.tag_id = stepped.id;
            stepped_tag = std::move(stepped);
        } else {
            editor.alarm_editor_message = "未自动递增位地址：当前地址末尾不是可递增数字。";
        }
    }
    if (!rule.bit_alarm && editor.alarm_threshold_increment) {
        const double stepped = rule.compare_constant + editor.alarm_threshold_step;
        // A sum that is not finite leaves the inherited constant unchanged.
        if (std::isfinite(stepped)) rule.compare_constant = stepped;
    }
    // The rule and the stepped tag are measured together, because both are added or neither is.
    std::uintmax_t added = RecordFileBytesAtMost(rule);
    if (stepped_tag) added += RecordFileBytesAtMost(*stepped_tag);
    if (const std::string refusal = ProjectFileGrowthRefusal(model, added); !refusal.empty()) {
        editor.alarm_editor_message = "新增后" + refusal + "，将无法保存，未新增报警。";
        model.next_alarm_id = alarm_counter;
        model.next_tag_id = tag_counter;
        return;
    }
    if (stepped_tag) model.tags.push_back(std::move(*stepped_tag));
    model.alarms.push_back(std::move(rule));
    modified = true;
}
