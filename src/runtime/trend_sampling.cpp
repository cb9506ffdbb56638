/*
 * Takes one sample of each configured tag when a cycle is due, adds them to the bounded live list
 * and passes the batch to the store. The caller's sampling state carries the due time and segment
 * between calls, so repeated calls before the due time do nothing. Each sample records whether its
 * value was usable, and a binding text that lets the chart separate runs.
 */
#include "runtime/trend_sampling.h"

#include <algorithm>
#include <cmath>

#include "comm/steady_time.h"
#include "history/trend_store.h"
#include "model/records/enumerations.h"
#include "runtime/tag_binding_signature.h"

namespace {

const HmiTag* FirstTag(const std::vector<HmiTag>& tags, int id) {
    for (const HmiTag& tag : tags)
        if (tag.id == id) return &tag;
    return nullptr;
}

// A device reading counts as current for three polls and one timeout, and never less than a
// second; 64-bit so a long poll interval cannot wrap.
bool ReadingIsFresh(const HmiTrendSources& sources, const HmiTag& tag, std::int64_t now_ns) {
    const auto device = std::find_if(sources.devices.begin(), sources.devices.end(),
                                     [&](const HmiDevice& d) { return d.id == tag.device_id; });
    const auto read = sources.tag_sample_times.find(tag.id);
    if (device == sources.devices.end() || read == sources.tag_sample_times.end()) return false;
    // Poll 500 and timeout 1000 allow 2500 ms; poll 100 and timeout 200 give 500, which is raised
    // to 1000.
    const std::int64_t limit_ms =
        std::max<std::int64_t>(3 * static_cast<std::int64_t>(device->poll_ms) + device->timeout_ms, 1000);
    return now_ns - read->second <= hmi::MillisecondsNs(limit_ms);
}

hmi::TrendSample Sample(const HmiTrendSources& sources, const std::string& segment, int id, std::int64_t time_ms,
                        std::int64_t now_ns) {
    hmi::TrendSample sample;
    sample.time_ms = time_ms;
    sample.tag = id;
    const HmiTag* tag = FirstTag(sources.tags, id);
    // A deleted tag still yields a sample, with a placeholder name and no binding.
    if (tag == nullptr) {
        sample.name = "变量已删除";
        return sample;
    }
    sample.name = tag->name;
    // The segment is part of the binding, so the chart draws no line across a restart even if the
    // tag itself is unchanged.
    sample.binding = TagBindingSignature(*tag, sources.devices, sources.bound_vision_project) + " segment=" + segment;
    if (tag->value_type == kHmiValueString || !tag->valid || !std::isfinite(tag->value)) return sample;
    sample.value = tag->value;
    // Only device tags need a recent reading; for other sources the valid flag is enough.
    sample.good = tag->source != kHmiSourceDevice || ReadingIsFresh(sources, *tag, now_ns);
    return sample;
}

}  // namespace

bool SampleTrendCycle(const HmiTrendSources& sources, std::int64_t now_ns, std::int64_t now_utc_ms,
                      const HmiTrendSampling& sampling, hmi::TrendStore* store) {
    const HmiTrendConfig& config = sources.config;
    if (!config.enabled || !config.IsValid() || config.tags.empty()) return false;
    if (sampling.next_due != 0 && now_ns < sampling.next_due) return false;
    // Must come before next_due is set, as zero is what marks a new start.
    if (sampling.next_due == 0) sampling.segment = std::to_string(now_utc_ms) + ":" + std::to_string(now_ns);
    // Counted from now, not from the missed due time: with 1000 ms, a cycle due at 5000 but run at
    // 5300 sets 6300, so delays cause no burst of catch-up samples.
    sampling.next_due = now_ns + hmi::MillisecondsNs(config.interval_ms);

    std::vector<hmi::TrendSample> batch;
    batch.reserve(config.tags.size());
    for (const int id : config.tags) {
        batch.push_back(Sample(sources, sampling.segment, id, now_utc_ms, now_ns));
        // Copied into the live list before the batch is moved away; without a store the live view
        // still fills.
        sampling.live.push_back(batch.back());
    }
    while (sampling.live.size() > kTrendLiveSamples) sampling.live.pop_front();
    if (store != nullptr) store->Append(std::move(batch));
    return true;
}
