/*
 * Tests the link's protocol without a vision program: the fixture holds the program's ends of the
 * snapshot and request channels and plays its part. Publish writes a snapshot packet and polls the
 * link at once, so its effects are visible on return; LastRequest fetches what the link sent. Time
 * passes only when a test adds to now, which makes the limits exact to the millisecond. Most tests
 * connect first, then queue commands and check how a reply, a timeout, a lost connection or a new
 * epoch ends them.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "support/vision_channels.h"
#include "vision/hmi_vision_link.h"

namespace {

using nlohmann::ordered_json;

// A link on a directory of this test alone, with a clock the test moves, and the vision
// program's ends of both channels.
class VisionLinkTest : public testing::Test {
protected:
    std::string directory = "/tmp/Vision-Link-Test/" + std::to_string(getpid()) + "/" +
                            testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string key = HmiVisionLink::ChannelKey(directory);
    // In milliseconds. Declared before link, whose clock reads it through this.
    std::uint64_t now = 500000;
    HmiVisionLink link{directory, [this] { return now; }};
    std::unique_ptr<HmiSharedChannel> snapshots =
        HmiSharedChannel::Open("VisionSnapshot." + key, kHmiVisionSnapshotCapacity);
    std::unique_ptr<HmiSharedChannel> requests =
        HmiSharedChannel::Open("VisionRequest." + key, kHmiVisionRequestCapacity);
    // Remembers the request last read, so that LastRequest hands out each request once.
    std::uint64_t request_sequence = 0;

    void TearDown() override { RemoveVisionChannels(key); }

    // A valid snapshot that tests alter to break one rule at a time. Epoch, stamp and session are
    // strings, and a plain number as epoch is rejected. The session is the link's own, without
    // which replies would be ignored, and the stamp is the current time, so the snapshot starts
    // out alive.
    ordered_json Directory(std::uint64_t epoch = 7) {
        return {
            {"protocol", 1},
            {"kind", "snapshot"},
            {"epoch", std::to_string(epoch)},
            {"stamp", std::to_string(now)},
            {"project", "线体A"},
            {"sources", ordered_json::array({{{"flow", 1}, {"node", 0}, {"name", "流程1"}}})},
            {"client_session", std::to_string(link.session())},
            {"values", ordered_json::array({{{"key", "p"}, {"value", 1.0}, {"valid", 1}, {"writable", 1}}})},
            {"frames", ordered_json::array({{{"flow", 1}, {"node", 2}, {"width", 1}, {"height", 1}, {"cycle", "9"}}})},
            {"replies", ordered_json::array()}};
    }

    void Publish(const ordered_json& directory) {
        const std::string json = directory.dump();
        // The packet is a 4-byte JSON length, the JSON, then the pixels of the frames. Four bytes
        // per frame fit only because the frames used here are 1 by 1; a larger one would need
        // width * height * 4.
        std::vector<std::uint8_t> packet(4 + json.size() + (directory["frames"].size() * 4), 0);
        const auto length = static_cast<std::uint32_t>(json.size());
        std::memcpy(packet.data(), &length, 4);
        std::memcpy(packet.data() + 4, json.data(), json.size());
        ASSERT_TRUE(snapshots->Write(packet));
        link.Poll({});
    }

    void Connect() {
        Publish(Directory());
        ASSERT_TRUE(link.IsConnected());
    }

    ordered_json LastRequest() {
        std::vector<std::uint8_t> packet;
        // With no new request this gives a null JSON value, which tests use to show that nothing
        // was sent.
        if (!requests->Read(packet, request_sequence)) return {};
        return ordered_json::parse(packet.begin() + 4, packet.end());
    }

    ordered_json Reply(std::uint64_t id, bool accepted, const std::string& message) {
        ordered_json directory = Directory();
        // Tests append further entries to the returned snapshot when one packet has to answer
        // several commands.
        directory["replies"].push_back(
            {{"id", std::to_string(id)}, {"accepted", accepted ? 1 : 0}, {"message", message}});
        return directory;
    }
};

TEST(VisionChannelKey, FoldsAsciiCaseOnlyAndCountsUtf16Units) {
    EXPECT_EQ(HmiVisionLink::ChannelKey(""), "14695981039346656037");
    EXPECT_EQ(HmiVisionLink::ChannelKey("C:/Vision"), HmiVisionLink::ChannelKey("c:/vision"));
    // A trailing slash changes the key, so both sides must spell the directory alike.
    EXPECT_NE(HmiVisionLink::ChannelKey("/视觉"), HmiVisionLink::ChannelKey("/视觉/"));
    // "a": one unit 0x61.
    EXPECT_EQ(HmiVisionLink::ChannelKey("a"), std::to_string((0xcbf29ce484222325ull ^ 0x61) * 0x100000001b3ull));
    // U+1F600 is two UTF-16 units.
    std::uint64_t pair = 0xcbf29ce484222325ull;
    // Each unit is xored into the hash, which is then multiplied, wrapping at 64 bits. Hashing the
    // four UTF-8 bytes instead would give another key.
    for (std::uint64_t unit : {0xD83Dull, 0xDE00ull}) pair = (pair ^ unit) * 0x100000001b3ull;
    EXPECT_EQ(HmiVisionLink::ChannelKey("\xF0\x9F\x98\x80"), std::to_string(pair));
}

TEST_F(VisionLinkTest, AliveRuleUsesTheSharedClock) {
    EXPECT_EQ(link.status(), "等待视觉程序连接");
    link.Poll({});
    EXPECT_EQ(link.status(), "视觉连接已断开，旧数据不可用于控制");
    Connect();
    // The limit is exclusive: a snapshot aged 1999 ms is alive, at 2000 ms it is not.
    now += 1999;
    EXPECT_TRUE(link.IsConnected());
    now += 1;
    EXPECT_FALSE(link.IsConnected());
    ordered_json ahead = Directory();
    // A stamp even 1 ms ahead of the clock does not count as alive.
    ahead["stamp"] = std::to_string(now + 1);
    Publish(ahead);
    EXPECT_FALSE(link.IsConnected());
    // The stamp is current here, so it is the epoch of 0 that keeps the link down.
    Publish(Directory(0));
    EXPECT_FALSE(link.IsConnected());
}

TEST_F(VisionLinkTest, DisconnectionInvalidatesValuesAndDropsPreviews) {
    Connect();
    ASSERT_EQ(link.snapshot().frames.size(), 1u);
    ASSERT_TRUE(link.snapshot().values[0].valid);
    ASSERT_TRUE(link.QueueCommand(kHmiVisionSetNumber, 0, "p", 2.0, ""));
    // Reaches the age limit. The next poll drops the frames, keeps the values but marks them
    // invalid, and ends the waiting command with a result, so that its sender is not left waiting.
    now += 2000;
    link.Poll({});
    EXPECT_TRUE(link.snapshot().frames.empty());
    EXPECT_FALSE(link.snapshot().values[0].valid);
    EXPECT_TRUE(link.pending().empty());
    const auto results = link.TakeCommandResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].message, "视觉连接已断开，旧数据不可用于控制");
    EXPECT_FALSE(link.QueueCommand(kHmiVisionStart, 0, "", 0, ""));
    EXPECT_EQ(link.status(), "视觉未连接，命令未发送");

    // Resumed snapshots reconnect without changing the status on their own.
    link.Poll({});
    Publish(Directory());
    EXPECT_TRUE(link.IsConnected());
    EXPECT_EQ(link.status(), "视觉连接已断开，旧数据不可用于控制");
}

TEST_F(VisionLinkTest, RejectedSnapshotKeepsTheCurrentOne) {
    Connect();
    ordered_json numbered = Directory();
    // A number where a string is required. The snapshot is refused as a whole, so the epoch stays
    // 7 and does not become 5.
    numbered["epoch"] = 5;
    Publish(numbered);
    EXPECT_EQ(link.status(), "视觉数据被拒绝: 编号格式错误");
    EXPECT_EQ(link.snapshot().epoch, 7u);
}

TEST_F(VisionLinkTest, QueueRefusesBadCommandsAndTheSixtyFifth) {
    Connect();
    EXPECT_FALSE(link.QueueCommand(kHmiVisionStart, -1, "", 0, ""));
    EXPECT_EQ(link.status(), "命令参数无效或队列已满");
    EXPECT_FALSE(link.QueueCommand(kHmiVisionSetText, 0, "t", 0, std::string(4097, 'x')));
    EXPECT_FALSE(link.QueueCommand(kHmiVisionSetNumber, 0, "p", std::nan(""), ""));
    // Fills the queue. The refused commands above took no place and no id: the 64 accepted ones
    // have ids 1 to 64, so the next id is 65.
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(link.QueueCommand(kHmiVisionRunOnce, 1, "", 0, ""));
    EXPECT_EQ(link.status(), "命令已排队，等待视觉程序确认");
    EXPECT_FALSE(link.QueueCommand(kHmiVisionRunOnce, 1, "", 0, ""));
    EXPECT_EQ(link.status(), "命令参数无效或队列已满");
    EXPECT_EQ(link.next_command_id(), 65u);
}

TEST_F(VisionLinkTest, RepliesEndTheirCommandsOnce) {
    Connect();
    ASSERT_TRUE(link.QueueCommand(kHmiVisionSetNumber, 0, "p", 3.0, ""));
    ASSERT_TRUE(link.QueueCommand(kHmiVisionSetText, 0, "t", 0, "A02"));
    // Id 99 belongs to no queued command, so it yields no result; the two real commands have ids 1
    // and 2.
    ordered_json replies = Reply(99, true, "别人的");
    replies["replies"].push_back({{"id", "1"}, {"accepted", 1}, {"message", "已执行"}});
    replies["replies"].push_back({{"id", "2"}, {"accepted", 0}, {"message", "参数越界"}});
    Publish(replies);
    // Replies are handled in order, so the status left standing is that of the last one.
    EXPECT_EQ(link.status(), "拒绝：参数越界");
    EXPECT_TRUE(link.pending().empty());
    const auto results = link.TakeCommandResults();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[0].accepted);
    EXPECT_EQ(results[0].message, "已执行");
    EXPECT_EQ(results[1].key, "t");
    EXPECT_EQ(results[1].message, "拒绝：参数越界");
    // Taking the results empties the list, so each is delivered once.
    EXPECT_TRUE(link.TakeCommandResults().empty());
}

TEST_F(VisionLinkTest, RepliesToAnotherSessionAreIgnored) {
    Connect();
    ASSERT_TRUE(link.QueueCommand(kHmiVisionStart, 0, "", 0, ""));
    ordered_json other = Reply(1, true, "已执行");
    // The id matches the queued command, but the session does not, so the command stays pending.
    other["client_session"] = std::to_string(link.session() + 1);
    Publish(other);
    EXPECT_EQ(link.pending().size(), 1u);
}

TEST_F(VisionLinkTest, UnansweredCommandExpiresAfterOneSecond) {
    Connect();
    ASSERT_TRUE(link.QueueCommand(kHmiVisionSetNumber, 0, "p", 3.0, ""));
    // A command still waits at an age of 1000 ms and ends at 1001. Fresh snapshots are published
    // meanwhile, so the expiry is not a disconnection.
    now += 1000;
    Publish(Directory());
    EXPECT_EQ(link.pending().size(), 1u);
    now += 1;
    Publish(Directory());
    EXPECT_TRUE(link.pending().empty());
    EXPECT_EQ(link.status(), "视觉命令未在期限内确认，不会自动重放");
    EXPECT_EQ(link.TakeCommandResults().size(), 1u);
}

TEST_F(VisionLinkTest, EpochChangeCancelsTheQueue) {
    Connect();
    ASSERT_TRUE(link.QueueCommand(kHmiVisionSetNumber, 0, "p", 3.0, ""));
    // The epoch moves from 7 to 8 while the command waits. Its sender still gets a result,
    // carrying the reason.
    Publish(Directory(8));
    EXPECT_TRUE(link.pending().empty());
    EXPECT_EQ(link.status(), "视觉工程已切换，旧命令已取消");
    EXPECT_EQ(link.TakeCommandResults().at(0).message, "视觉工程已切换，旧命令已取消");
}

TEST_F(VisionLinkTest, RequestsArePacedAndCarryPendingCommands) {
    std::vector<HmiVisionSubscription> views;
    // 20 views are asked for, but the request carries 16 of them.
    for (int i = 0; i < 20; ++i) views.push_back({1, i, ""});
    link.Poll(views);
    ordered_json request = LastRequest();
    ASSERT_TRUE(request.is_object()) << "a request goes out while disconnected";
    EXPECT_EQ(request["views"].size(), 16u);
    EXPECT_EQ(request["session"], std::to_string(link.session()));
    // Requests without commands are at least 50 ms apart: after 49 ms nothing is sent, one more
    // millisecond lets the next one out.
    now += 49;
    link.Poll(views);
    EXPECT_TRUE(LastRequest().is_null());
    now += 1;
    link.Poll({});
    EXPECT_TRUE(LastRequest()["views"].empty());

    Connect();
    // Discards any request sent while connecting, so that the one read below must come from the
    // poll after queueing.
    LastRequest();
    ASSERT_TRUE(link.QueueCommand(kHmiVisionStart, 2, "", 0, ""));
    // The clock has not moved since the last request, so a queued command goes out without waiting
    // for the 50 ms.
    link.Poll({});
    request = LastRequest();
    ASSERT_EQ(request["commands"].size(), 1u);
    EXPECT_EQ(request["commands"][0]["epoch"], "7");
    EXPECT_EQ(request["commands"][0]["flow"], 2);
    EXPECT_EQ(request["commands"][0]["created"], std::to_string(now));
}

}  // namespace
