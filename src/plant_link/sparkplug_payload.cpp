#include "plant_link/sparkplug_payload.h"

#include "plant_link/protobuf_writer.h"

namespace hmi::plant_link {

namespace {

// Field numbers of the payload schema.
namespace payload_field {
constexpr std::uint32_t kTimestamp = 1, kMetric = 2, kSeq = 3;
}
namespace metric_field {
constexpr std::uint32_t kName = 1, kTimestamp = 3, kDatatype = 4, kIsHistorical = 5, kIsTransient = 6, kIsNull = 7,
                        kProperties = 9, kIntValue = 10, kLongValue = 11, kFloatValue = 12, kDoubleValue = 13,
                        kBooleanValue = 14, kStringValue = 15;
}
namespace property_field {
constexpr std::uint32_t kType = 1, kIsNull = 2, kIntValue = 3, kLongValue = 4, kFloatValue = 5, kDoubleValue = 6,
                        kBooleanValue = 7, kStringValue = 8;
}
namespace property_set_field {
constexpr std::uint32_t kKey = 1, kValue = 2;
}

struct ValueFields {
    std::uint32_t int_value, long_value, float_value, double_value, boolean_value, string_value;
};
constexpr ValueFields kMetricValueFields{metric_field::kIntValue,     metric_field::kLongValue,
                                         metric_field::kFloatValue,   metric_field::kDoubleValue,
                                         metric_field::kBooleanValue, metric_field::kStringValue};
constexpr ValueFields kPropertyValueFields{property_field::kIntValue,     property_field::kLongValue,
                                           property_field::kFloatValue,   property_field::kDoubleValue,
                                           property_field::kBooleanValue, property_field::kStringValue};

// Writes the value into the field its type is carried in; a value of the wrong form for its type
// is written as null, never as another type's bytes.
bool WriteValue(ProtobufWriter& out, SparkplugType type, const SparkplugValue& value, const ValueFields& fields) {
    switch (type) {
    case SparkplugType::Int32:
        if (const auto* v = std::get_if<std::int64_t>(&value)) {
            // Signed 32-bit values travel as their two's complement in an unsigned field.
            out.Varint(fields.int_value, static_cast<std::uint32_t>(static_cast<std::int32_t>(*v)));
            return true;
        }
        return false;
    case SparkplugType::Int64:
    case SparkplugType::DateTime:
        if (const auto* v = std::get_if<std::int64_t>(&value)) {
            out.Varint(fields.long_value, static_cast<std::uint64_t>(*v));
            return true;
        }
        return false;
    case SparkplugType::Float:
        if (const auto* v = std::get_if<float>(&value)) {
            out.Float(fields.float_value, *v);
            return true;
        }
        return false;
    case SparkplugType::Double:
        if (const auto* v = std::get_if<double>(&value)) {
            out.Double(fields.double_value, *v);
            return true;
        }
        return false;
    case SparkplugType::Boolean:
        if (const auto* v = std::get_if<bool>(&value)) {
            out.Bool(fields.boolean_value, *v);
            return true;
        }
        return false;
    case SparkplugType::String:
        if (const auto* v = std::get_if<std::string>(&value)) {
            out.Bytes(fields.string_value, *v);
            return true;
        }
        return false;
    }
    return false;
}

std::string EncodeProperties(const std::vector<SparkplugProperty>& properties) {
    ProtobufWriter set;
    for (const auto& property : properties) set.Bytes(property_set_field::kKey, property.key);
    for (const auto& property : properties) {
        ProtobufWriter value;
        value.Varint(property_field::kType, static_cast<std::uint32_t>(property.type));
        if (!WriteValue(value, property.type, property.value, kPropertyValueFields)) {
            value.Bool(property_field::kIsNull, true);
        }
        set.Bytes(property_set_field::kValue, value.bytes());
    }
    return set.Take();
}

// Skips one field of the given wire type; false on bytes that end inside it or an unknown type.
bool SkipField(std::string_view bytes, std::size_t& offset, std::uint32_t wire_type) {
    std::uint64_t value = 0;
    switch (wire_type) {
    case 0: return ReadVarint(bytes, offset, value);
    case 1:
        if (bytes.size() - offset < 8) return false;
        offset += 8;
        return true;
    case 2:
        if (!ReadVarint(bytes, offset, value) || value > bytes.size() - offset) return false;
        offset += value;
        return true;
    case 5:
        if (bytes.size() - offset < 4) return false;
        offset += 4;
        return true;
    default: return false;
    }
}

// Calls `field(number, wire_type, offset)` for each field; the callee reads or skips it.
template <typename OnField>
bool ForEachField(std::string_view bytes, OnField&& field) {
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        std::uint64_t key = 0;
        if (!ReadVarint(bytes, offset, key)) return false;
        if (!field(static_cast<std::uint32_t>(key >> 3), static_cast<std::uint32_t>(key & 7), offset)) return false;
    }
    return true;
}

bool ReadLengthDelimited(std::string_view bytes, std::size_t& offset, std::string_view& out) {
    std::uint64_t length = 0;
    if (!ReadVarint(bytes, offset, length) || length > bytes.size() - offset) return false;
    out = bytes.substr(offset, length);
    offset += length;
    return true;
}

std::optional<CommandMetric> DecodeCommandMetric(std::string_view bytes) {
    CommandMetric metric;
    const bool read = ForEachField(bytes, [&](std::uint32_t number, std::uint32_t wire, std::size_t& offset) {
        std::uint64_t value = 0;
        std::string_view text;
        if (number == metric_field::kName && wire == 2) {
            if (!ReadLengthDelimited(bytes, offset, text)) return false;
            metric.name = std::string(text);
            return true;
        }
        if (number == metric_field::kDatatype && wire == 0) {
            if (!ReadVarint(bytes, offset, value)) return false;
            metric.type = static_cast<std::uint32_t>(value);
            return true;
        }
        if (number == metric_field::kBooleanValue && wire == 0) {
            if (!ReadVarint(bytes, offset, value)) return false;
            metric.boolean = value != 0;
            return true;
        }
        return SkipField(bytes, offset, wire);
    });
    if (!read) return std::nullopt;
    return metric;
}

}  // namespace

