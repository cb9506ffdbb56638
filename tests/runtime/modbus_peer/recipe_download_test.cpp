/*
 * Downloads recipes to a pymodbus server through the ticked runtime and checks both ends: the
 * transfer rows and status on the engine side, and the requests the server logged. A transfer
 * writes one item, waits for its acknowledgement and a matching reading, and only then goes to the
 * next, so a mismatch or a stop leaves the later rows unsent. Each test starts server and runtime,
 * begins the download, then ticks until the transfer reaches the state it wants.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "comm/modbus_peer/peer_engine_support.h"
#include "comm/private_config_folder.h"
#include "runtime/engine_test_host.h"
#include "runtime/health_snapshot.h"
#include "runtime/recipe_download.h"
#include "runtime/run_control.h"
#include "runtime/runtime_state.h"
#include "runtime/runtime_test_support.h"
#include "runtime/runtime_tick.h"

namespace {

class RecipeDownload : public PrivateConfigFolder {
protected:
    // A running runtime on a pymodbus server started with `extra` arguments, three holding
    // registers bound in one recipe with the values 11, 22 and 33.
    void Start(std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments = {"--transport",    "tcp",    "--framer", "socket",
                                              "--log-requests", "--port", "0"};
        // The extra options follow the common ones, so a test can add a delay or altered writes
        // without repeating the connection settings.
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        server = std::make_unique<PymodbusPeer>(arguments);
        ASSERT_TRUE(server->ready);
        runtime = std::make_unique<EngineFixture>();
        TestProjectModel& model = runtime->model;
        HmiDevice device = TcpDevice(1, server->port);
        device.timeout_ms = 300;
        device.poll_ms = 50;
        ApproveFieldWrites(device);
        model.devices.push_back(device);
        model.tags = {PeerTag(1, 1, "4X10", 1), PeerTag(2, 1, "4X11", 1), PeerTag(3, 1, "4X12", 1)};
        HmiRecipe recipe;
        recipe.id = 1;
        recipe.name = "三项配方";
        for (int id = 1; id <= 3; ++id) {
            HmiRecipeItem item;
            // Binding names a tag of this model by its id, so the tags are set before the recipe
            // is built.
            ASSERT_TRUE(hmi::BindRecipeItem(model, runtime->state, item, id));
            item.value = id * 11;
            recipe.items.push_back(item);
        }
        model.recipes.push_back(recipe);
        hmi::SetRunning(model, runtime->state, runtime->host, true);
    }

    // On a refusal it returns false and message holds the reason shown to the operator.
    bool StartDownload(std::string& message) {
        return hmi::StartRecipeTransfer(runtime->model, runtime->state, runtime->host, false, 1, message);
    }

    // Ticks the way the frame loop does until the condition holds or ten seconds pass.
    bool TickUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            hmi::RuntimeTick(runtime->model, runtime->state, runtime->host);
            // The condition is checked after a tick, so at least one tick runs even when it
            // already holds.
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        return false;
    }

    std::unique_ptr<PymodbusPeer> server;
    std::unique_ptr<EngineFixture> runtime;
};

TEST_F(RecipeDownload, ThreeItemsAreWrittenAndReadBackOneByOne) {
    Start();
    const hmi::RuntimeState& state = runtime->state;
    RequestLog requests(server->process);
    std::string message;
    ASSERT_TRUE(StartDownload(message)) << message;
    EXPECT_EQ(state.recipe_status, "开始逐项下发");
    // Not busy covers completed, failed and stopped alike, so the end state is checked separately.
    ASSERT_TRUE(TickUntil([&] { return !state.recipe_transfer.IsBusy(); }));
    EXPECT_EQ(state.recipe_transfer.state, HmiRecipeTransfer::kCompleted) << state.recipe_transfer.detail;
    EXPECT_EQ(state.recipe_status, "全部读回一致（不代表设备工艺已生效）");
    for (const HmiRecipeTransferRow& row : state.recipe_transfer.rows) {
        EXPECT_STREQ(RecipeOutcomeText(row.outcome), "读回一致");
        EXPECT_EQ(row.readback, row.expected);
    }
    // The logged fields are unit 1, function 6 (write single register), address 10 and value 11,
    // which is the first item, 1 * 11 at 4X10.
    EXPECT_TRUE(requests.WaitFor("REQ 1 6 10 11"));
    EXPECT_TRUE(requests.WaitFor("REQ 1 6 11 22"));
    EXPECT_TRUE(requests.WaitFor("REQ 1 6 12 33"));
    EXPECT_EQ(CountLogLines("[INFO] [HMI-Recipe] start recipe=三项配方"), 1u);
}

// A device of 256 tags on a peer that answers in 20 ms: a read-back after the whole list would
// come seconds after the write, past the item's deadline; items bound to the last tags are
// confirmed all the same.
TEST_F(RecipeDownload, ItemsBoundLateInALongTagListAreConfirmed) {
    // Start() binds only three tags, so this test builds its own setup. At one request per tag, a
    // full pass takes about 256 * 20 ms = 5.1 s.
    server = std::make_unique<PymodbusPeer>(std::vector<std::string>{
        "--transport", "tcp", "--framer", "socket", "--log-requests", "--port", "0", "--delay-ms", "20"});
    ASSERT_TRUE(server->ready);
    runtime = std::make_unique<EngineFixture>();
    TestProjectModel& model = runtime->model;
    HmiDevice device = TcpDevice(1, server->port);
    device.timeout_ms = 300;
    device.poll_ms = 50;
    ApproveFieldWrites(device);
    model.devices.push_back(device);
    // Ids start at 1 and addresses at 0, so tag 254 reads 4X253 and the last tag, 256, reads
    // 4X255.
    for (int id = 1; id <= 256; ++id) model.tags.push_back(PeerTag(id, 1, "4X" + std::to_string(id - 1), 1));
    HmiRecipe recipe;
    recipe.id = 1;
    recipe.name = "末尾配方";
    for (int id = 254; id <= 256; ++id) {
        HmiRecipeItem item;
        ASSERT_TRUE(hmi::BindRecipeItem(model, runtime->state, item, id));
        // Each item's value is its tag id, so a reading from a neighbouring register would not
        // match.
        item.value = id;
        recipe.items.push_back(item);
    }
    model.recipes.push_back(recipe);
    hmi::SetRunning(model, runtime->state, runtime->host, true);

    const hmi::RuntimeState& state = runtime->state;
    std::string message;
    ASSERT_TRUE(StartDownload(message)) << message;
    ASSERT_TRUE(TickUntil([&] { return !state.recipe_transfer.IsBusy(); }));
    EXPECT_EQ(state.recipe_transfer.state, HmiRecipeTransfer::kCompleted) << state.recipe_transfer.detail;
    for (const HmiRecipeTransferRow& row : state.recipe_transfer.rows) {
        EXPECT_STREQ(RecipeOutcomeText(row.outcome), "读回一致");
        EXPECT_EQ(row.readback, row.expected);
    }
}

TEST_F(RecipeDownload, AnAlteredValueFailsTheReadBackAndSendsNothingMore) {
    // With this option the server stores a value one higher than the one sent: 11 is written and
    // 12 is read back.
    Start({"--alter-writes", "1"});
    const hmi::RuntimeState& state = runtime->state;
    RequestLog requests(server->process);
    std::string message;
    ASSERT_TRUE(StartDownload(message)) << message;
    ASSERT_TRUE(TickUntil([&] { return !state.recipe_transfer.IsBusy(); }));
    EXPECT_EQ(state.recipe_transfer.state, HmiRecipeTransfer::kFailed);
    EXPECT_EQ(state.recipe_status, "超时或读回不一致；当前项状态未确认，后续项未发送");
    const HmiRecipeTransferRow& first = state.recipe_transfer.rows[0];
    EXPECT_STREQ(RecipeOutcomeText(first.outcome), "未确认 · 可能已写入");
    // A reading did arrive, so the row carries it. The outcome is unconfirmed because the value
    // differs, not because the reading is missing.
    EXPECT_TRUE(first.readback_valid);
    EXPECT_EQ(first.readback, 12);
    EXPECT_STREQ(RecipeOutcomeText(state.recipe_transfer.rows[1].outcome), "未发送");
    EXPECT_TRUE(requests.WaitFor("REQ 1 6 10 11"));
    // A second write could still be on its way, so the log is gathered for a while before its
    // absence is checked.
    requests.Collect(200);
    EXPECT_FALSE(requests.WaitFor("REQ 1 6 11 22", 100));
}

TEST_F(RecipeDownload, StoppingCommunicationStopsTheTransfer) {
    // The 150 ms delay is below the 300 ms device timeout, so the write does not time out, yet it
    // spans several 16 ms ticks in which the waiting state can be seen.
    Start({"--delay-ms", "150"});
    const hmi::RuntimeState& state = runtime->state;
    std::string message;
    ASSERT_TRUE(StartDownload(message)) << message;
    ASSERT_TRUE(TickUntil([&] { return state.recipe_transfer.state == HmiRecipeTransfer::kAwaitingAcknowledgement; }));
    hmi::SetRunning(runtime->model, runtime->state, runtime->host, false);
    // Stopping ends the transfer within the call itself; no further tick is needed. The first item
    // was already sent, so its row is unconfirmed and not unsent.
    EXPECT_EQ(state.recipe_transfer.state, HmiRecipeTransfer::kStopped);
    EXPECT_EQ(state.recipe_transfer.detail, "已停止后续下发；已发送项可能已执行，不自动回滚");
    EXPECT_STREQ(RecipeOutcomeText(state.recipe_transfer.rows[0].outcome), "未确认 · 可能已写入");
    // With communication stopped a new download is refused at once, and message is overwritten
    // with the reason.
    EXPECT_FALSE(StartDownload(message));
    EXPECT_EQ(message, "仅在运行页且通信已启动、无其它写入时下发配方");
}

}  // namespace
