#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <future>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace hmi {

struct TrendSample {
    std::int64_t time_ms = 0;  // UTC milliseconds since 1970
    int tag = 0;               // tag id, 1 or more
    double value = 0.0;        // engineering value; finite when good
    bool good = false;
    std::string name;     // tag name at sampling time, at most 256 bytes
    std::string binding;  // binding signature, at most 4096 bytes
};

struct TrendQuery {
    std::int64_t from_ms = 0;                                       // inclusive
    std::int64_t to_ms = std::numeric_limits<std::int64_t>::max();  // inclusive
    int tag = 0;                                                    // 0 = every tag
    int limit = 10000;

    bool IsValid() const { return from_ms >= 0 && from_ms <= to_ms && tag >= 0 && limit >= 1 && limit <= 10000; }
};

struct TrendPage {
    std::vector<TrendSample> samples;  // the newest matching samples, oldest first
    bool has_more = false;             // older matching samples were left out
    std::string error;
};

struct TrendJob {
    using Page = TrendPage;

    std::filesystem::path database;
    std::vector<TrendSample> samples;
    TrendQuery query;
    std::filesystem::path target;
    std::shared_ptr<std::promise<TrendPage>> page;
    std::shared_ptr<std::promise<std::string>> export_result;

    std::size_t AppendedItems() const { return samples.size(); }
};

}  // namespace hmi
