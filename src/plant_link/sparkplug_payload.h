#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace hmi::plant_link {

// The payload data types a station publishes; numbers as plant hosts decode them.
enum class SparkplugType : std::uint32_t {
    Int32 = 3,
    Int64 = 4,
    Float = 9,
    Double = 10,
    Boolean = 11,
    String = 12,
    DateTime = 13,
};

// No value (null), or the value in the form its type is carried in.
using SparkplugValue = std::variant<std::monostate, bool, std::int64_t, float, double, std::string>;

struct SparkplugProperty {
    std::string key;
    SparkplugType type = SparkplugType::String;
    SparkplugValue value;
};

struct SparkplugMetric {
    std::string name;
    std::uint64_t timestamp_ms = 0;
    SparkplugType type = SparkplugType::Double;
    SparkplugValue value;
    std::vector<SparkplugProperty> properties;
    // Events that are no state of the station (an alarm event, an audit record) are transient:
    // a host shows them but does not take them as the metric's current value.
    bool transient = false;
};

// The metric message alone, without its field key.
std::string EncodeMetric(const SparkplugMetric& metric);

// Metrics kept for sending: each metric message behind its length, one after another.
void AppendKeptMetric(std::string& kept, const SparkplugMetric& metric);

// A whole payload from kept metrics; `historical` marks each as sent after the moment it describes,
// which a host must not take as the live value. Empty when `kept` is not what AppendKeptMetric made.
std::optional<std::string> EncodePayload(std::uint64_t timestamp_ms, std::optional<std::uint64_t> seq,
                                         std::string_view kept, bool historical);

// What a command message asks, metric by metric: only names and the simple values a command uses.
struct CommandMetric {
    std::string name;
    std::uint32_t type = 0;
    std::optional<bool> boolean;
};

// Empty when the bytes are not a payload.
std::optional<std::vector<CommandMetric>> DecodeCommandMetrics(std::string_view payload);

}  // namespace hmi::plant_link
