// Frame cost of the vision link's reading side: a 24 MiB snapshot that changes every frame, one
// that does not, and a 2 MiB directory of 20 000 values parsed and applied to the tag maps.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "model/records/enumerations.h"
#include "vision/hmi_vision_link.h"
#include "vision/hmi_vision_packet.h"
#include "vision/vision_tag_values.h"

namespace {

using nlohmann::ordered_json;

// Builds synthetic snapshot packets and times four paths over them: polling a rewritten channel,
// polling an untouched one, parsing a directory, and filling maps and refreshing tags. Packet
// frames the bytes that Directory and FullSnapshot describe. The two poll benchmarks send them
// through the shared channel of a LinkBench, while the parse and apply benchmarks hand them
// straight to ParseVisionSnapshot. Setup stays outside the timed loops, and a refused packet is
// reported as an error so that a fast rejection is not read as a good time.
std::vector<std::uint8_t> Packet(const ordered_json& directory, std::size_t previews) {
    const std::string json = directory.dump();
    // The fill value remains only in the preview area, because the length and the JSON overwrite
    // the front.
    std::vector<std::uint8_t> packet(4 + json.size() + previews, 0x40);
    // The prefix counts the JSON bytes alone, in the machine's own byte order; previews begin at
    // offset 4 + length.
    const auto length = static_cast<std::uint32_t>(json.size());
    std::memcpy(packet.data(), &length, 4);
    std::memcpy(packet.data() + 4, json.data(), json.size());
    return packet;
}

ordered_json Directory(std::uint64_t stamp, std::size_t values) {
    ordered_json list = ordered_json::array();
    for (std::size_t i = 0; i < values; ++i)
        list.push_back({{"key", "cam.result." + std::to_string(i)},
                        {"label", "结果" + std::to_string(i)},
                        {"value", 1.25 * static_cast<double>(i)},
                        {"valid", 1},
                        {"writable", static_cast<int>(i % 2)}});
    return {{"protocol", 1},
            {"kind", "snapshot"},
            {"epoch", "7"},
            {"stamp", std::to_string(stamp)},
            {"project", "线体A"},
            {"sources", ordered_json::array()},
            {"client_session", "1"},
            {"values", std::move(list)},
            {"frames", ordered_json::array()},
            {"replies", ordered_json::array()}};
}

// 16 previews of 768 x 508 pixels: a snapshot just under the 24 MiB packet limit.
std::vector<std::uint8_t> FullSnapshot(std::uint64_t stamp, std::uint64_t cycle) {
    ordered_json directory = Directory(stamp, 10);
    std::size_t previews = 0;
    for (int node = 1; node <= 16; ++node) {
        directory["frames"].push_back(
            {{"flow", 1}, {"node", node}, {"width", 768}, {"height", 508}, {"cycle", std::to_string(cycle)}});
        // Four bytes per pixel: 768 x 508 x 4 = 1,560,576 bytes a preview, 24,969,216 for all 16.
        // That leaves 196,608 bytes below 24 MiB for the prefix and directory, so more values or
        // larger previews can pass the limit.
        previews += 768u * 508u * 4u;
    }
    return Packet(directory, previews);
}

// Members initialise in declaration order: key needs directory, and writer needs key. The process
// id in the directory keeps concurrent runs on separate channels. The destructor body runs while
// link and writer still exist, so the names are removed before either is destroyed.
struct LinkBench {
    std::string directory = "/bench/vision/" + std::to_string(getpid());
    std::string key = HmiVisionLink::ChannelKey(directory);
    std::uint64_t now = 100000;
    // The clock reads now, which stays fixed, so a snapshot stamped with bench.now does not age
    // however long the run takes.
    HmiVisionLink link{directory, [this] { return now; }};
    std::unique_ptr<HmiSharedChannel> writer =
        HmiSharedChannel::Open("VisionSnapshot." + key, kHmiVisionSnapshotCapacity);

