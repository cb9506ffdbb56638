// The plant link's cost on the station:
// - one tick's share of a publication pass over 10,000 marked tags that all changed (the most any
//   frame pays for the link), beside its anchor, a plain copy of the same tags' values and states;
// - the link thread's outbox: messages of about 12 KiB appended per second on a real disk with
//   synchronous=FULL, beside a plain loop of the same inserts in SQLite with the same pragmas.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <thread>

#include "plant_link/plant_outbox.h"
#include "plant_link/sparkplug_payload.h"
#include "runtime/plant_publication.h"
#include "runtime/runtime_test_host.h"
#include "support/temp_folder.h"

namespace {

constexpr int kTags = 10000;

void MarkTags(RuntimeFixture& f) {
    std::vector<HmiTag> tags(kTags);
    for (int i = 0; i < kTags; ++i) {
        tags[static_cast<std::size_t>(i)].id = i + 1;
        tags[static_cast<std::size_t>(i)].name = "变量" + std::to_string(i + 1);
        tags[static_cast<std::size_t>(i)].value_type = kHmiValueFloat32;
        f.model.plant_link.tags.push_back(i + 1);
    }
    f.model.tags = std::move(tags);
}

// A link to a port nothing listens on keeps every message: the outage, the costlier case.
void BM_PublicationTickOf10000ChangedTags(benchmark::State& state) {
    TempFolder folder("bench-plant-link");
    RuntimeFixture f;
    f.model.SetProjectFile(folder.path() / "line.hmi");
    MarkTags(f);
    HmiPlantLinkConfig& link = f.model.plant_link;
    link.enabled = true;
    link.host = "127.0.0.1";
    link.port = 9;
    link.group_id = "Plant";
    link.edge_node_id = "Line1";
    link.interval_ms = 100;
    f.state.communication_on = true;
    hmi::KeepPlantLinkCurrent(f.model, f.state, f.host);
    double value = 0;
    for (auto _ : state) {
        if (f.state.plant_publication.next_slot == 0) {
            state.PauseTiming();
            value += 1;
            for (HmiTag& tag : f.model.tags.MutableAll()) tag.value = value;
            f.state.plant_publication.next_due_ns = 0;
            state.ResumeTiming();
        }
        hmi::PublishTagsToPlant(f.model, f.state, f.host);
    }
}
BENCHMARK(BM_PublicationTickOf10000ChangedTags)->Unit(benchmark::kMillisecond)->Iterations(200);

struct PlainValue {
    bool valid;
    double value;
};

void BM_AnchorCopyOf10000TagValues(benchmark::State& state) {
    RuntimeFixture f;
    MarkTags(f);
    std::vector<PlainValue> copied(kTags);
    for (auto _ : state) {
        for (std::size_t i = 0; i < copied.size(); ++i) copied[i] = {f.model.tags[i].valid, f.model.tags[i].value};
        benchmark::DoNotOptimize(copied.data());
    }
}
BENCHMARK(BM_AnchorCopyOf10000TagValues)->Unit(benchmark::kMillisecond);

std::string MessageOfMetrics() {
    std::string kept;
    for (int i = 0; kept.size() < hmi::plant_link::PlantOutbox::kMessageBytes - 64; ++i) {
        hmi::plant_link::SparkplugMetric metric;
        metric.name = "PLC1/变量" + std::to_string(i);
        metric.timestamp_ms = 1765000000000;
        metric.value = 1.5 * i;
        metric.properties.push_back({"Quality", hmi::plant_link::SparkplugType::Int32, std::int64_t{192}});
        hmi::plant_link::AppendKeptMetric(kept, metric);
    }
    return kept;
}

void BM_OutboxAppendsPerSecond(benchmark::State& state) {
    TempFolder folder("bench-plant-outbox");
    hmi::plant_link::PlantOutbox outbox(folder.path() / "line" / "plant_link" / "line.hmi.sqlite", 1000000);
    const std::vector<hmi::plant_link::OutboxMessage> message = {{0, 1765000000000, MessageOfMetrics()}};
    for (auto _ : state) outbox.Append(message);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OutboxAppendsPerSecond)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_AnchorPlainSqliteInsertsPerSecond(benchmark::State& state) {
    TempFolder folder("bench-plain-sqlite");
    sqlite3* db = nullptr;
    sqlite3_open((folder.path() / "plain.sqlite").c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; CREATE TABLE outbox(id INTEGER PRIMARY KEY "
                 "AUTOINCREMENT, created_ms INTEGER NOT NULL, metrics BLOB NOT NULL);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO outbox(created_ms, metrics) VALUES(?1, ?2)", -1, &insert, nullptr);
    const std::string metrics = MessageOfMetrics();
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
        sqlite3_bind_int64(insert, 1, 1765000000000);
        sqlite3_bind_blob(insert, 2, metrics.data(), static_cast<int>(metrics.size()), SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnchorPlainSqliteInsertsPerSecond)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
