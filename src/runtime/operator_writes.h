#pragma once

#include <cstdint>
#include <string>

class RuntimeHmi;

namespace hmi {

struct WriteCompletion;

// The outcome of an operator write that RuntimeHmi::FollowOperatorWrite follows, told on its
// widget's feedback and, when it failed, in the action trace: its completion, its time limit
// passing without one, or communication stopping first. A failed write is never sent again.
void ReportFollowedCompletion(RuntimeHmi& hmi, const WriteCompletion& completion);
void ReportOverdueWrites(RuntimeHmi& hmi, std::int64_t now_ns);
void ReportUnansweredWrites(RuntimeHmi& hmi, const char* reason);

// A written number as the operator's feedback names it.
std::string WrittenValueText(double value);

}  // namespace hmi
