/*
 * Decides whether a model just read from a file can be used, stopping at the first fault. The
 * small predicates judge one record each, and the walks in CheckProjectRecords turn a failure into
 * a message and a record name. Every walk keeps its own set of met ids, so an alarm and a tag may
 * share a number while two tags may not. Next-id counters rise as records pass, so a refused model
 * is left with some counters already changed.
 */
#include "model/project_io/project_checks.h"

#include <cmath>
#include <cstddef>
#include <string>
#include <unordered_set>
#include <utility>

#include "model/project/project_model.h"
#include "model/project_file/reading_support.h"
#include "model/project_io/project_file_limits.h"

using project_reading::RaiseCounter;

namespace {

constexpr std::size_t kMaxAlarmGroup = 96;
constexpr std::size_t kMaxAlarmContent = 1024;
constexpr std::size_t kMaxTagText = 4096;
constexpr std::size_t kMaxDashEntries = 16;
constexpr int kLastVectorSymbol = 24;

bool InRange(int value, int low, int high) { return value >= low && value <= high; }
// The upper bound leaves room for the counter that follows the ids: a record with kMaxId raises it
// by one more, which still fits an int.
bool IsRecordId(int id) { return InRange(id, 1, HmiProjectModel::kMaxId); }
bool IsRole(int role) { return InRange(role, 1, 3); }

// Inserts the id into the collection's set; false when it was met before.
bool IsNew(std::unordered_set<int>& seen, int id) { return seen.insert(id).second; }

// Runs before the walks, so the id sets they reserve by collection size stay within these limits.
bool WithinCaps(const HmiProjectModel& hmi) {
    return hmi.widgets.size() <= kMaxProjectWidgets && hmi.tags.size() <= kMaxProjectTags &&
           hmi.devices.size() <= kMaxProjectDevices && hmi.pages.size() <= kMaxProjectPages &&
           hmi.alarms.size() <= kMaxProjectAlarms;
}

// IsNew inserts while it tests, so a predicate may see each record only once per set; a second run
// over the same alarm would report a duplicate. The group is required, whereas the content may be
// empty.
bool AlarmRuleValid(const HmiAlarmRule& a, std::unordered_set<int>& ids) {
    return IsRecordId(a.id) && IsNew(ids, a.id) && !a.group.empty() && a.group.size() <= kMaxAlarmGroup &&
           a.content.size() <= kMaxAlarmContent && InRange(a.severity, 0, 3) && InRange(a.bit_index, 0, 31) &&
           InRange(a.compare_operator, 0, 3) && InRange(a.compare_source, 0, 1) && std::isfinite(a.compare_constant);
}

// Covers the macro itself and demands at least one step; what the steps hold is left to
// MacroStepValid.
bool MacroValid(const HmiMacro& m, std::unordered_set<int>& ids) {
    return IsRecordId(m.id) && IsNew(ids, m.id) && !m.name.empty() && m.name.size() <= kMaxMacroName &&
           IsRole(m.required_role) && !m.steps.empty() && m.steps.size() <= kMaxMacroSteps;
}

// Zero passes for tag_id and alarm_id, although tag and alarm records are numbered from 1, so a
// step may name neither.
bool MacroStepValid(const HmiMacroStep& s) {
    return InRange(s.action, 0, 10) && s.tag_id >= 0 && s.alarm_id >= 0 && IsRole(s.required_role) &&
           std::isfinite(s.value);
}

bool DeviceValid(const HmiDevice& d, std::unordered_set<int>& ids) {
    return IsRecordId(d.id) && IsNew(ids, d.id) && InRange(d.transport, 0, 5);
}

// The text limit counts bytes, not characters. An array index of -1 is accepted beside the real
// positions from 0 up.
bool TagValid(const HmiTag& t, std::unordered_set<int>& ids) {
    return IsRecordId(t.id) && IsNew(ids, t.id) && InRange(t.source, 0, 3) && InRange(t.value_type, 0, 6) &&
           std::isfinite(t.scale) && std::isfinite(t.offset) && InRange(t.opc_array_index, -1, 1000000) &&
           t.text_value.size() <= kMaxTagText;
}

// Pages may be numbered from 0, unlike the other collections, which is why IsRecordId is not used
// here.
bool PageValid(const HmiPage& p, std::unordered_set<int>& ids) {
    return InRange(p.id, 0, HmiProjectModel::kMaxId) && IsNew(ids, p.id) && std::isfinite(p.design_width) &&
           std::isfinite(p.design_height) && IsRole(p.required_role);
}

bool VectorValid(const HmiWidget& w) {
    if (w.vector_symbol < -1 || w.vector_symbol > kLastVectorSymbol) return false;
    // A symbol and a picture exclude each other: 0 to 24 passes only on an image widget with an
    // empty image_path, while -1 passes on a widget of any type.
    if (w.vector_symbol >= 0 && (w.type != kHmiWidgetImage || !w.image_path.empty())) return false;
    return std::isfinite(w.vector_angle) && std::fabs(w.vector_angle) <= 360.0f && std::isfinite(w.vector_stroke) &&
           w.vector_stroke >= 0.01f && w.vector_stroke <= 12.0f && std::isfinite(w.vector_dash_offset) &&
           std::fabs(w.vector_dash_offset) <= 4096.0f && w.vector_dash_pattern.size() <= kMaxDashEntries;
}

// VectorValid runs earlier and limits the entry count, so this loop sees at most 16 dashes.
bool DashesValid(const HmiWidget& w) {
    for (const float dash : w.vector_dash_pattern) {
        // The lower bound is exclusive, unlike that of the stroke: a dash of exactly 0.01f is
        // refused, one of 4096 is accepted.
        if (!std::isfinite(dash) || !(dash > 0.01f) || dash > 4096.0f) return false;
    }
    return true;
}

// The operator and the value must be valid even when tag_id is 0.
bool ConditionValid(int tag_id, int op, double value) {
    return tag_id >= 0 && InRange(op, 0, 4) && std::isfinite(value);
}

bool ClockFormatValid(const std::string& format) {
    if (format.empty() || format.size() > kMaxClockFormat) return false;
    for (const char c : format) {
        // Read as unsigned, bytes from 0x80 up, such as those of a Chinese character in UTF-8,
        // fail the upper bound. Only printable ASCII, from space to tilde, passes.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7e) return false;
    }
    return true;
}

// The position may be negative, but a width or height of 0 is refused.
bool GeometryValid(const HmiWidget& w) {
    return std::isfinite(w.x) && std::isfinite(w.y) && std::isfinite(w.width) && std::isfinite(w.height) &&
           w.width > 0.0f && w.height > 0.0f;
}

// The message of the first check the widget fails, or nullptr.
const char* WidgetRefusal(const HmiWidget& w, std::unordered_set<int>& ids) {
    if (!w.custom_path.IsValid()) return "自定义路径无效：2～128点，闭合至少3点，坐标0～100";
    if (!InRange(w.animation_mode, 0, 2) || !InRange(w.animation_period_ms, 100, 60000)) {
        return "动画参数无效，周期范围100～60000ms";
    }
    if (!VectorValid(w)) return "向量符号或绘制参数无效";
    if (!DashesValid(w)) return "向量虚线参数无效";
    if (w.vision_flow_id < 0 || w.vision_node_id < 0) return "视觉流程或算子编号无效";
    // A group_id of 2147483647 has no successor in an int, so it must be refused here, before
    // CheckProjectRecords raises next_group_id past it. Zero and negative group ids pass.
    if (!IsRecordId(w.id) || w.group_id == 2147483647 || !IsNew(ids, w.id) || !InRange(w.type, 0, 15) ||
        !GeometryValid(w)) {
        return "控件编号重复、类型或坐标尺寸无效";
    }
    if (!ClockFormatValid(w.clock_format) ||
        !ConditionValid(w.display_condition_tag_id, w.display_condition_operator, w.display_condition_value) ||
        !ConditionValid(w.interaction_condition_tag_id, w.interaction_condition_operator,
                        w.interaction_condition_value) ||
        w.click_macro_id < 0) {
        return "控件运行条件、动作宏或系统时间格式无效";
    }
    return nullptr;
}

// Walks the records in order, raising `counter` for each; the first invalid record, or nullptr.
template <typename Record, typename IsValid>
const Record* FirstInvalid(const RecordList<Record>& records, int& counter, IsValid is_valid) {
    std::unordered_set<int> ids;
    ids.reserve(records.size());
    for (const Record& record : records) {
        // Validity comes before the counter, so an id out of range never reaches RaiseCounter.
        // With ids 5, 2 and 9, a counter of 1 goes to 6, stays there, then ends at 10. The
        // returned pointer refers into `records` and holds only while that list is unchanged.
        if (!is_valid(record, ids)) return &record;
        RaiseCounter(counter, record.id);
    }
    return nullptr;
}

// "<kind> 编号 <id>", with the record's name when it has one.
std::string RecordName(const char* kind, int id, const std::string& name = {}) {
    // Kind "设备", id 3 and name "泵" give "设备 编号 3「泵」"; without a name the text ends after the 3.
    std::string text = std::string(kind) + " 编号 " + std::to_string(id);
    if (!name.empty()) text += "「" + name + "」";
    return text;
}

// Sets the message and, when asked for, the record's name; always false.
bool Refuse(std::string& error, const char* message, std::string* record, std::string name) {
    error = message;
    if (record != nullptr) *record = std::move(name);
    return false;
}

}  // namespace

