/*
 * Maps stored enumeration numbers to the texts shown to the user. The number is the position in
 * the table, so reordering or inserting an entry renames existing values. The results point to
 * string literals: they are never null and need no release.
 */
#include "model/records/enumeration_names.h"

#include <array>
#include <cstddef>

namespace {

template <std::size_t N>
const char* NameAt(const std::array<const char*, N>& names, int value, const char* other) {
    // The negative test comes before the cast, which would turn -1 into a huge index.
    if (value < 0 || static_cast<std::size_t>(value) >= N) return other;
    return names[static_cast<std::size_t>(value)];
}

constexpr std::array<const char*, 4> kTagSources = {"内部变量", "视觉结果", "算子参数", "PLC设备"};
constexpr std::array<const char*, 4> kRoles = {"只读", "操作员", "工程师", "管理员"};
constexpr std::array<const char*, 16> kWidgetTypes = {
    "文本",   "数值显示", "数值输入", "指示灯", "按钮",   "切换开关", "仪表",     "进度条",
    "分组框", "图片",     "启动",     "停止",   "报警框", "视觉显示", "视觉启停", "系统时间",
};
constexpr std::array<const char*, 12> kActions = {
    "无动作",           "写入固定值",   "切换值",       "复位型（按下写入，松开复位）",
    "切换页面",         "打开弹出页",   "关闭弹出页",   "启动全部视觉流程",
    "停止全部视觉流程", "确认指定报警", "切换界面语言", "执行受限动作宏",
};
constexpr std::array<const char*, 4> kSeverities = {"提示", "警告", "故障", "紧急"};
constexpr std::array<const char*, 4> kCompareOperators = {">=", "<=", "=", "<>"};
// The order differs from the alarm operators above: 2 is "不等于" here but "=" there, so the numbers
// are not interchangeable.
constexpr std::array<const char*, 5> kDisplayConditions = {"非 0 时显示", "等于", "不等于", "大于等于", "小于等于"};
constexpr std::array<const char*, 5> kInteractionConditions = {"非 0 时允许", "等于", "不等于", "大于等于", "小于等于"};

}  // namespace

namespace hmi {

const char* TagSourceName(int source) { return NameAt(kTagSources, source, "未知来源"); }
// Any value outside the roles grants nothing: it reads as read-only.
const char* RoleName(int role) { return NameAt(kRoles, role, kRoles[0]); }
const char* WidgetTypeName(int type) { return NameAt(kWidgetTypes, type, ""); }
const char* ActionName(int action) { return NameAt(kActions, action, ""); }
const char* AlarmSeverityName(int severity) { return NameAt(kSeverities, severity, ""); }
const char* CompareOperatorName(int compare_operator) { return NameAt(kCompareOperators, compare_operator, ""); }

// The two tables differ only in entry 0: "非 0 时允许" for interaction, "非 0 时显示" for display.
const char* ConditionOperatorName(int condition_operator, bool interaction) {
    return NameAt(interaction ? kInteractionConditions : kDisplayConditions, condition_operator, "");
}

}  // namespace hmi
