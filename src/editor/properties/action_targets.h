#pragma once

#include <string>

#include <imgui.h>

class HmiProjectModel;
struct HmiAlarmRule;
struct HmiPage;

// Lookups shared by the click action section and the page event editor.
namespace hmi::panel {

// A page that action 4 (switch page) or 5 (open popup) may go to: never a common page, and a
// popup exactly for action 5.
bool IsPageTarget(const HmiPage& page, int action);
const HmiAlarmRule* AlarmRuleWithId(const HmiProjectModel& model, int id);
// "#" + id + " " + content
std::string AlarmRuleLabel(const HmiAlarmRule& rule);
inline const ImVec4 kOrange(1.0f, 0.5f, 0.2f, 1.0f);
inline const ImVec4 kAmber(1.0f, 0.65f, 0.2f, 1.0f);

// A combo of the valid target pages of `action` on `page_id`, items named page name + `tag` +
// page id so that pages named alike stay apart; then the note, when given, and the orange
// warning when the stored id is not a valid target (the id itself stays).
void DrawTargetPageCombo(HmiProjectModel& model, int action, const char* tag, const char* note, int& page_id,
                         bool& modified);
// The value written by an action, edited as a double so that every value a tag can take is
// entered and kept exactly.
bool WriteValueRow(double& value);

}  // namespace hmi::panel