std::string EncodeMetric(const SparkplugMetric& metric) {
    ProtobufWriter out;
    out.Bytes(metric_field::kName, metric.name);
    out.Varint(metric_field::kTimestamp, metric.timestamp_ms);
    out.Varint(metric_field::kDatatype, static_cast<std::uint32_t>(metric.type));
    if (metric.transient) out.Bool(metric_field::kIsTransient, true);
    if (!metric.properties.empty()) out.Bytes(metric_field::kProperties, EncodeProperties(metric.properties));
    if (!WriteValue(out, metric.type, metric.value, kMetricValueFields)) out.Bool(metric_field::kIsNull, true);
    return out.Take();
}

void AppendKeptMetric(std::string& kept, const SparkplugMetric& metric) {
    const std::string bytes = EncodeMetric(metric);
    AppendVarint(kept, bytes.size());
    kept += bytes;
}

std::optional<std::string> EncodePayload(std::uint64_t timestamp_ms, std::optional<std::uint64_t> seq,
                                         std::string_view kept, bool historical) {
    ProtobufWriter out;
    out.Varint(payload_field::kTimestamp, timestamp_ms);
    // The historical flag goes after the metric's own fields: a later value of a field wins.
    const std::string_view historical_flag = historical ? std::string_view("\x28\x01", 2) : std::string_view();
    std::size_t offset = 0;
    while (offset < kept.size()) {
        std::string_view metric;
        if (!ReadLengthDelimited(kept, offset, metric)) return std::nullopt;
        std::string bytes(metric);
        bytes += historical_flag;
        out.Bytes(payload_field::kMetric, bytes);
    }
    if (seq) out.Varint(payload_field::kSeq, *seq);
    return out.Take();
}

std::optional<std::vector<CommandMetric>> DecodeCommandMetrics(std::string_view payload) {
    std::vector<CommandMetric> metrics;
    const bool read = ForEachField(payload, [&](std::uint32_t number, std::uint32_t wire, std::size_t& offset) {
        if (number != payload_field::kMetric || wire != 2) return SkipField(payload, offset, wire);
        std::string_view bytes;
        if (!ReadLengthDelimited(payload, offset, bytes)) return false;
        auto metric = DecodeCommandMetric(bytes);
        if (!metric) return false;
        metrics.push_back(std::move(*metric));
        return true;
    });
    if (!read) return std::nullopt;
    return metrics;
}

}  // namespace hmi::plant_link
