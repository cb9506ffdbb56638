/*
 * Times two per-frame computations without opening a window: validating a recipe against its tags
 * and devices, and turning trend samples into a chart with a hover look-up. Each benchmark builds
 * its input before its timing loop, so only the repeated work is measured. The recipe input needs
 * a key folder in place before its devices are given proofs.
 */
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "comm/field_write_approval.h"
#include "model/records/enumerations.h"
#include "runtime/recipe_preflight.h"
#include "runtime/tag_binding_signature.h"
#include "runtime/trend_chart.h"
#include "support/live_trend_samples.h"

namespace {

// A private per-user key folder so the field-write proofs are this run's own.
class PrivateKeyFolder {
public:
    PrivateKeyFolder() {
        // mkdtemp writes the unique suffix over the X characters in place, so the pattern has to
        // be a modifiable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "rididod-bench-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
        setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    }
    ~PrivateKeyFolder() {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

private:
    std::filesystem::path root_;
};

// 256 items spread over four approved Modbus TCP devices, two S7 PLCs and internal tags, with
// 4000 project tags to look them up in: the recipe page checks this every frame.
void RecipePreflight256(benchmark::State& state) {
    // Declared first so that the environment points to the new folder before any proof is made,
    // and the folder outlasts the timing loop.
    PrivateKeyFolder keys;
    std::vector<HmiDevice> devices;
    for (int id = 1; id <= 6; ++id) {
        HmiDevice device;
        device.id = id;
        device.transport = id <= 4 ? kHmiTransportModbusTcp : kHmiTransportS7Tcp;
        device.host = "10.0.0." + std::to_string(id);
        device.tcp_port = id <= 4 ? 502 : 102;
        device.model = "XD5E-30T-E";
        device.firmware = "V3.7";
        device.field_validation_record = "FAT-2026-117";
        device.field_write_validated = true;
        // Computed from the device as filled so far, so the identity and validation fields must be
        // assigned before it.
        device.field_validation_fingerprint = hmi::FieldWriteFingerprint(device);
        hmi::MakeFieldWriteProof(device, device.field_validation_machine_proof);
        devices.push_back(device);
    }
    std::vector<HmiTag> tags;
    for (int id = 1; id <= 4000; ++id) {
        HmiTag tag;
        tag.id = id;
        tag.writable = true;
        // Slots 0 to 3 go to devices 1 to 4, slots 4 and 5 to devices 5 and 6, and slots 6 and 7
        // keep the tag's default source.
        const int slot = id % 8;
        if (slot < 4) {
            tag.source = kHmiSourceDevice;
            tag.device_id = slot + 1;
            // Two registers per 32-bit value keep addresses apart: id 1 gives 40003, id 2 gives
            // 40005.
            tag.address = std::to_string(40001 + id * 2);
            tag.value_type = kHmiValueInt32;
        } else if (slot < 6) {
            tag.source = kHmiSourceDevice;
            tag.device_id = slot + 1;
            tag.address = "DB1.DBD" + std::to_string(id * 4);
            tag.value_type = kHmiValueFloat32;
        }
        tags.push_back(tag);
    }
    HmiRecipe recipe;
    for (int i = 0; i < 256; ++i) {
        // Steps of 15 visit all eight slots evenly, 32 items each, and end at index 3825, inside
        // the 4000 tags.
        const HmiTag& tag = tags[static_cast<std::size_t>(i * 15)];
        HmiRecipeItem item;
        item.tag = tag.id;
        item.type = tag.value_type;
        item.value = 1;
        item.min = 0;
        item.max = 100;
        item.binding = TagBindingSignature(tag, devices, "");
        recipe.items.push_back(item);
    }
    const std::string vision_project;
    const std::map<std::string, double> parameters;
    const HmiRecipePreflightModel model{tags, devices, vision_project, false, parameters};
    std::string message;
    // Checked once untimed, because a rejected recipe could return early and time less than a full
    // pass; the error also keeps the loop from running.
    if (!ValidateRecipeTransfer(model, recipe, message)) state.SkipWithError(message.c_str());
    for (auto _ : state) {
        benchmark::DoNotOptimize(ValidateRecipeTransfer(model, recipe, message));
    }
}
BENCHMARK(RecipePreflight256)->Unit(benchmark::kMillisecond);

// What the trend page computes for one frame of 10000 live samples of 16 tags: the filtered copy,
// the chart with its lines and points, and the hover look-up.
void TrendChartFrame10000(benchmark::State& state) {
    const std::vector<hmi::TrendSample> live = LiveTrendSamples(10000);
    for (auto _ : state) {
        const std::vector<const hmi::TrendSample*> data = TrendChartData(live, 0);
        const HmiTrendChart chart = BuildTrendChart(data, 1.0f, 1.0f, 100, {0, 0, 960, 520});
        benchmark::DoNotOptimize(chart.lines.data());
        benchmark::DoNotOptimize(NearestTrendSample(data, chart.t0 + (chart.t1 - chart.t0) / 2));
    }
}
BENCHMARK(TrendChartFrame10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
