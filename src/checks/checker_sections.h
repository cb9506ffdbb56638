#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "checks/check_context.h"

// The warning of a device the project writes to whose writes production keeps locked.
inline constexpr std::string_view kProductionWritesLocked =
    "存在PLC写入绑定，但未完整填写型号、固件和现场验收记录，或验收配置指纹/本机凭据不匹配；"
    "生产运行允许只读通信，PLC写入将保持锁定。";

// The sections of one checker run, each walking its records in vector order and appending its
// findings. ProjectCheckFindings runs them in their fixed order.
void CheckDevices(const HmiCheckContext& context, std::vector<HmiCheckIssue>& issues);
void CheckSerialPorts(const HmiCheckContext& context, std::vector<HmiCheckIssue>& issues);
void CheckPages(const HmiCheckContext& context, std::vector<HmiCheckIssue>& issues);
// Also fills the context's accepted text ids.
void CheckStringTable(HmiCheckContext& context, std::vector<HmiCheckIssue>& issues);
void CheckTags(const HmiCheckContext& context, std::vector<HmiCheckIssue>& issues);
void CheckWriteLockWarning(const HmiCheckContext& context, std::vector<HmiCheckIssue>& issues);
void CheckValueChangeEvents(const HmiCheckContext& context, std::vector<HmiCheckIssue>& issues);
void CheckRestrictedMacros(const HmiCheckContext& context, std::vector<HmiCheckIssue>& issues);
void CheckAlarmRules(const HmiCheckContext& context, std::vector<HmiCheckIssue>& issues);
void CheckPageEvents(const HmiCheckContext& context, std::vector<HmiCheckIssue>& issues);
void CheckTrend(const HmiCheckContext& context, std::vector<HmiCheckIssue>& issues);
void CheckPlantLink(const HmiCheckContext& context, std::vector<HmiCheckIssue>& issues);
// The station's files the link reads (a CA, a client certificate and key): each must open here.
void CheckPlantLinkFiles(const HmiProjectModel& project, std::vector<HmiPrecheckIssue>& issues);
void CheckRecipes(const HmiCheckContext& context, std::vector<HmiCheckIssue>& issues);
void CheckWidgets(const HmiCheckContext& context, std::vector<HmiCheckIssue>& issues);

// Event bindings; `event_word` is "上线"/"离线", "发生"/"恢复" or "进入"/"离开".
void CheckDeviceEventBinding(std::vector<HmiCheckIssue>& issues, const std::string& device_scope,
                             const HmiMacroStep& binding, const std::string& event_word);
void CheckAlarmEventBinding(std::vector<HmiCheckIssue>& issues, const std::string& alarm_scope,
                            const HmiMacroStep& binding, const std::string& event_word);
void CheckPageEventBinding(std::vector<HmiCheckIssue>& issues, const HmiCheckContext& context, const HmiPage& page,
                           const HmiMacroStep& binding, const std::string& event_word);

// The read (write false) or write binding of one widget; findings carry the widget's id and the
// scope "读取" or "写入".
void CheckWidgetBinding(std::vector<HmiCheckIssue>& issues, const HmiWidget& widget, const HmiCheckContext& context,
                        bool write);

// False only when a page with the widget's target_page_id exists that is not common and whose
// popup flag matches a popup button (button_action 5).
bool NavigationTargetMissing(const FirstIdIndex<HmiPage>& pages, const HmiWidget& widget);

// The target tag test of page events and macro steps: an existing, writable numeric tag that is
// not a vision result.
void CheckTargetTag(std::vector<HmiCheckIssue>& issues, const HmiCheckContext& context, const std::string& scope,
                    int tag_id);

// Operator, engineer or administrator.
inline bool IsRoleValue(int role) { return role >= 1 && role <= 3; }

// True for the language values 0 (Chinese) and 1 (English), compared exactly.
inline bool IsLanguageValue(double value) { return value == 0.0 || value == 1.0; }
inline constexpr const char* kLanguageValueText = "界面语言只能选择中文或 English";
