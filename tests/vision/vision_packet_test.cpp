/*
 * Tests both directions of the exchange with the vision program. An incoming packet is a 4-byte
 * length, that many bytes of JSON directory, then raw preview pixels. Directory() gives a valid
 * directory, AddFrames() appends frame entries and totals their pixel bytes, and Packet() joins
 * the two, so a test can spoil one thing and keep the rest consistent. ParseVisionSnapshot reports
 * through its returned text, empty on success, while BuildVisionRequest throws.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "vision/hmi_vision_packet.h"

namespace {

using nlohmann::ordered_json;

// The client session is 2^64-1, the largest 64-bit id, which a double could not hold exactly; ids
// travel as text. The flags are 0 or 1 instead of JSON booleans.
ordered_json Directory() {
    return {{"protocol", 1},
            {"kind", "snapshot"},
            {"epoch", "7"},
            {"stamp", "1000"},
            {"project", "线体A"},
            {"sources", ordered_json::array({{{"flow", 1}, {"node", 2}, {"name", "定位"}}})},
            {"client_session", "18446744073709551615"},
            {"values",
             ordered_json::array({{{"key", "k"}, {"label", "l"}, {"value", 2.5}, {"valid", 1}, {"writable", 1}}})},
            {"frames", ordered_json::array()},
            {"replies", ordered_json::array({{{"id", "3"}, {"accepted", 0}, {"message", "否"}}})}};
}

std::vector<std::uint8_t> Packet(const std::string& json, std::size_t previews) {
    // All bytes start as 0x11 and the header and JSON overwrite the front, so the tail is the
    // preview pixels. The length counts the JSON alone: "{}" with 8 preview bytes gives a length
    // of 2 in a packet of 14 bytes.
    std::vector<std::uint8_t> packet(4 + json.size() + previews, 0x11);
    const auto length = static_cast<std::uint32_t>(json.size());
    std::memcpy(packet.data(), &length, 4);
    std::memcpy(packet.data() + 4, json.data(), json.size());
    return packet;
}

// previews is added to, not set, so the caller starts it at 0. At four bytes per pixel, 16 frames
// of 2 by 1 add 16 * 8 = 128.
void AddFrames(ordered_json& directory, int count, int width, int height, std::size_t& previews) {
    for (int i = 0; i < count; ++i) {
        directory["frames"].push_back({{"flow", 1}, {"node", i}, {"width", width}, {"height", height}, {"cycle", "1"}});
        previews += static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    }
}

TEST(VisionPacket, WellFormedSnapshotReadsWhole) {
    ordered_json directory = Directory();
    std::size_t previews = 0;
    AddFrames(directory, 16, 2, 1, previews);
    HmiVisionSnapshot snapshot;
    ASSERT_EQ(ParseVisionSnapshot(Packet(directory.dump(), previews), snapshot), "");
    EXPECT_EQ(snapshot.epoch, 7u);
    EXPECT_EQ(snapshot.client_session, 18446744073709551615ull);
    EXPECT_EQ(snapshot.project, "线体A");
    ASSERT_EQ(snapshot.sources.size(), 1u);
    EXPECT_EQ(snapshot.sources[0].name, "定位");
    ASSERT_EQ(snapshot.values.size(), 1u);
    // The directory carries no value_kind, so a missing one must read as 0.
    EXPECT_EQ(snapshot.values[0].value_kind, 0);
    EXPECT_TRUE(snapshot.values[0].writable);
    ASSERT_EQ(snapshot.frames.size(), 16u);
    EXPECT_EQ(snapshot.frames[15].rgba, std::vector<std::uint8_t>(8, 0x11));
    ASSERT_EQ(snapshot.replies.size(), 1u);
    EXPECT_FALSE(snapshot.replies[0].accepted);
}

TEST(VisionPacket, LargestFrameIsAccepted) {
    ordered_json directory = Directory();
    std::size_t previews = 0;
    AddFrames(directory, 1, 2048, 2048, previews);
    HmiVisionSnapshot snapshot;
    EXPECT_EQ(ParseVisionSnapshot(Packet(directory.dump(), previews), snapshot), "");
}

TEST(VisionPacket, FaultsAreRejectedWithTheirReason) {
    struct Case {
        // The change also gets the preview total, so a case can keep pixels and directory in step
        // or part them on purpose.
        std::function<void(ordered_json&, std::size_t&)> change;
        std::string reason;
    };
    // For 2^64, one too large for an id, the expected reason is the bare text of the out_of_range
    // exception from libstdc++'s std::stoull. The 17 frames bring their 68 pixel bytes, so the
    // count is the only fault.
    const Case cases[] = {
        {[](ordered_json& d, std::size_t&) { d["epoch"] = 5; }, "编号格式错误"},
        {[](ordered_json& d, std::size_t&) { d["stamp"] = "-1"; }, "编号格式错误"},
        {[](ordered_json& d, std::size_t&) { d.erase("client_session"); }, "编号格式错误"},
        {[](ordered_json& d, std::size_t&) { d["epoch"] = "18446744073709551616"; }, "stoull"},
        {[](ordered_json& d, std::size_t&) { d["protocol"] = 2; }, "视觉连接协议不兼容"},
        {[](ordered_json& d, std::size_t&) { d["kind"] = "request"; }, "视觉连接协议不兼容"},
        {[](ordered_json& d, std::size_t&) { d["project"] = std::string(4097, 'x'); }, "文本超限"},
        {[](ordered_json& d, std::size_t&) { d["sources"][0]["node"] = -1; }, "图像来源编号无效"},
        {[](ordered_json& d, std::size_t&) { d["sources"] = "none"; }, "图像来源数量无效"},
        {[](ordered_json& d, std::size_t&) { d["values"][0]["value_kind"] = 3; }, "参数类型无效"},
        {[](ordered_json& d, std::size_t&) { d["values"][0]["text"] = std::string(4097, 't'); }, "文本超限"},
        {[](ordered_json& d, std::size_t&) { d["values"] = ordered_json::object(); }, "视觉变量目录超限"},
        {[](ordered_json& d, std::size_t& p) { AddFrames(d, 17, 1, 1, p); }, "预览窗口超过16个"},
        {[](ordered_json& d, std::size_t& p) { AddFrames(d, 1, 2049, 1, p); }, "图像尺寸无效"},
        {[](ordered_json& d, std::size_t& p) { AddFrames(d, 1, 1, 0, p); }, "图像尺寸无效"},
        {[](ordered_json& d, std::size_t& p) {
             // Two frames of 3 by 3 need 72 bytes; the 73rd belongs to no frame.
             AddFrames(d, 2, 3, 3, p);
             p += 1;
         },
         "视觉数据包存在多余载荷"},
        {[](ordered_json& d, std::size_t& p) {
             AddFrames(d, 2, 3, 3, p);
             // With 71 bytes the first frame is whole and the second one byte short.
             p -= 1;
         },
         "图像载荷缺失"},
        {[](ordered_json& d, std::size_t&) { d["replies"][0]["id"] = 3; }, "编号格式错误"},
    };
    for (const Case& fault : cases) {
        ordered_json directory = Directory();
        std::size_t previews = 0;
        fault.change(directory, previews);
        HmiVisionSnapshot snapshot;
        EXPECT_EQ(ParseVisionSnapshot(Packet(directory.dump(), previews), snapshot), fault.reason) << directory.dump();
    }
}

TEST(VisionPacket, NonFiniteValueIsRejected) {
    std::string json = Directory().dump();
    // The number is swapped in the text because the JSON library would write an infinite double as
    // null. 1e999 follows the JSON grammar but exceeds the range of a double.
    json.replace(json.find("2.5"), 3, "1e999");
    HmiVisionSnapshot snapshot;
    EXPECT_EQ(ParseVisionSnapshot(Packet(json, 0), snapshot), "视觉数值无效");
}

TEST(VisionPacket, BrokenFramingIsRejected) {
    HmiVisionSnapshot snapshot;
    EXPECT_EQ(ParseVisionSnapshot({1, 0, 0}, snapshot), "本机数据包长度无效");
    // The packet is 6 bytes and announces 2 of JSON; after the cut only 1 of them is left.
    std::vector<std::uint8_t> short_directory = Packet("{}", 0);
    short_directory.pop_back();
    EXPECT_EQ(ParseVisionSnapshot(short_directory, snapshot), "本机数据包目录无效");
    EXPECT_NE(ParseVisionSnapshot(Packet("{\"protocol\":", 0), snapshot), "");
}

TEST(VisionPacket, RequestCarriesIdsAsTextInOrder) {
    HmiVisionRequest request{18446744073709551615ull, 42, {{1, 2, ""}}, {}};
    request.commands.push_back({5, 7, 40, 3, 0, "param.exposure", 1.5, ""});
    const std::vector<std::uint8_t> packet = BuildVisionRequest(request);
    std::uint32_t length = 0;
    std::memcpy(&length, packet.data(), 4);
    ASSERT_EQ(length + 4u, packet.size());
    const std::string text(packet.begin() + 4, packet.end());
    // rfind from position 0 can match only at the start, which makes this a prefix test. It pins
    // the key order and the quoting: ids, epoch and times are strings, while action, flow and
    // value are plain numbers.
    EXPECT_EQ(
        text.rfind(
            "{\"protocol\":1,\"kind\":\"request\",\"session\":\"18446744073709551615\",\"stamp\":\"42\","
            "\"views\":[{\"flow\":1,\"node\":2,\"name\":\"\"}],\"commands\":[{\"id\":\"5\",\"epoch\":\"7\","
            "\"created\":\"40\",\"action\":3,\"flow\":0,\"key\":\"param.exposure\",\"value\":1.5,\"text\":\"\"}]}",
            0),
        0u)
        << text;
}

TEST(VisionPacket, RequestBeyondTheChannelIsRefused) {
    // The key grows the request byte for byte; the largest that fits fills the channel exactly.
    HmiVisionRequest request;
    request.commands.assign(1, HmiVisionCommand{1, 1, 1, 3, 0, "", 0, ""});
    // The size with an empty key is the fixed cost, 4-byte length included, so the limit holds for
    // the whole packet. Each 'k' needs no JSON escape and adds exactly one byte.
    const std::size_t empty = BuildVisionRequest(request).size();
    request.commands[0].key.assign(kHmiVisionDirectoryLimit - empty, 'k');
    EXPECT_EQ(BuildVisionRequest(request).size(), kHmiVisionDirectoryLimit);

    request.commands[0].key += 'k';
    try {
        BuildVisionRequest(request);
        ADD_FAILURE() << "a request one byte beyond the channel was built";
    } catch (const std::runtime_error& refused) {
        // The link shows this text as its status.
        EXPECT_STREQ(refused.what(), "视觉数据目录超过2MB");
    }
}

}  // namespace
