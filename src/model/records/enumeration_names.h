#pragma once

// The names the user interface shows for the values of the shared enumerations. A value outside
// its enumeration gives "未知来源" for a tag source and the empty text for the others.

namespace hmi {

const char* TagSourceName(int source);
const char* RoleName(int role);
const char* WidgetTypeName(int type);
const char* ActionName(int action);
const char* AlarmSeverityName(int severity);
const char* CompareOperatorName(int compare_operator);
// The non-zero test reads differently for the display condition and the interaction condition.
const char* ConditionOperatorName(int condition_operator, bool interaction);

}  // namespace hmi
