/*
 * Round-trips Sparkplug payloads through an independent decoder and encoder. Metrics are appended
 * to a byte string with AppendKeptMetric, wrapped by EncodePayload, sent as hex to the node peer,
 * and the JSON it prints is compared with what was meant. Commands travel the other way: the peer
 * encodes JSON and DecodeCommandMetrics reads the bytes. The remaining checks give both functions
 * cut or malformed bytes, which must yield an empty result instead of a partial one.
 */
#include "plant_link/sparkplug_payload.h"

#include <gtest/gtest.h>

#include <limits>

#include "plant_link/sparkplug_peer.h"

namespace hmi::plant_link {
namespace {

using nlohmann::json;

// expected_value is the JSON form the peer prints, not the C++ value: 64-bit numbers and DateTime
// arrive as decimal strings, 32-bit ones as numbers, and a metric without a usable value as null.
struct TypedCase {
    SparkplugMetric metric;
    const char* type_name;
    json expected_value;
};

// The fixed timestamp is what the decode test expects back as the string "1765000000123", so both
// must change together.
SparkplugMetric Metric(std::string name, SparkplugType type, SparkplugValue value) {
    SparkplugMetric metric;
    metric.name = std::move(name);
    metric.timestamp_ms = 1765000000123;
    metric.type = type;
    metric.value = std::move(value);
    return metric;
}

// Every type a station publishes, at its ends, as a plant host's own decoder reads it.
TEST(SparkplugPayload, EveryTypeDecodesInTheFieldsLibraryAsItWasMeant) {
    // The fractions -12.5 and 3.25 are exact in binary, so they can be compared for equality even
    // after passing through a Float.
    const std::vector<TypedCase> cases = {
        {Metric("PLC1/温度", SparkplugType::Double, -12.5), "Double", -12.5},
        {Metric("PLC1/speed", SparkplugType::Float, 3.25f), "Float", 3.25},
        {Metric("PLC1/count", SparkplugType::Int32, std::int64_t{-2147483648LL}), "Int32", -2147483648LL},
        {Metric("PLC1/max32", SparkplugType::Int32, std::int64_t{2147483647}), "Int32", 2147483647},
        // This library hands a 64-bit field over as it is on the wire: -5 in two's complement.
        {Metric("PLC1/total", SparkplugType::Int64, std::int64_t{-5}), "Int64", "18446744073709551611"},
        {Metric("PLC1/big", SparkplugType::Int64, std::numeric_limits<std::int64_t>::max()), "Int64",
         "9223372036854775807"},
        {Metric("PLC1/run", SparkplugType::Boolean, true), "Boolean", true},
        {Metric("PLC1/stop", SparkplugType::Boolean, false), "Boolean", false},
        {Metric("PLC1/recipe", SparkplugType::String, std::string("配方A \"x\"")), "String", "配方A \"x\""},
        {Metric("PLC1/empty", SparkplugType::String, std::string()), "String", ""},
        {Metric("PLC1/at", SparkplugType::DateTime, std::int64_t{1765000000999}), "DateTime", "1765000000999"},
        {Metric("PLC1/lost", SparkplugType::Double, std::monostate{}), "Double", nullptr},
        // A value of another form than its type is null, never another type's bytes.
        {Metric("PLC1/mismatch", SparkplugType::Boolean, 1.0), "Boolean", nullptr},
    };
    std::vector<std::string> hex;
    for (const bool historical : {false, true}) {
        for (const auto& c : cases) {
            // A fresh buffer per case keeps each payload to one metric, which the size check below
            // relies on.
            std::string kept;
            AppendKeptMetric(kept, c.metric);
            hex.push_back(ToHex(*EncodePayload(1765000001000, 7, kept, historical)));
        }
    }
    const auto decoded = RunSparkplugPeer("decode", hex);
    // Stops here when the peer gave no output; otherwise the loop would run zero times and the
    // test would pass having checked nothing.
    ASSERT_EQ(decoded.size(), cases.size() * 2);
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const auto& c = cases[i % cases.size()];
        const bool historical = i >= cases.size();
        SCOPED_TRACE(c.metric.name + (historical ? " historical" : ""));
        const json payload = json::parse(decoded[i]);
        EXPECT_EQ(payload["seq"], "7");
        EXPECT_EQ(payload["timestamp"], "1765000001000");
        ASSERT_EQ(payload["metrics"].size(), 1u);
        const json& metric = payload["metrics"][0];
        EXPECT_EQ(metric["name"], c.metric.name);
        EXPECT_EQ(metric["type"], c.type_name);
        EXPECT_EQ(metric["value"], c.expected_value);
        EXPECT_EQ(metric["timestamp"], "1765000000123");
        // The default of false lets a live metric leave the flag out altogether.
        EXPECT_EQ(metric.value("isHistorical", false), historical);
    }
}

TEST(SparkplugPayload, PropertiesAndTransientEventsDecodeWithTheirMetric) {
    SparkplugMetric event = Metric("Alarms/Event", SparkplugType::String, std::string("温度过高"));
    event.transient = true;
    // One property has no value, to show that null is carried inside properties as well as in a
    // metric's own value.
    event.properties = {{"rule", SparkplugType::Int64, std::int64_t{42}},
                        {"level", SparkplugType::Int32, std::int64_t{3}},
                        {"event", SparkplugType::String, std::string("raised")},
                        {"cleared", SparkplugType::DateTime, std::monostate{}}};
    std::string kept;
    AppendKeptMetric(kept, event);
    // A plain metric right behind one with properties shows that the first ends where it should
    // and the second is still found.
    AppendKeptMetric(kept, Metric("PLC1/x", SparkplugType::Int32, std::int64_t{1}));
    // Without a sequence number the field must be absent, not zero, hence the check with contains
    // below.
    const auto decoded = RunSparkplugPeer("decode", {ToHex(*EncodePayload(1, std::nullopt, kept, false))});
    ASSERT_EQ(decoded.size(), 1u);
    const json payload = json::parse(decoded[0]);
    EXPECT_FALSE(payload.contains("seq"));
    ASSERT_EQ(payload["metrics"].size(), 2u);
    const json& metric = payload["metrics"][0];
    EXPECT_EQ(metric["isTransient"], true);
    // Int64 comes back as the string "42", while Int32 below is the number 3.
    EXPECT_EQ(metric["properties"]["rule"]["value"], "42");
    EXPECT_EQ(metric["properties"]["level"]["value"], 3);
    EXPECT_EQ(metric["properties"]["event"]["value"], "raised");
    EXPECT_EQ(metric["properties"]["cleared"]["value"], nullptr);
    EXPECT_EQ(payload["metrics"][1]["name"], "PLC1/x");
}

TEST(SparkplugPayload, KeptBytesThatDoNotHoldWholeMetricsMakeNoPayload) {
    std::string kept;
    AppendKeptMetric(kept, Metric("PLC1/x", SparkplugType::Double, 1.0));
    // Tries each proper prefix of one kept metric. The cut starts at 1 because zero bytes are
    // valid, as the last check shows, and stops short of the full size, which would be a whole
    // metric.
    for (std::size_t cut = 1; cut < kept.size(); ++cut) {
        EXPECT_FALSE(EncodePayload(1, 1, std::string_view(kept).substr(0, cut), true)) << cut;
    }
    // Nothing kept still makes a payload, one with no metrics.
    EXPECT_TRUE(EncodePayload(1, 1, "", false));
}

// Commands as a host's library encodes them; anything else is no payload at all.
TEST(SparkplugPayload, CommandsReadFromTheFieldsEncoderAndGarbageIsRefused) {
    // Two input lines, not three: the last two literals have no comma between them and join into
    // one JSON text, giving a single payload with two metrics.
    const auto hex = RunSparkplugPeer(
        "encode", {R"({"timestamp":5,"metrics":[{"name":"Node Control/Rebirth","type":"Boolean","value":true}]})",
                   R"({"timestamp":5,"metrics":[{"name":"PLC1/setpoint","type":"Double","value":55.5},)"
                   R"({"name":"PLC1/run","type":"Boolean","value":false}]})"});
    ASSERT_EQ(hex.size(), 2u);
    const auto rebirth = DecodeCommandMetrics(FromHex(hex[0]));
    // Must hold before the result is dereferenced; a refused payload has no metrics to look at.
    ASSERT_TRUE(rebirth);
    ASSERT_EQ(rebirth->size(), 1u);
    EXPECT_EQ((*rebirth)[0].name, "Node Control/Rebirth");
    EXPECT_EQ((*rebirth)[0].boolean, true);
    const auto writes = DecodeCommandMetrics(FromHex(hex[1]));
    ASSERT_TRUE(writes);
    ASSERT_EQ(writes->size(), 2u);
    EXPECT_EQ((*writes)[0].name, "PLC1/setpoint");
    EXPECT_FALSE((*writes)[0].boolean);
    EXPECT_EQ((*writes)[1].boolean, false);
    for (const std::string& garbage : {std::string("\x12\x05\x0a", 3), std::string("\xff\xff\xff", 3),
                                       std::string("\x12\x02\x0a\x09", 4), std::string("\x0f", 1)}) {
        // The bytes are not printable, so a failure names the sample in hex.
        EXPECT_FALSE(DecodeCommandMetrics(garbage)) << ToHex(garbage);
    }
}

}  // namespace
}  // namespace hmi::plant_link
