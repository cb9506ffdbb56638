#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "model/project/project_model.h"

namespace hmi {

struct RuntimeState;
struct TagReading;
struct WriteCompletion;
class RuntimeHost;

// Follows an operator's accepted write of a device tag to its completion, so that a failure
// reaches the widget and the action trace; `value_text` names what was written.
// `release` marks the release of a momentary press.
void FollowOperatorWrite(HmiProjectModel& model, RuntimeState& state, const HmiWidget& widget, int tag_id,
                         const std::string& value_text, bool release = false);

// The outcome of a followed write, told on its widget's feedback and, when it failed, in the
// action trace: its completion, its time limit passing without one (the result unknown until
// an answer comes), or communication stopping first. A write the device refused or that never
// left failed; one that left and got no answer has an unknown result. A failed write is never
// sent again, except a release the lane still owes (`lane_owed`): the lane writes it again
// after each error pause, and its confirmation is told. A completion with command id 0 is a
// release a lane wrote on its own.
void ReportFollowedCompletion(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host,
                              const WriteCompletion& completion, const std::unordered_set<std::uint64_t>& lane_owed);
// The owed releases the lanes no longer write (reconfigured or gone) are told and dropped.
void ReportLaneOwedReleases(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host,
                            const std::unordered_set<std::uint64_t>& lane_owed);
// The first good reading of a tag after a write to it got no answer: what it shows is told.
void ReportReadingAfterUnknownResult(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host,
                                     const TagReading& reading);
void ReportOverdueWrites(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, std::int64_t now_ns);
void ReportUnansweredWrites(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, const char* reason);
// After the lanes stopped: the releases they wrote on their own that no held widget told, and
// the releases still owed, which nothing writes any more.
void ReportStoppedLaneReleases(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host,
                               const std::vector<WriteCompletion>& lane_releases);
// A release a lane wrote on its own, as the operator reads it: written, or failed with why.
std::string LaneReleaseText(const WriteCompletion& release);

// A written number as the operator's feedback names it.
std::string WrittenValueText(double value);

}  // namespace hmi
