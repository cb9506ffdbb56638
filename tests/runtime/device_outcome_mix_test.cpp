// Mixes of outcomes within one pass over a device's tags, run through a real lane and applied
// as the runtime tick applies them: the device's online state and the events it fires.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comm/engine/engine_test_support.h"
#include "comm/engine/fake_session.h"
#include "comm/io_engine.h"
#include "runtime/runtime_test_host.h"
#include "runtime/runtime_tick.h"

namespace {

enum class Outcome { kGood, kRefusedByTarget, kRefusedByGateway, kTargetSilent, kNoRoute, kNeverSent, kLinkDown };

hmi::IoReply ReplyFor(Outcome outcome, int tag_id) {
    switch (outcome) {
    case Outcome::kGood: return {static_cast<double>(tag_id), {}, {}};
    case Outcome::kRefusedByTarget: return hmi::Refused("非法数据地址");
    // A gateway's refusal looks like the target's: only the pass around it tells them apart.
    case Outcome::kRefusedByGateway: return hmi::Refused("网关拒绝：非法数据地址");
    case Outcome::kTargetSilent: return {0.0, "网关后的设备未应答", {}, hmi::IoFailure::kTargetSilent};
    case Outcome::kNoRoute: return {0.0, "网关找不到到设备的路径", {}, hmi::IoFailure::kNoRoute};
    case Outcome::kNeverSent: return hmi::NotSent("地址无效");
    case Outcome::kLinkDown: return hmi::LinkDown("连接被拒绝");
    }
    return {};
}

// After the mix has run for a while: online, offline, or as it was before the mix.
enum class Shown { kOnline, kOffline, kUnchanged };

struct Events {
    int online = 0;
    int offline = 0;
    int status_changes = 0;
};

class OutcomeMix {
public:
    explicit OutcomeMix(std::vector<Outcome> pass) : pass_(std::move(pass)) {
        wire_->read_answer = [this](const HmiTag& tag) {
            const std::vector<Outcome>& outcomes = all_good_.load() ? good_ : pass_;
            return ReplyFor(outcomes[static_cast<std::size_t>(tag.id - 1)], tag.id);
        };
        good_.assign(pass_.size(), Outcome::kGood);
        HmiDevice device = TestDevice(1);
        device.poll_ms = 40;
        device.status_text = "等待通信";
        fixture_.model.devices = {device};
        for (std::size_t i = 0; i < pass_.size(); ++i)
            fixture_.model.tags.push_back(TestTag(static_cast<int>(i + 1), 1));
        engine_.Configure(fixture_.model.devices, fixture_.model.tags);
    }