    ~LinkBench() {
        for (const char* channel : {"VisionSnapshot.", "VisionRequest."})
            for (const char* object : {".data", ".lock"})
                hmi::platform::RemoveSharedObject(HmiSharedChannel::ObjectName(channel + key) + object);
    }
};

void BM_VisionPollChangingSnapshot(benchmark::State& state) {
    LinkBench bench;
    const std::vector<std::uint8_t> packet = FullSnapshot(bench.now, 1);
    state.counters["packet_MiB"] = static_cast<double>(packet.size()) / 1048576.0;
    for (auto _ : state) {
        state.PauseTiming();
        // The same bytes are written again each time, with the timer paused so that only the
        // reading side is measured.
        bench.writer->Write(packet);
        state.ResumeTiming();
        bench.link.Poll({});
    }
    if (!bench.link.IsConnected()) state.SkipWithError("snapshot not accepted");
}
BENCHMARK(BM_VisionPollChangingSnapshot)->Unit(benchmark::kMillisecond);

void BM_VisionPollUnchangedSnapshot(benchmark::State& state) {
    LinkBench bench;
    bench.writer->Write(FullSnapshot(bench.now, 1));
    // Takes the snapshot before timing starts, so the loop polls a channel with nothing new in it.
    bench.link.Poll({});
    for (auto _ : state) bench.link.Poll({});
    if (!bench.link.IsConnected()) state.SkipWithError("snapshot not accepted");
}
BENCHMARK(BM_VisionPollUnchangedSnapshot)->Unit(benchmark::kMicrosecond);

void BM_VisionParseDirectory20000Values(benchmark::State& state) {
    const std::vector<std::uint8_t> packet = Packet(Directory(1, 20000), 0);
    state.counters["directory_MiB"] = static_cast<double>(packet.size()) / 1048576.0;
    for (auto _ : state) {
        // A fresh snapshot each time, so its construction and destruction count towards the
        // result.
        HmiVisionSnapshot snapshot;
        if (!ParseVisionSnapshot(packet, snapshot).empty()) state.SkipWithError("rejected");
        benchmark::DoNotOptimize(snapshot);
    }
}
BENCHMARK(BM_VisionParseDirectory20000Values)->Unit(benchmark::kMillisecond);

// Filling the tag maps, done only when the snapshot sequence changed, and the per-frame tag
// refresh done on every frame; 2 000 vision tags.
void BM_VisionApply20000Values(benchmark::State& state) {
    HmiVisionSnapshot snapshot;
    if (!ParseVisionSnapshot(Packet(Directory(1, 20000), 0), snapshot).empty()) state.SkipWithError("rejected");
    std::map<std::string, HmiVisionValue> values;
    std::map<std::string, double> results;
    std::map<std::string, double> parameters;
    std::map<std::string, bool> valid;
    const HmiVisionValueMaps maps{values, results, parameters, valid};
    RecordList<HmiTag> tags;
    for (std::size_t i = 0; i < 2000; ++i) {
        HmiTag& tag = tags.emplace_back();
        tag.id = static_cast<int>(i) + 1;
        tag.source = i % 2 ? kHmiSourceVisionParameter : kHmiSourceVisionResult;
        // Steps of ten spread the tags over the directory: the last, i = 1999, asks for
        // cam.result.19990, still within the 20,000 keys.
        tag.address = "cam.result." + std::to_string(i * 10);
    }
    std::unordered_map<int, std::int64_t> samples;
    HmiRecipeTransfer transfer;
    const bool fill = state.range(0) != 0;
    // Filled once up front so that the refresh-only run also works on populated maps.
    FillVisionMaps(snapshot, true, maps);
    // Looked up once, untimed; the tag list must not gain, lose or reorder entries afterwards.
    const std::vector<std::size_t> positions = FindVisionTags(tags);
    for (auto _ : state) {
        if (fill) FillVisionMaps(snapshot, true, maps);
        RefreshVisionTags(maps, false, 0, tags, positions, samples, transfer);
    }
    state.SetLabel(fill ? "sequence changed: fill maps and refresh tags" : "sequence unchanged: refresh tags only");
}
BENCHMARK(BM_VisionApply20000Values)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
