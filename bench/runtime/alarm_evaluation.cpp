// One alarm evaluation pass at the caps: 10000 rules over 100000 tags on 64 Modbus devices.
// Half the rules test a bit of a device register, a quarter compare with a constant and a
// quarter with a second tag; every 16th watched tag changes each frame, so events flow. Its anchor,
// taken in alternating turns with it, is a plain pass over the same rules reading each one's tags.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "history/report_file.h"
#include "model/records/enumerations.h"
#include "runtime/alarm_evaluation.h"
#include "support/alternating_turns.h"

namespace {

constexpr int kRules = 10000;
constexpr int kTags = 100000;
constexpr int kDevices = 64;

struct Project {
    std::vector<HmiAlarmRule> rules;
    std::vector<HmiTag> tags;
    std::vector<HmiDevice> devices;
    hmi::RecordIndex tag_index;
    hmi::RecordIndex device_index;
    HmiAlarmRuntime runtime{[](const hmi::AlarmEvent&) {}};

    Project() {
        for (int d = 1; d <= kDevices; ++d) {
            HmiDevice device;
            device.id = d;
            device.host = "127.0.0.1";
            devices.push_back(device);
        }
        for (int t = 1; t <= kTags; ++t) {
            HmiTag tag;
            tag.id = t;
            tag.source = kHmiSourceDevice;
            tag.device_id = (t - 1) * kDevices / kTags + 1;
            tag.address = "4X" + std::to_string(t % 60000 + 1);
            tag.value = t % 7;
            tags.push_back(tag);
        }
        for (int r = 1; r <= kRules; ++r) {
            HmiAlarmRule rule;
            rule.id = r;
            // Spread over the whole tag list so the look-ups do not walk memory in order.
            rule.tag_id = static_cast<int>((static_cast<long long>(r) * 7919) % kTags) + 1;
            rule.content = "报警 " + std::to_string(r);
            rule.bit_alarm = r % 2 == 0;
            rule.bit_index = r % 3;
            rule.compare_operator = r % 4;
            rule.compare_constant = 3;
            if (r % 4 == 1) {
                rule.compare_source = 1;
                rule.compare_tag_id = (rule.tag_id % kTags) + 1;
            }
            rules.push_back(rule);
        }
    }
};

// The rules' tags as a plain pass reads them, by position, with no look-up, state or event.
double PlainPassOverRuleTags(const Project& project) {
    double sum = 0.0;
    for (const HmiAlarmRule& rule : project.rules) {
        sum += project.tags[static_cast<std::size_t>(rule.tag_id - 1)].value;
        if (rule.compare_source == 1) sum += project.tags[static_cast<std::size_t>(rule.compare_tag_id - 1)].value;
    }
    return sum;
}

void BM_AlarmEvaluationFrame(benchmark::State& state) {
    Project project;
    const std::unordered_set<int> awaiting_reading;
    // Values change every frame; the lists themselves, and so their revisions, do not.
    const hmi::AlarmInputs inputs{
        project.tags, project.tag_index, project.devices, project.device_index, awaiting_reading, 1, 1, 1};
    hmi::EvaluateAlarmRules(project.rules, inputs, project.runtime, hmi::FormatLocalTime());
    long long frame = 0;
    std::uint64_t events = 0;
    RunAlternatingTurns(
        state, {"evaluation", "plain_pass"},
        [&] {
            ++frame;
            for (std::size_t r = static_cast<std::size_t>(frame % 16); r < project.rules.size(); r += 16) {
                HmiTag& tag = project.tags[static_cast<std::size_t>(project.rules[r].tag_id - 1)];
                tag.value = static_cast<double>((static_cast<long long>(tag.value) + 1) % 7);
            }
        },
        [&] {
            const std::uint64_t before = project.runtime.next_seq;
            hmi::EvaluateAlarmRules(project.rules, inputs, project.runtime, hmi::FormatLocalTime());
            events += project.runtime.next_seq - before;
        },
        [&] { benchmark::DoNotOptimize(PlainPassOverRuleTags(project)); });
    state.counters["events"] = static_cast<double>(events) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AlarmEvaluationFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
