#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace hmi {

// One operation audit entry.
struct ActionEvent {
    std::uint64_t tick_ms = 0;  // session timer when the action was recorded
    std::string time;           // local time "YYYY-MM-DD HH:MM:SS"
    std::string source;         // who acted, 1..256 bytes
    std::string message;        // what happened, 1..2048 bytes
    int level = 0;              // 0 info, 1 warning, 2 error; 3 also reads as error
};

struct ActionHistoryQuery {
    std::string from;            // first day "YYYY-MM-DD", empty = no bound
    std::string to;              // last day, empty = no bound
    std::string text;            // substring of source or message
    int level = 0;               // 0 = every level, 1 information, 2 warning, 3 error (stored 0, 1, 2 or 3)
    std::int64_t before_id = 0;  // only rows with a smaller id, 0 = newest
    std::int64_t limit = 200;    // rows per page

    bool IsValid() const;
};

struct ActionHistoryRow {
    std::int64_t id = 0;
    ActionEvent event;
};

struct ActionHistoryPage {
    std::vector<ActionHistoryRow> rows;  // newest first
    std::string error;
    std::uint64_t total = 0;  // rows in the whole table
    bool has_more = false;
};

struct ActionHistoryJob {
    using Page = ActionHistoryPage;

    std::filesystem::path database;
    ActionEvent event;
    ActionHistoryQuery query;
    std::filesystem::path target;
    std::shared_ptr<std::promise<ActionHistoryPage>> page;
    std::shared_ptr<std::promise<std::string>> export_result;

    std::size_t AppendedItems() const { return page || export_result ? 0 : 1; }
};

}  // namespace hmi