    // Runs `passes` more passes of the mix, or of good readings, applying each pass as the tick
    // does; returns the events fired and how often the device line changed.
    Events Run(bool all_good, int passes) {
        all_good_ = all_good;
        Events events;
        const auto first_tag_reads = [&] {
            const std::vector<std::string> ops = wire_->Ops();
            return std::count(ops.begin(), ops.end(), "R1");
        };
        const auto target = first_tag_reads() + passes;
        while (first_tag_reads() < target) {
            if (!wire_->WaitUntil([&] { return !wire_->ops.empty(); })) break;
            const hmi::IoResults batch = engine_.Drain();
            for (const hmi::DevicePass& pass : batch.passes) {
                HmiDevice& device = fixture_.model.devices[0];
                const bool was_online = device.online;
                events.status_changes +=
                    hmi::ApplyPassToDevice(fixture_.model, fixture_.state, fixture_.host, device, pass);
                events.online += !was_online && device.online;
                events.offline += was_online && !device.online;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return events;
    }

    const HmiDevice& device() const { return fixture_.model.devices[0]; }

private:
    std::vector<Outcome> pass_;
    std::vector<Outcome> good_;
    std::atomic<bool> all_good_{false};
    std::shared_ptr<FakeWire> wire_ = std::make_shared<FakeWire>();
    RuntimeFixture fixture_;
    hmi::IoEngine engine_{FakeFactory(wire_), nullptr};
};

// A device is online exactly when its target answers: a good reading or a refusal is an answer,
// but a refusal in a pass where the target is silent came from the gateway in front of it; a
// request that never left says nothing. Each mix runs from a start and after the device was
// online, and then settles: passes alike leave the device line as it is.
TEST(DeviceOutcomeMix, TheDeviceIsOnlineExactlyWhenItsTargetAnswers) {
    using enum Outcome;
    struct Row {
        const char* name;
        std::vector<Outcome> pass;
        Shown shown;
    };
    const Row rows[] = {
        {"all good", {kGood, kGood, kGood}, Shown::kOnline},
        {"good and refused by the target", {kGood, kRefusedByTarget, kRefusedByTarget}, Shown::kOnline},
        {"refused by the target only", {kRefusedByTarget, kRefusedByTarget}, Shown::kOnline},
        {"refused by a gateway before a silent target",
         {kRefusedByGateway, kTargetSilent, kTargetSilent},
         Shown::kOffline},
        {"refused by a gateway after a silent target",
         {kTargetSilent, kTargetSilent, kRefusedByGateway},
         Shown::kOffline},
        {"refused by a gateway with no route to the target", {kRefusedByGateway, kNoRoute}, Shown::kOffline},
        {"good beside a silent target's tag", {kGood, kTargetSilent}, Shown::kOnline},
        {"target silent", {kTargetSilent, kTargetSilent}, Shown::kOffline},
        {"good beside requests never sent", {kNeverSent, kGood, kNeverSent, kNeverSent}, Shown::kOnline},
        {"refused beside requests never sent", {kNeverSent, kRefusedByTarget}, Shown::kOnline},
        {"never sent only", {kNeverSent, kNeverSent}, Shown::kUnchanged},
        {"never sent before a silent target", {kNeverSent, kTargetSilent}, Shown::kOffline},
        {"link down", {kLinkDown, kGood}, Shown::kOffline},
        {"refused before the link goes down", {kRefusedByTarget, kLinkDown}, Shown::kOffline},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        {
            OutcomeMix mix(row.pass);
            const Events events = mix.Run(false, 6);
            const bool online = row.shown == Shown::kOnline;
            EXPECT_EQ(mix.device().online, online) << mix.device().status_text;
            EXPECT_EQ(events.online, online ? 1 : 0);
            EXPECT_EQ(events.offline, 0);
            if (row.shown == Shown::kUnchanged) {
                EXPECT_EQ(mix.device().status_text, "等待通信");
            }
        }
        {
            OutcomeMix mix(row.pass);
            const Events good = mix.Run(true, 2);
            ASSERT_TRUE(mix.device().online);
            EXPECT_EQ(good.online, 1);
            const Events events = mix.Run(false, 6);
            const bool online = row.shown != Shown::kOffline;
            EXPECT_EQ(mix.device().online, online) << mix.device().status_text;
            EXPECT_EQ(events.online, 0);
            EXPECT_EQ(events.offline, online ? 0 : 1);
            if (row.shown == Shown::kUnchanged) {
                EXPECT_EQ(mix.device().status_text, "在线");
            }
            EXPECT_EQ(mix.Run(false, 4).status_changes, 0) << "the device line changed without news";
        }
    }
}

// Settings refused before anything is sent: the tick shows why on the device line and every tag,
// takes the device offline once, and the line stays as it is while the settings do.
TEST(DeviceOutcomeMix, RefusedSettingsAreSaidOnTheDeviceLineOnce) {
    auto wire = std::make_shared<FakeWire>();
    RuntimeFixture fixture;
    HmiDevice device = TestDevice(1);
    device.poll_ms = 0;
    device.online = true;
    device.status_text = "在线";
    fixture.model.devices = {device};
    fixture.model.tags = {TestTag(1, 1), TestTag(2, 1)};
    hmi::IoEngine engine(FakeFactory(wire), nullptr);
    engine.Configure(fixture.model.devices, fixture.model.tags);
    const std::string reason = "超时和轮询周期必须大于0 ms";
    int changes = 0;
    std::size_t passes = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(450);
    while (std::chrono::steady_clock::now() < until) {
        const hmi::IoResults batch = engine.Drain();
        passes += batch.passes.size();
        const std::string before = fixture.model.devices[0].status_text;
        hmi::ApplyIoResults(fixture.model, fixture.state, fixture.host, batch);
        changes += fixture.model.devices[0].status_text != before;
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    EXPECT_GE(passes, 3u);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(fixture.model.devices[0].online);
    EXPECT_EQ(fixture.model.devices[0].status_text, "设备设置被拒绝，未通信：" + reason);
    for (const HmiTag& tag : fixture.model.tags) EXPECT_EQ(tag.status, reason);

    // Fixed, and then disabled and enabled again: each time the next pass puts it online, said
    // once, and nothing of the refusal is left.
    for (const char* step : {"fixed", "enabled again"}) {
        SCOPED_TRACE(step);
        if (std::string(step) == "fixed") {
            fixture.model.devices[0].poll_ms = 20;
        } else {
            fixture.model.devices[0].enabled = false;
            engine.Configure(fixture.model.devices, fixture.model.tags);
            hmi::ApplyIoResults(fixture.model, fixture.state, fixture.host, engine.Drain());
            fixture.model.devices[0].enabled = true;
        }
        engine.Configure(fixture.model.devices, fixture.model.tags);
        changes = 0;
        const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < settled) {
            const std::string before = fixture.model.devices[0].status_text;
            hmi::ApplyIoResults(fixture.model, fixture.state, fixture.host, engine.Drain());
            changes += fixture.model.devices[0].status_text != before;
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        EXPECT_TRUE(fixture.model.devices[0].online);
        EXPECT_EQ(fixture.model.devices[0].status_text, "在线");
        EXPECT_LE(changes, 1);
        for (const HmiTag& tag : fixture.model.tags) EXPECT_EQ(tag.status, "");
    }
}

}  // namespace
