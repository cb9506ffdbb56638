#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/runtime_hmi.h"
#include "runtime/runtime_state.h"
#include "comm/device_session.h"
#include "comm/modbus_peer/peer_engine_support.h"
#include "comm/private_config_folder.h"
#include "runtime/runtime_test_support.h"
#include "runtime/health_snapshot.h"

namespace {

class RecipeDownload : public PrivateConfigFolder {
protected:
    // A running runtime on a pymodbus server started with `extra` arguments, three holding
    // registers bound in one recipe with the values 11, 22 and 33.
    void Start(std::vector<std::string> extra = {})
    {
        std::vector<std::string> arguments = {"--transport", "tcp", "--framer", "socket", "--log-requests",
                                              "--port", "0"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        server = std::make_unique<PymodbusPeer>(arguments);
        ASSERT_TRUE(server->ready);
        hmi = std::make_unique<RuntimeHmi>(hmi::CreateDeviceSession);
        HmiDevice device = TcpDevice(1, server->port);
        device.timeout_ms = 300;
        device.poll_ms = 50;
        ApproveFieldWrites(device);
        hmi->devices.push_back(device);
        hmi->tags = {PeerTag(1, 1, "4X10", 1), PeerTag(2, 1, "4X11", 1), PeerTag(3, 1, "4X12", 1)};
        HmiRecipe recipe;
        recipe.id = 1;
        recipe.name = "三项配方";
        for (int id = 1; id <= 3; ++id) {
            HmiRecipeItem item;
            ASSERT_TRUE(hmi->BindRecipeItem(item, id));
            item.value = id * 11;
            recipe.items.push_back(item);
        }
        hmi->recipes.push_back(recipe);
        hmi->SetRunning(true);
    }

    std::unique_ptr<PymodbusPeer> server;
    std::unique_ptr<RuntimeHmi> hmi;
};

TEST_F(RecipeDownload, ThreeItemsAreWrittenAndReadBackOneByOne)
{
    Start();
    RequestLog requests(server->process);
    std::string message;
    ASSERT_TRUE(hmi->StartRecipeTransfer(1, message)) << message;
    EXPECT_EQ(hmi->runtime_state->recipe_status, "开始逐项下发");
    ASSERT_TRUE(TickUntil(*hmi, [&] { return !hmi->runtime_state->recipe_transfer.IsBusy(); }));
    EXPECT_EQ(hmi->runtime_state->recipe_transfer.state, HmiRecipeTransfer::kCompleted) << hmi->runtime_state->recipe_transfer.detail;
    EXPECT_EQ(hmi->runtime_state->recipe_status, "全部读回一致（不代表设备工艺已生效）");
    for (const HmiRecipeTransferRow& row : hmi->runtime_state->recipe_transfer.rows) {
        EXPECT_STREQ(RecipeOutcomeText(row.outcome), "读回一致");
        EXPECT_EQ(row.readback, row.expected);
    }
    EXPECT_TRUE(requests.WaitFor("REQ 1 6 10 11"));
    EXPECT_TRUE(requests.WaitFor("REQ 1 6 11 22"));
    EXPECT_TRUE(requests.WaitFor("REQ 1 6 12 33"));
    EXPECT_EQ(CountLogLines("[INFO] [HMI-Recipe] start recipe=三项配方"), 1u);
}

TEST_F(RecipeDownload, AnAlteredValueFailsTheReadBackAndSendsNothingMore)
{
    Start({"--alter-writes", "1"});
    RequestLog requests(server->process);
    std::string message;
    ASSERT_TRUE(hmi->StartRecipeTransfer(1, message)) << message;
    ASSERT_TRUE(TickUntil(*hmi, [&] { return !hmi->runtime_state->recipe_transfer.IsBusy(); }));
    EXPECT_EQ(hmi->runtime_state->recipe_transfer.state, HmiRecipeTransfer::kFailed);
    EXPECT_EQ(hmi->runtime_state->recipe_status, "超时或读回不一致；当前项状态未确认，后续项未发送");
    const HmiRecipeTransferRow& first = hmi->runtime_state->recipe_transfer.rows[0];
    EXPECT_STREQ(RecipeOutcomeText(first.outcome), "未确认 · 可能已写入");
    EXPECT_TRUE(first.readback_valid);
    EXPECT_EQ(first.readback, 12);
    EXPECT_STREQ(RecipeOutcomeText(hmi->runtime_state->recipe_transfer.rows[1].outcome), "未发送");
    EXPECT_TRUE(requests.WaitFor("REQ 1 6 10 11"));
    requests.Collect(200);
    EXPECT_FALSE(requests.WaitFor("REQ 1 6 11 22", 100));
}

TEST_F(RecipeDownload, StoppingCommunicationStopsTheTransfer)
{
    Start({"--delay-ms", "150"});
    std::string message;
    ASSERT_TRUE(hmi->StartRecipeTransfer(1, message)) << message;
    ASSERT_TRUE(TickUntil(*hmi, [&] { return hmi->runtime_state->recipe_transfer.state == HmiRecipeTransfer::kAwaitingAcknowledgement; }));
    hmi->SetRunning(false);
    EXPECT_EQ(hmi->runtime_state->recipe_transfer.state, HmiRecipeTransfer::kStopped);
    EXPECT_EQ(hmi->runtime_state->recipe_transfer.detail, "已停止后续下发；已发送项可能已执行，不自动回滚");
    EXPECT_STREQ(RecipeOutcomeText(hmi->runtime_state->recipe_transfer.rows[0].outcome), "未确认 · 可能已写入");
    EXPECT_FALSE(hmi->StartRecipeTransfer(1, message));
    EXPECT_EQ(message, "仅在运行页且通信已启动、无其它写入时下发配方");
}

}  // namespace
