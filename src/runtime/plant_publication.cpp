/*
 * Keeps the host's plant link in step with the project's settings and feeds it tag changes, alarm
 * events and audit records. KeepPlantLinkCurrent creates or drops the link and clears the
 * publication state with it; PublishTagsToPlant then walks the marked tags, compares each with
 * what was last published and hands over the differences. A slot number indexes positions, names
 * and published alike and goes out with each change, so all three keep the order of running.tags.
 * Alarm events and audit records do not touch this state. Without a link the publishing functions
 * return at once.
 */
#include "runtime/plant_publication.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

#include "comm/field_write_approval.h"
#include "comm/steady_time.h"
#include "history/alarm_event.h"
#include "history/history_database_path.h"
#include "plant_link/plant_link.h"
#include "plant_link/project_link_settings.h"
#include "runtime/runtime_host.h"
#include "runtime/runtime_state.h"
#include "runtime/runtime_tick.h"
#include "runtime/trend_time.h"

namespace hmi {
namespace {

using plant_link::SparkplugMetric;
using plant_link::SparkplugProperty;
using plant_link::SparkplugType;

// Stands for a marked tag whose id is not in the tag list. Its slot is kept, so the slots after it
// keep their numbers.
constexpr std::size_t kMissing = static_cast<std::size_t>(-1);

// A device's tag under its device's name, as a host's folders show it.
std::string MetricName(HmiProjectModel& model, RuntimeState& state, const HmiTag& tag) {
    const HmiDevice* device = tag.device_id > 0 ? FindDevice(model, state, tag.device_id) : nullptr;
    return device != nullptr ? device->name + "/" + tag.name : tag.name;
}

// When the tag's value was taken, on the wall clock.
std::uint64_t SourceTimeMs(const HmiTag& tag, std::int64_t now_ns, std::int64_t now_utc_ms) {
    // A tag without a positive stamp, or with one later than now_ns, is given the current time.
    if (tag.updated_ns <= 0 || tag.updated_ns > now_ns) return static_cast<std::uint64_t>(now_utc_ms);
    // The stamp is on the steady clock, so its age is taken off the wall time: a value
    // 2,500,000,000 ns old gets now_utc_ms - 2500.
    return static_cast<std::uint64_t>(now_utc_ms - (now_ns - tag.updated_ns) / 1000000);
}

SparkplugType TypeOf(const HmiTag& tag) {
    if (tag.value_type == kHmiValueBool) return SparkplugType::Boolean;
    if (tag.value_type == kHmiValueString) return SparkplugType::String;
    return SparkplugType::Double;
}

bool Moved(const PublishedTagValue& last, const HmiTag& tag, double deadband) {
    // The first publication and a change of quality count whatever the value; a tag that stays
    // invalid does not count even when its value changes.
    if (!last.published || last.valid != tag.valid) return true;
    if (!tag.valid) return false;
    if (tag.value_type == kHmiValueString) return last.text != tag.text_value;
    // NaN compares unequal to everything: a NaN after a NaN has not moved, one beside a number has.
    if (std::isnan(last.value) || std::isnan(tag.value)) return std::isnan(last.value) != std::isnan(tag.value);
    // A change of state always counts; a number only beyond the deadband.
    if (tag.value_type == kHmiValueBool || deadband <= 0.0) return last.value != tag.value;
    // Infinities of one sign give NaN apart, and have not moved.
    if (std::isinf(last.value) || std::isinf(tag.value)) return last.value != tag.value;
    // Measured from the last published value, not the last one looked at, so a slow drift adds up
    // until it is sent. With a deadband of 0.5 and 10.0 published, 10.5 is held back and 10.6 goes
    // out.
    return std::fabs(tag.value - last.value) > deadband;
}

// Where each marked tag stands and its metric name, made again when the tags or devices changed.
void KeepPlacesCurrent(HmiProjectModel& model, RuntimeState& state) {
    PlantPublicationState& publication = state.plant_publication;
    const std::uint64_t tags = model.Revisions()[RecordCollection::Tags];
    const std::uint64_t devices = model.Revisions()[RecordCollection::Devices];
    // The names are null in a fresh state, so the first call builds the lists whatever the
    // revisions are.
    if (publication.names && publication.tags_revision == tags && publication.devices_revision == devices) return;
    std::unordered_map<int, std::size_t> position_of;
    position_of.reserve(model.tags.size());
    // try_emplace keeps the first position when an id occurs twice.
    for (std::size_t i = 0; i < model.tags.size(); ++i) position_of.try_emplace(model.tags[i].id, i);
    auto names = std::make_shared<std::vector<std::string>>();
    publication.positions.clear();
    for (const int id : publication.running.tags) {
        const auto found = position_of.find(id);
        publication.positions.push_back(found == position_of.end() ? kMissing : found->second);
        names->push_back(found == position_of.end() ? std::string()
                                                    : MetricName(model, state, model.tags[found->second]));
    }
    // A renamed tag is a new metric to a host: it is published again under its new name.
    if (publication.names && *publication.names != *names) publication.published.clear();
    // After the clear above, each slot comes back as unpublished and is sent again; with unchanged
    // names the old entries stay and the deadband goes on from them.
    publication.published.resize(publication.running.tags.size());
    // The list is replaced, not edited, so a holder of the former one keeps the names that belong
    // to its slot numbers.
    publication.names = std::move(names);
    publication.tags_revision = tags;
    publication.devices_revision = devices;
}

plant_link::PlantLinkSettings LinkSettings(const HmiPlantLinkConfig& config) {
    // A password that does not open here is sent as none: the broker then refuses and says so.
    std::string password;
    if (!config.password_protected.empty()) UnprotectForUser(config.password_protected, password);
    return plant_link::LinkSettingsFor(config, std::move(password));
}

}  // namespace

void KeepPlantLinkCurrent(const HmiProjectModel& model, RuntimeState& state, RuntimeHost& host) {
    auto& link = host.PlantLink();
    PlantPublicationState& publication = state.plant_publication;
    // A saved project is required because the outbox path is derived from the project file.
    const bool wanted = state.communication_on && !state.offline_preview && model.plant_link.enabled &&
                        model.plant_link.IsValid() && !model.ProjectFile().empty();
    const std::string outbox = wanted ? HistoryDatabasePath(model.ProjectFile(), "plant_link").string() : "";
    if (!wanted) {
        link.reset();
        publication = PlantPublicationState();
        return;
    }
    if (link && publication.running == model.plant_link && publication.outbox == outbox) return;
    // The old link is destroyed before the new one is made; assigning over it would have both
    // alive for a moment, possibly on the same outbox.
    link.reset();
    // Clearing the state also forgets what was published and sets the due time to 0, so a new link
    // gets its first pass at once, with each marked tag that is found.
    publication = PlantPublicationState();
    publication.running = model.plant_link;
    publication.outbox = outbox;
    link = std::make_unique<plant_link::PlantLink>(LinkSettings(model.plant_link), outbox);
}

void PublishTagsToPlant(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host) {
    plant_link::PlantLink* link = host.PlantLink().get();
    if (link == nullptr) return;
    PlantPublicationState& publication = state.plant_publication;
    const std::int64_t now = SteadyNowNs();
    // The interval holds back only the start of a pass. While next_slot is not 0 a pass is under
    // way and goes on each call, and the next due time counts from the start of the pass.
    if (publication.next_slot == 0) {
        if (now < publication.next_due_ns) return;
        publication.next_due_ns = now + static_cast<std::int64_t>(publication.running.interval_ms) * 1000000;
    }
    KeepPlacesCurrent(model, state);
    const std::size_t first = publication.next_slot < publication.positions.size() ? publication.next_slot : 0;
    // With 2500 marked tags, three calls take slots 0 to 1023, 1024 to 2047 and 2048 to 2499; the
    // last sets next_slot back to 0, which ends the pass.
    const std::size_t end = std::min(first + PlantPublicationState::kSlotsPerTick, publication.positions.size());
    publication.next_slot = end < publication.positions.size() ? end : 0;
    const std::int64_t now_utc = NowUtcMs();
    const double deadband = publication.running.deadband;
    std::vector<plant_link::TagChange> changes;
    changes.reserve(end - first);
    for (std::size_t slot = first; slot < end; ++slot) {
        if (publication.positions[slot] == kMissing) continue;
        const HmiTag& tag = std::as_const(model.tags)[publication.positions[slot]];
        PublishedTagValue& last = publication.published[slot];
        if (!Moved(last, tag, deadband)) continue;
        const bool text = tag.value_type == kHmiValueString;
        // Recorded for each change handed over, as the base of the next comparison. The text is
        // kept for String tags only, as Moved reads it for no others.
        last = {true, tag.valid, tag.value, text ? tag.text_value : std::string()};
        changes.push_back({static_cast<std::uint32_t>(slot), TypeOf(tag), tag.valid, tag.value,
                           text ? tag.text_value : std::string(), SourceTimeMs(tag, now, now_utc)});
    }
    // Called even when nothing moved, with an empty list.
    link->PublishTagChanges(publication.names, std::move(changes));
}

void PublishAlarmEventToPlant(const HmiProjectModel& model, RuntimeHost& host, const AlarmEvent& event) {
    plant_link::PlantLink* link = host.PlantLink().get();
    if (link == nullptr) return;
    // Indexed by the event's kind, so the order must follow the kind numbers 0 to 4; a number
    // outside them is sent as "unknown".
    static constexpr const char* kKinds[] = {"raised", "recovered", "acknowledged", "data invalid", "data valid"};
    // Stays 0 when no rule in the model has the event's id, as after the rule was deleted.
    std::int64_t level = 0;
    for (const HmiAlarmRule& rule : model.alarms)
        if (rule.id == event.rule) level = rule.severity;
    SparkplugMetric metric;
    metric.name = "Alarm Events";
    // The moment of the handover; the event's own time travels as text in the "time" property.
    metric.timestamp_ms = static_cast<std::uint64_t>(NowUtcMs());
    metric.type = SparkplugType::String;
    metric.value = event.content;
    metric.transient = true;
    metric.properties = {
        {"rule", SparkplugType::Int64, std::int64_t{event.rule}},
        {"event", SparkplugType::String,
         std::string(event.kind >= 0 && event.kind < 5 ? kKinds[event.kind] : "unknown")},
        {"level", SparkplugType::Int32, level},
        {"time", SparkplugType::String, event.time},
        {"address", SparkplugType::String, event.address},
        {"sequence", SparkplugType::Int64, static_cast<std::int64_t>(event.seq)},
    };
    link->Publish({std::move(metric)});
}

void PublishAuditRecordToPlant(RuntimeHost& host, const std::string& time, const std::string& source,
                               const std::string& text, int level) {
    plant_link::PlantLink* link = host.PlantLink().get();
    if (link == nullptr) return;
    SparkplugMetric metric;
    metric.name = "Audit Records";
    // As with alarm events, this is the time of the handover, and the caller's time goes along as
    // a property.
    metric.timestamp_ms = static_cast<std::uint64_t>(NowUtcMs());
    metric.type = SparkplugType::String;
    metric.value = text;
    metric.transient = true;
    metric.properties = {
        {"source", SparkplugType::String, source},
        {"time", SparkplugType::String, time},
        {"level", SparkplugType::Int32, std::int64_t{level}},
    };
    link->Publish({std::move(metric)});
}

}  // namespace hmi
