#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/project/project_model.h"
#include "model/records/plant_link_config.h"
#include "plant_link/tag_change.h"

namespace hmi {

class RuntimeHost;
struct AlarmEvent;
struct RuntimeState;

// What was last published of one tag: a value that stays within the deadband of it, with the same
// quality, is not published again.
struct PublishedTagValue {
    bool published = false;
    bool valid = false;
    double value = 0.0;
    std::string text;
};

// The runtime's side of the plant link: the settings it runs with, where its outbox lies, when the
// marked tags are next looked at and, per marked tag in the settings' order, where it stands in the
// tag list, its metric name and what was last published of it. Places and names are made again
// only when the tags or devices change.
struct PlantPublicationState {
    // A pass over many tags is spread over the ticks, so no frame pays for all of them.
    static constexpr std::size_t kSlotsPerTick = 1024;

    HmiPlantLinkConfig running;
    std::string outbox;
    std::int64_t next_due_ns = 0;
    std::size_t next_slot = 0;  // where the pass under way goes on; 0 between passes
    std::uint64_t tags_revision = 0;
    std::uint64_t devices_revision = 0;
    std::vector<std::size_t> positions;
    plant_link::MetricNames names;
    std::vector<PublishedTagValue> published;
};

// Starts, restarts or stops the host's plant link so that it runs exactly while communication is
// on, the project is saved and its settings turn it on, with those settings.
void KeepPlantLinkCurrent(const HmiProjectModel& model, RuntimeState& state, RuntimeHost& host);
// Once an interval, hands the running link the marked tags whose quality changed or whose value
// moved beyond the deadband since they were last handed over, at most kSlotsPerTick a tick.
void PublishTagsToPlant(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host);
// One alarm event and one audit record, as the histories record them.
void PublishAlarmEventToPlant(const HmiProjectModel& model, RuntimeHost& host, const AlarmEvent& event);
void PublishAuditRecordToPlant(RuntimeHost& host, const std::string& time, const std::string& source,
                               const std::string& text, int level);

}  // namespace hmi
