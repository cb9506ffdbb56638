#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <future>
#include <iterator>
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

// An append holds the events that reached the store one behind the other while it waited: a pass
// over every rule is one job, so that a burst the rule caps allow never fills the queue.
struct AlarmHistoryJob {
    using Page = AlarmHistoryPage;
    // Two events a rule at most in one pass (data restored, then raised), at the rule cap.
    static constexpr std::size_t kMaxEvents = 20000;

    std::filesystem::path database;
    std::vector<AlarmEvent> events;
    AlarmHistoryQuery query;
    std::filesystem::path target;
    std::shared_ptr<std::promise<AlarmHistoryPage>> page;
    std::shared_ptr<std::promise<std::string>> export_result;

    std::size_t AppendedItems() const { return page || export_result ? 0 : events.size(); }
    // Takes the events of `later` when both are appends to one database and they fit.
    bool Absorb(AlarmHistoryJob& later) {
        if (AppendedItems() == 0 || later.AppendedItems() == 0 || database != later.database ||
            events.size() + later.events.size() > kMaxEvents)
            return false;
        events.insert(events.end(), std::make_move_iterator(later.events.begin()),
                      std::make_move_iterator(later.events.end()));
        return true;
    }
    // One job for each event, so that the event a failed commit met costs only itself.
    std::vector<AlarmHistoryJob> Split() && {
        std::vector<AlarmHistoryJob> single(events.size());
        for (std::size_t i = 0; i < events.size(); ++i) {
            single[i].database = database;
            single[i].events.push_back(std::move(events[i]));
        }
        return single;
    }
};

}  // namespace hmi
