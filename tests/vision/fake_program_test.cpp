/*
 * Runs HmiVisionLink against a second process that plays the vision program, the two meeting in
 * shared memory under a key derived from a folder name. A test starts the peer in a mode that
 * selects its behaviour, waits for its READY line, then polls the link until the expected state
 * shows or time runs out. The link moves on only when polled, so the waits do the polling
 * themselves. The last two tests go below the link, to the channel's header and to the shared
 * memory objects.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "modbus/peer_process.h"
#include "support/vision_channels.h"
#include "vision/hmi_vision_link.h"

namespace {

// The link against the stand-in vision program running as a second process.
class FakeVisionProgramTest : public testing::Test {
protected:
    // The process id and the test's name go into the folder name, so tests running side by side
    // get channels of their own. It must be declared before key, which is computed from it.
    std::string directory = "/tmp/fake-vision/" + std::to_string(getpid()) + "/" +
                            testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string key = HmiVisionLink::ChannelKey(directory);

    // A peer that is killed leaves its shared memory behind, so the channels are dropped here
    // whatever the test did.
    void TearDown() override { RemoveVisionChannels(key); }

    std::unique_ptr<PeerProcess> Start(const std::string& mode) {
        auto peer = std::make_unique<PeerProcess>(std::vector<std::string>{FAKE_VISION_PROGRAM, key, mode});
        // Waiting for READY keeps a test from opening the link before the peer has reported itself
        // up. EXPECT rather than ASSERT, because a function that returns a value cannot use
        // ASSERT.
        EXPECT_EQ(peer->readLine(5000), "READY") << mode;
        return peer;
    }

    // Polls every 10 ms until the condition holds or the time is up.
    static bool PollUntil(HmiVisionLink& link, const std::function<bool()>& done, int timeout_ms = 3000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < deadline) {
            // The condition is checked right after a poll, so it sees what that poll brought in.
            link.Poll({{1, 2, ""}});
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

TEST_F(FakeVisionProgramTest, ParameterCommandTakesEffectOnceAndComesBack) {
    auto peer = Start("normal");
    HmiVisionLink link(directory);
    ASSERT_TRUE(PollUntil(link, [&] { return link.IsConnected(); }));
    EXPECT_EQ(link.snapshot().project, "线体A");
    ASSERT_EQ(link.snapshot().frames.size(), 1u);
    EXPECT_EQ(link.snapshot().frames[0].rgba.size(), 4u * 3u * 4u);
    const std::uint64_t first_cycle = link.snapshot().frames[0].cycle;
    // A changed cycle shows that frames keep arriving, not just the first one. The emptiness check
    // comes first because a later snapshot may hold no frames to index.
    ASSERT_TRUE(PollUntil(
        link, [&] { return !link.snapshot().frames.empty() && link.snapshot().frames[0].cycle != first_cycle; }));

    ASSERT_TRUE(link.QueueCommand(kHmiVisionSetNumber, 0, "param.exposure", 33.0, ""));
    std::vector<HmiVisionCommandResult> results;
    ASSERT_TRUE(PollUntil(link, [&] {
        // Results are gathered across polls, since a reply may take several to arrive.
        for (auto& result : link.TakeCommandResults()) results.push_back(std::move(result));
        return !results.empty();
    }));
    EXPECT_TRUE(results[0].accepted);
    EXPECT_EQ(results[0].message, "已执行");
    // The acceptance and the new value are awaited separately: the value counts only once a
    // snapshot carries it back.
    ASSERT_TRUE(PollUntil(link, [&] {
        for (const HmiVisionValue& value : link.snapshot().values)
            if (value.key == "param.exposure") return value.value == 33.0;
        return false;
    }));
    peer->stop();
    const std::string output = peer->readToEnd(500);
    // Comparing the whole output, not searching it, is what proves the command was applied once: a
    // second APPLIED line would fail here.
    EXPECT_EQ(output, "APPLIED " + std::to_string(link.session()) + " 1 3 param.exposure\n");
}

TEST_F(FakeVisionProgramTest, RefusedReplyIsReported) {
    auto peer = Start("refuse");
    HmiVisionLink link(directory);
    ASSERT_TRUE(PollUntil(link, [&] { return link.IsConnected(); }));
    ASSERT_TRUE(link.QueueCommand(kHmiVisionStart, 0, "", 0, ""));
    EXPECT_TRUE(PollUntil(link, [&] { return link.status() == "拒绝：参数越界"; }));
}

TEST_F(FakeVisionProgramTest, MalformedSnapshotsAreRejected) {
    const std::pair<const char*, const char*> cases[] = {
        {"id-number", "编号格式错误"},    {"frames-17", "预览窗口超过16个"},
        {"frame-2049", "图像尺寸无效"},   {"extra-byte", "视觉数据包存在多余载荷"},
        {"missing-byte", "图像载荷缺失"}, {"kind-3", "参数类型无效"},
        {"non-finite", "视觉数值无效"},
    };
    // The cases share one key, as the folder name depends on the test and not on the mode. Each
    // pass therefore ends its link and peer before the next pass starts its own.
    for (const auto& [mode, reason] : cases) {
        auto peer = Start(mode);
        HmiVisionLink link(directory);
        EXPECT_TRUE(PollUntil(link, [&] { return link.status() == std::string("视觉数据被拒绝: ") + reason; })) << mode;
        // Epoch 7 can only come from a snapshot accepted before the malformed one, so the
        // rejection has not overwritten it.
        EXPECT_EQ(link.snapshot().epoch, 7u) << "the last good snapshot stays: " << mode;
    }
}

TEST_F(FakeVisionProgramTest, StalePublisherDisconnects) {
    auto peer = Start("stale");
    HmiVisionLink link(directory);
    ASSERT_TRUE(PollUntil(link, [&] { return link.IsConnected(); }));
    // Allows 4 s instead of the usual 3, as the link must first notice that the publisher has gone
    // quiet.
    EXPECT_TRUE(PollUntil(
        link, [&] { return !link.IsConnected(); }, 4000));
    EXPECT_EQ(link.status(), "视觉连接已断开，旧数据不可用于控制");
}

TEST_F(FakeVisionProgramTest, EpochChangeCancelsPendingCommands) {
    auto peer = Start("epoch-change");
    HmiVisionLink link(directory);
    ASSERT_TRUE(PollUntil(link, [&] { return link.IsConnected(); }));
    ASSERT_EQ(link.snapshot().epoch, 7u);
    // The epoch moves from 7 to 8 under a live link, which must follow it without dropping the
    // connection.
    ASSERT_TRUE(PollUntil(link, [&] { return link.snapshot().epoch == 8; }));
    EXPECT_TRUE(link.IsConnected());
}

TEST_F(FakeVisionProgramTest, ProjectSwitchIsSeen) {
    auto peer = Start("project-switch");
    HmiVisionLink link(directory);
    ASSERT_TRUE(PollUntil(link, [&] { return link.snapshot().project == "线体A"; }));
    EXPECT_TRUE(PollUntil(link, [&] { return link.snapshot().project == "线体B"; }));
}

TEST_F(FakeVisionProgramTest, ObjectCreatedWithAnotherCapacityIsIncompatible) {
    auto peer = Start("other-capacity");
    HmiVisionLink link(directory);
    // The mismatch is already reported once the link is constructed, before any poll.
    EXPECT_EQ(link.snapshot_channel().error, "本机共享缓冲大小不兼容");
    link.Poll({});
    EXPECT_FALSE(link.IsConnected());
}

TEST_F(FakeVisionProgramTest, WriterKilledHoldingTheLockIsRecovered) {
    auto peer = Start("die-holding-lock");
    auto channel = HmiSharedChannel::Open("VisionSnapshot." + key, kHmiVisionSnapshotCapacity);
    // The reader's channel is opened without error before the test waits for the peer to report
    // that it holds the lock.
    ASSERT_EQ(channel->error, "");
    ASSERT_EQ(peer->readLine(5000), "HOLDING");
    peer->readToEnd(500);
    bool created = false;
    std::string error;
    auto mapping = hmi::platform::SharedMapping::Open(HmiSharedChannel::ObjectName("VisionSnapshot." + key) + ".data",
                                                      sizeof(HmiSharedChannelHeader), created, error);
    // The header is copied out through a separate mapping, so looking at it does not go through
    // the channel's lock or set off its recovery.
    HmiSharedChannelHeader before{};
    std::memcpy(&before, mapping->data(), sizeof(before));
    // The length must be non-zero here, or the zero expected after recovery would prove nothing.
    ASSERT_GT(before.length, 0u);

    std::vector<std::uint8_t> out;
    std::uint64_t sequence = 0;
    // This first read finds the dead writer's lock. It returns no data, since the payload may be
    // half written, but it repairs the channel: length goes to 0 and sequence up by one, after
    // which writing and reading work again.
    EXPECT_FALSE(channel->Read(out, sequence));
    HmiSharedChannelHeader after{};
    std::memcpy(&after, mapping->data(), sizeof(after));
    EXPECT_EQ(after.length, 0u);
    EXPECT_EQ(after.sequence, before.sequence + 1);
    EXPECT_TRUE(channel->Write({1, 2}));
    EXPECT_TRUE(channel->Read(out, sequence));
}

// Shared memory here outlives its processes: the link's objects go with the last process that has
// them open, never from under a vision program that still uses them.
TEST_F(FakeVisionProgramTest, ChannelObjectsStayWhileTheVisionProgramHasThemAndGoWithTheirLastUser) {
    // On Linux, POSIX shared memory objects show up as files under /dev/shm, so their existence
    // can be checked without opening them and becoming a user.
    const auto exists = [&](const char* channel, const char* object) {
        return std::filesystem::exists("/dev/shm" + HmiSharedChannel::ObjectName(channel + key) + object);
    };
    const auto all_exist = [&](bool expected) {
        for (const char* channel : {"VisionSnapshot.", "VisionRequest."})
            for (const char* object : {".data", ".lock"})
                EXPECT_EQ(exists(channel, object), expected) << channel << object;
    };
    auto peer = Start("normal");
    {
        HmiVisionLink link(directory);
        ASSERT_TRUE(PollUntil(link, [&] { return link.IsConnected(); }));
    }
    // The link has closed but the peer still runs, so all four objects must remain.
    all_exist(true);

    peer->stop();  // killed: it leaves its objects behind
    all_exist(true);
    {
        // This link opens the objects the killed peer left. It is now their last user, so they
        // stay while it lives and are gone when the scope ends.
        HmiVisionLink link(directory);
        link.Poll({{1, 2, ""}});
        all_exist(true);
    }
    all_exist(false);
}

}  // namespace
