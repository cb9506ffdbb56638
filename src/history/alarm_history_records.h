#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "history/alarm_event.h"

namespace hmi {

// The filter of an alarm history query or export.
struct AlarmHistoryQuery {
    std::string from;            // first day "YYYY-MM-DD", empty = no lower bound
    std::string to;              // last day, empty = no upper bound
    std::string text;            // substring of content or address, empty = any
    int rule = 0;                // 0 = every rule
    int event = 0;               // 0 every kind; 1..3 = kind 0..2; 4 = kinds 3 and 4
    std::int64_t before_id = 0;  // only rows with a smaller id; 0 = from the newest
    int limit = 200;             // rows per page

    bool IsValid() const;
};

struct AlarmHistoryRow {
    std::int64_t id = 0;
    AlarmEvent event;
};

struct AlarmHistoryPage {
    std::vector<AlarmHistoryRow> rows;  // newest first
    std::string error;
    std::uint64_t total = 0;  // rows in the whole table, whatever the filter
    bool has_more = false;
};

struct AlarmHistoryJob {
    using Page = AlarmHistoryPage;

    std::filesystem::path database;
    AlarmEvent event;
    AlarmHistoryQuery query;
    std::filesystem::path target;
    std::shared_ptr<std::promise<AlarmHistoryPage>> page;
    std::shared_ptr<std::promise<std::string>> export_result;

    std::size_t AppendedItems() const { return page || export_result ? 0 : 1; }
};

}  // namespace hmi