bool CheckProjectRecords(HmiProjectModel& hmi, std::string& error, std::string* record) {
    // The empty name also clears whatever the caller's `record` held, since no single record is at
    // fault.
    if (!WithinCaps(hmi)) return Refuse(error, kObjectCapMessage, record, {});
    if (const HmiAlarmRule* a = FirstInvalid(hmi.alarms, hmi.next_alarm_id, AlarmRuleValid)) {
        return Refuse(error, "报警编号、分组、等级或条件无效", record, RecordName("报警", a->id));
    }
    // Macros are walked by hand because a bad step has a message of its own, and the counter may
    // rise only after the steps have passed too.
    std::unordered_set<int> macro_ids;
    for (const HmiMacro& macro : hmi.restricted_macros) {
        if (!MacroValid(macro, macro_ids)) {
            return Refuse(error, "受限动作宏编号、名称、权限或步骤无效", record,
                          RecordName("受限动作宏", macro.id, macro.name));
        }
        for (const HmiMacroStep& step : macro.steps) {
            if (!MacroStepValid(step)) {
                return Refuse(error, "受限动作宏步骤无效", record, RecordName("受限动作宏", macro.id, macro.name));
            }
        }
        RaiseCounter(hmi.next_restricted_macro_id, macro.id);
    }
    if (const HmiDevice* d = FirstInvalid(hmi.devices, hmi.next_device_id, DeviceValid)) {
        return Refuse(error, "设备编号重复或通信类型无效", record, RecordName("设备", d->id, d->name));
    }
    if (const HmiTag* t = FirstInvalid(hmi.tags, hmi.next_tag_id, TagValid)) {
        return Refuse(error, "变量编号重复或数据类型/数值无效", record, RecordName("变量", t->id, t->name));
    }
    if (const HmiPage* p = FirstInvalid(hmi.pages, hmi.next_page_id, PageValid)) {
        return Refuse(error, "页面编号、尺寸或权限无效", record, RecordName("页面", p->id, p->name));
    }
    // Widgets do not go through FirstInvalid either: WidgetRefusal picks among several messages,
    // and each widget raises two counters, its own and that of its group.
    std::unordered_set<int> widget_ids;
    widget_ids.reserve(hmi.widgets.size());
    for (const HmiWidget& widget : hmi.widgets) {
        if (const char* refusal = WidgetRefusal(widget, widget_ids)) {
            return Refuse(error, refusal, record, RecordName("控件", widget.id, widget.name));
        }
        RaiseCounter(hmi.next_widget_id, widget.id);
        RaiseCounter(hmi.next_group_id, widget.group_id);
    }
    // On success `error` and `record` keep what the caller passed in, as only Refuse writes to
    // them.
    return true;
}
