#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "history/history_database.h"

namespace hmi::plant_link {

// One message waiting for the broker: its metrics as kept for sending (see AppendKeptMetric).
struct OutboxMessage {
    std::int64_t id = 0;
    std::int64_t created_ms = 0;
    std::string metrics;
};

// The messages the broker has not acknowledged, in the order they were made, in a SQLite file
// beside the history, so that neither an outage of the broker nor a kill of the program loses
// one. Bounded: past `capacity` the oldest are dropped and counted, never the newest.
// Used by the link's own thread alone.
class PlantOutbox {
public:
    // The kept metrics a message gathers before the next message is begun.
    static constexpr std::size_t kMessageBytes = 12 * 1024;
    // The largest row the store takes: a single metric past kMessageBytes (a long string) is a
    // message of its own, and a row refused would hold every message behind it.
    static constexpr int kLargestRowBytes = 4 * 1024 * 1024;

    PlantOutbox(std::filesystem::path database, std::size_t capacity);

    // Opens the database when it is not open; throws with the reason when it cannot be used.
    void Open();
    // Appends in one transaction; returns how many of the oldest were dropped to stay bounded.
    std::size_t Append(const std::vector<OutboxMessage>& messages);
    // The oldest messages after `after_id`, at most `count`.
    std::vector<OutboxMessage> Oldest(std::size_t count, std::int64_t after_id);
    // The acknowledged messages, in one transaction.
    void Remove(const std::vector<std::int64_t>& ids);
    std::size_t Count();
    // Every message dropped past the bound since the store was made.
    std::uint64_t Dropped();

private:
    std::filesystem::path database_;
    std::size_t capacity_;
    HistoryConnection connection_;
    // Counted once as the database opens and kept after that, so an append never walks the table.
    std::optional<std::size_t> count_;
};

}  // namespace hmi::plant_link
