#pragma once

#include <cstdint>
#include <string>

#include "model/project/project_model.h"

namespace hmi {

struct RuntimeState;
struct WriteCompletion;
class RuntimeHost;

// Follows an operator's accepted write of a device tag to its completion, so that a failure
// reaches the widget and the action trace; `value_text` names what was written.
void FollowOperatorWrite(HmiProjectModel& model, RuntimeState& state, const HmiWidget& widget, int tag_id,
                         const std::string& value_text);

// The outcome of a followed write, told on its widget's feedback and, when it failed, in the
// action trace: its completion, its time limit passing without one, or communication stopping
// first. A failed write is never sent again.
void ReportFollowedCompletion(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host,
                              const WriteCompletion& completion);
void ReportOverdueWrites(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, std::int64_t now_ns);
void ReportUnansweredWrites(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, const char* reason);

// A written number as the operator's feedback names it.
std::string WrittenValueText(double value);

}  // namespace hmi
