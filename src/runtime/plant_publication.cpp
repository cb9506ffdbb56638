#include "runtime/plant_publication.h"

#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

#include "comm/field_write_approval.h"
#include "comm/steady_time.h"
#include "history/alarm_event.h"
#include "history/history_database_path.h"
#include "plant_link/plant_link.h"
#include "runtime/runtime_host.h"
#include "runtime/runtime_state.h"
#include "runtime/runtime_tick.h"
#include "runtime/trend_time.h"

namespace hmi {
namespace {

using plant_link::SparkplugMetric;
using plant_link::SparkplugProperty;
using plant_link::SparkplugType;

// The quality a host reads beside each value: good, or bad with no value to trust.
constexpr std::int64_t kGoodQuality = 192;
constexpr std::int64_t kBadQuality = 0;

// A device's tag under its device's name, as a host's folders show it.
std::string MetricName(HmiProjectModel& model, RuntimeState& state, const HmiTag& tag) {
    const HmiDevice* device = tag.device_id > 0 ? FindDevice(model, state, tag.device_id) : nullptr;
    return device != nullptr ? device->name + "/" + tag.name : tag.name;
}

// When the tag's value was taken, on the wall clock.
std::uint64_t SourceTimeMs(const HmiTag& tag, std::int64_t now_ns, std::int64_t now_utc_ms) {
    if (tag.updated_ns <= 0 || tag.updated_ns > now_ns) return static_cast<std::uint64_t>(now_utc_ms);
    return static_cast<std::uint64_t>(now_utc_ms - (now_ns - tag.updated_ns) / 1000000);
}

SparkplugMetric TagMetric(std::string name, const HmiTag& tag, std::uint64_t time_ms) {
    SparkplugMetric metric;
    metric.name = std::move(name);
    metric.timestamp_ms = time_ms;
    if (tag.value_type == kHmiValueBool) {
        metric.type = SparkplugType::Boolean;
        if (tag.valid) metric.value = tag.value != 0.0;
    } else if (tag.value_type == kHmiValueString) {
        metric.type = SparkplugType::String;
        if (tag.valid) metric.value = tag.text_value;
    } else {
        metric.type = SparkplugType::Double;
        if (tag.valid) metric.value = tag.value;
    }
    metric.properties.push_back({"Quality", SparkplugType::Int32, tag.valid ? kGoodQuality : kBadQuality});
    return metric;
}

bool Moved(const PublishedTagValue& last, const HmiTag& tag, double deadband) {
    if (last.valid != tag.valid) return true;
    if (!tag.valid) return false;
    if (tag.value_type == kHmiValueString) return last.text != tag.text_value;
    // A change of state always counts; a number only beyond the deadband.
    if (tag.value_type == kHmiValueBool || deadband <= 0.0) return last.value != tag.value;
    return std::fabs(tag.value - last.value) > deadband;
}

plant_link::PlantLinkSettings LinkSettings(const HmiPlantLinkConfig& config) {
    plant_link::PlantLinkSettings settings;
    settings.host = config.host;
    settings.port = config.port;
    if (config.tls) {
        settings.ca_file = config.ca_file;
        settings.certificate_file = config.certificate_file;
        settings.key_file = config.key_file;
    }
    settings.user = config.user;
    // A password that does not open here is sent as none: the broker then refuses and says so.
    if (!config.password_protected.empty()) UnprotectForUser(config.password_protected, settings.password);
    settings.group_id = config.group_id;
    settings.edge_node_id = config.edge_node_id;
    return settings;
}

}  // namespace

void KeepPlantLinkCurrent(const HmiProjectModel& model, RuntimeState& state, RuntimeHost& host) {
    auto& link = host.PlantLink();
    PlantPublicationState& publication = state.plant_publication;
    const bool wanted = state.communication_on && !state.offline_preview && model.plant_link.enabled &&
                        model.plant_link.IsValid() && !model.ProjectFile().empty();
    const std::string outbox = wanted ? HistoryDatabasePath(model.ProjectFile(), "plant_link").string() : "";
    if (!wanted) {
        link.reset();
        publication = PlantPublicationState();
        return;
    }
    if (link && publication.running == model.plant_link && publication.outbox == outbox) return;
    link.reset();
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
    if (now < publication.next_due_ns) return;
    publication.next_due_ns = now + static_cast<std::int64_t>(publication.running.interval_ms) * 1000000;
    const std::int64_t now_utc = NowUtcMs();
    std::vector<SparkplugMetric> metrics;
    for (const int id : publication.running.tags) {
        const HmiTag* tag = FindTagToRead(model, state, id);
        if (tag == nullptr) continue;
        auto [last, first] = publication.published.try_emplace(id);
        if (!first && !Moved(last->second, *tag, publication.running.deadband)) continue;
        last->second = {tag->valid, tag->value, tag->value_type == kHmiValueString ? tag->text_value : std::string()};
        metrics.push_back(TagMetric(MetricName(model, state, *tag), *tag, SourceTimeMs(*tag, now, now_utc)));
    }
    link->Publish(std::move(metrics));
}

void PublishAlarmEventToPlant(const HmiProjectModel& model, RuntimeHost& host, const AlarmEvent& event) {
    plant_link::PlantLink* link = host.PlantLink().get();
    if (link == nullptr) return;
    static constexpr const char* kKinds[] = {"raised", "recovered", "acknowledged", "data invalid", "data valid"};
    std::int64_t level = 0;
    for (const HmiAlarmRule& rule : model.alarms)
        if (rule.id == event.rule) level = rule.severity;
    SparkplugMetric metric;
    metric.name = "Alarm Events";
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
