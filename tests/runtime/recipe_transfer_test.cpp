/*
 * Drives a recipe transfer through its states without a real device. BeginRecipeTransfer puts it
 * in kReady, and StepRecipeTransfer sends the current item. A device item then waits for
 * OnAcknowledged and for a matching OnReadback before the next one, while an internal item is
 * confirmed within its own step. The transfer ends as kCompleted, kFailed or kStopped, and a new
 * one can begin after a failure or a stop. Tests of the waiting states set state, command_id and
 * deadline by hand instead of sending.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "comm/private_config_folder.h"
#include "model/records/enumerations.h"
#include "runtime/recipe_binding.h"
#include "runtime/recipe_transfer_step.h"
#include "runtime/tag_binding_signature.h"

namespace {

// Nanoseconds in a millisecond. The transfer takes its times and deadlines in nanoseconds, so 1000
// * kMs is one second.
constexpr std::int64_t kMs = 1000000;

// The devices list stays empty in these tests: none of them gets as far as a device write, even
// where a tag's source is set to device.
class RecipeTransfer : public ::testing::Test {
protected:
    RecipeTransfer() {
        for (int id = 1; id <= 3; ++id) {
            HmiTag tag;
            tag.id = id;
            tag.writable = true;
            // Tag 3 is the single-precision one, which the rounding check needs; tags 1 and 2 are
            // 16-bit integers.
            tag.value_type = id == 3 ? kHmiValueFloat32 : kHmiValueInt16;
            tags.push_back(tag);
        }
    }

    // Gives value i to tags[i], so at most three values fit. Items are bound to the tags as they
    // are at the call, and a tag edited afterwards counts as a changed binding.
    HmiRecipe Recipe(std::vector<double> values) {
        HmiRecipe recipe;
        for (std::size_t i = 0; i < values.size(); ++i) {
            HmiRecipeItem item;
            EXPECT_EQ(BindRecipeItem(item, &tags[i], devices, ""), "");
            item.value = values[i];
            recipe.items.push_back(item);
        }
        return recipe;
    }

    // Builds the model anew for each step, so a change a test makes to tags or engineer takes
    // effect at the next call.
    void Step(std::int64_t now_ms) {
        const HmiRecipeStepModel model{tags, devices, vision, nullptr, pending, vision_write, engineer};
        StepRecipeTransfer(transfer, model, now_ms * kMs);
    }

    std::vector<HmiTag> tags;
    std::vector<HmiDevice> devices;
    std::string vision;
    std::unordered_map<int, std::uint64_t> pending;
    std::function<std::uint64_t(const std::string&, double)> vision_write;
    bool engineer = true;
    HmiRecipeTransfer transfer;
};

TEST_F(RecipeTransfer, InternalItemsConfirmOnePerFrameWithTheSinglePrecisionValue) {
    std::string message;
    ASSERT_TRUE(BeginRecipeTransfer(transfer, Recipe({12, -7, 0.1}), message));
    EXPECT_EQ(transfer.detail, "准备下发");
    // The first transfer is still in kReady with nothing sent, and that already blocks a second
    // one.
    EXPECT_FALSE(BeginRecipeTransfer(transfer, Recipe({1}), message)) << "one transfer at a time";
    EXPECT_EQ(message, "配方无法开始");

    for (int frame = 1; frame <= 3; ++frame) {
        Step(frame * 16);
        EXPECT_EQ(transfer.index, static_cast<std::uint64_t>(frame));
    }
    EXPECT_EQ(transfer.state, HmiRecipeTransfer::kCompleted);
    EXPECT_EQ(transfer.detail, "全部读回一致（不代表设备工艺已生效）");
    for (const HmiRecipeTransferRow& row : transfer.rows) EXPECT_STREQ(RecipeOutcomeText(row.outcome), "读回一致");
    EXPECT_EQ(tags[0].value, 12);
    // 0.1 has no exact binary form, and its float and double versions differ. The expected value
    // must be rounded to float as the tag's value is, or comparing the two would fail on a correct
    // write.
    EXPECT_EQ(tags[2].value, static_cast<double>(0.1f));
    EXPECT_EQ(transfer.rows[2].expected, static_cast<double>(0.1f));
}

// An item write the device refused, or that never left, failed; one that left and got no answer
// may have been written: its row says so and keeps the next reading of its tag.
TEST_F(RecipeTransfer, ARowTellsAFailedWriteFromAnUnansweredOne) {
    tags[0].source = kHmiSourceDevice;
    for (const RecipeWriteAck ack : {RecipeWriteAck::kFailed, RecipeWriteAck::kUnknown}) {
        transfer = {};
        std::string message;
        ASSERT_TRUE(BeginRecipeTransfer(transfer, Recipe({12, 5}), message));
        // Puts the transfer where a sent write would leave it: waiting for the answer to command
        // 41 until one second.
        transfer.state = HmiRecipeTransfer::kAwaitingAcknowledgement;
        transfer.command_id = 41;
        transfer.deadline = 1000 * kMs;
        transfer.OnAcknowledged(41, ack, 100 * kMs);
        EXPECT_EQ(transfer.state, HmiRecipeTransfer::kFailed);
        const bool unknown = ack == RecipeWriteAck::kUnknown;
        EXPECT_STREQ(RecipeOutcomeText(transfer.rows[0].outcome), unknown ? "未确认 · 可能已写入" : "写入失败");
        EXPECT_EQ(transfer.detail.find("结果未知") != std::string::npos, unknown) << transfer.detail;
        // The answer came at 100 ms. A sample with the same time may have been read before the
        // write, so only a later one may be shown.
        transfer.OnReadback(1, 12, true, 100 * kMs);
        EXPECT_FALSE(transfer.rows[0].readback_valid) << "a sample as old as the answer";
        transfer.OnReadback(1, 12, true, 200 * kMs);
        // The sample at 200 ms is kept for the unknown outcome alone, where it helps the operator
        // judge whether the write landed. A write known to have failed ignores it.
        EXPECT_EQ(transfer.rows[0].readback_valid, unknown);
        EXPECT_EQ(transfer.state, HmiRecipeTransfer::kFailed) << "a read never confirms an unknown write";
    }
}

TEST_F(RecipeTransfer, ReadBackWantsANewerEqualSampleBeforeTheDeadline) {
    tags[0].source = kHmiSourceDevice;  // read back by samples offered from outside
    std::string message;
    ASSERT_TRUE(BeginRecipeTransfer(transfer, Recipe({12, 5}), message));
    transfer.state = HmiRecipeTransfer::kAwaitingAcknowledgement;
    transfer.command_id = 41;
    transfer.deadline = 1000 * kMs;
    // An answer to command 40 must not move a transfer that waits for 41.
    transfer.OnAcknowledged(40, RecipeWriteAck::kAcknowledged, 100 * kMs);
    EXPECT_EQ(transfer.state, HmiRecipeTransfer::kAwaitingAcknowledgement) << "another command";
    transfer.OnAcknowledged(41, RecipeWriteAck::kAcknowledged, 100 * kMs);
    ASSERT_EQ(transfer.state, HmiRecipeTransfer::kAwaitingReadback);

    transfer.OnReadback(1, 12, true, 100 * kMs);
    EXPECT_FALSE(transfer.rows[0].readback_valid) << "a sample as old as the acknowledgement";
    // Newer but unequal, 11 against 12: the row shows it and the wait goes on, as the device may
    // not have taken the value over yet.
    transfer.OnReadback(1, 11, true, 200 * kMs);
    EXPECT_EQ(transfer.state, HmiRecipeTransfer::kAwaitingReadback);
    EXPECT_EQ(transfer.rows[0].readback, 11);
    // NaN clears the readback shown a moment ago without ending the wait.
    transfer.OnReadback(1, NAN, true, 250 * kMs);
    EXPECT_FALSE(transfer.rows[0].readback_valid);
    transfer.OnReadback(1, 12, true, 300 * kMs);
    EXPECT_EQ(transfer.state, HmiRecipeTransfer::kReady);
    EXPECT_EQ(transfer.detail, "准备下一项");

    // Moves on to the second item by hand, which expects 5 on tag 2. The sample arrives at 401 ms
    // against a deadline of 400 ms and reads 4, so the transfer fails. Its row says the value may
    // have been written, because a missing confirmation does not prove that nothing was.
    transfer.state = HmiRecipeTransfer::kAwaitingReadback;
    transfer.deadline = 400 * kMs;
    transfer.OnReadback(2, 4, true, 401 * kMs);
    EXPECT_EQ(transfer.state, HmiRecipeTransfer::kFailed);
    EXPECT_EQ(transfer.detail, "超时或读回不一致；当前项状态未确认，后续项未发送");
    EXPECT_STREQ(RecipeOutcomeText(transfer.rows[1].outcome), "未确认 · 可能已写入");
}

TEST_F(RecipeTransfer, GuardsStopOrFailTheTransfer) {
    std::string message;
    ASSERT_TRUE(BeginRecipeTransfer(transfer, Recipe({1, 2}), message));
    // The transfer stands at item 0, so a change to the second tag does not matter yet; the same
    // change to the first tag stops it.
    tags[1].scale = 2;
    GuardRecipeBinding(transfer, tags, devices, vision);
    EXPECT_EQ(transfer.state, HmiRecipeTransfer::kReady) << "only the current item's tag counts";
    tags[0].scale = 2;
    GuardRecipeBinding(transfer, tags, devices, vision);
    EXPECT_EQ(transfer.state, HmiRecipeTransfer::kStopped);
    EXPECT_EQ(transfer.detail, "已停止后续下发；已发送项可能已执行，不自动回滚");
    tags[0].scale = tags[1].scale = 1;

    ASSERT_TRUE(BeginRecipeTransfer(transfer, Recipe({1, 2}), message));
    // Found by the step itself when it is about to send, and reported as kFailed, whereas
    // GuardRecipeBinding ends a transfer as kStopped.
    tags[0].writable = false;
    Step(1);
    EXPECT_EQ(transfer.state, HmiRecipeTransfer::kFailed);
    EXPECT_EQ(transfer.detail, "下发中变量配置已改变，停止后续项");
    tags[0].writable = true;

    ASSERT_TRUE(BeginRecipeTransfer(transfer, Recipe({1, 2}), message));
    // Without the engineer right the step stops before sending. The recipe's first value is 1, so
    // a tag still at 0 shows that no write took place.
    engineer = false;
    Step(1);
    EXPECT_EQ(transfer.state, HmiRecipeTransfer::kStopped);
    EXPECT_EQ(tags[0].value, 0) << "nothing sent";
}

using RecipeDeviceTransfer = PrivateConfigFolder;

// The device is never approved, yet BeginRecipeTransfer accepts the recipe. The lock is looked at
// again when the item is sent, which also covers an approval lost after the transfer was started.
TEST_F(RecipeDeviceTransfer, ALockedDeviceFailsAtSendingAndSaysWhy) {
    std::vector<HmiTag> tags(1);
    tags[0].id = 1;
    tags[0].source = kHmiSourceDevice;
    tags[0].device_id = 1;
    tags[0].address = "40001";
    tags[0].writable = true;
    std::vector<HmiDevice> devices(1);
    devices[0].id = 1;
    HmiRecipe recipe;
    recipe.items.resize(1);
    ASSERT_EQ(BindRecipeItem(recipe.items[0], &tags[0], devices, ""), "");
    recipe.items[0].value = 3;
    HmiRecipeTransfer transfer;
    std::string message;
    ASSERT_TRUE(BeginRecipeTransfer(transfer, recipe, message));
    std::unordered_map<int, std::uint64_t> pending;
    const std::function<std::uint64_t(const std::string&, double)> vision_write;
    const std::string vision;
    StepRecipeTransfer(transfer, {tags, devices, vision, nullptr, pending, vision_write, true}, 0);
    const std::string lock = "PLC写入已锁定：配方下发须填写型号、固件和现场验收记录，并与当前通信配置重新确认";
    EXPECT_EQ(transfer.state, HmiRecipeTransfer::kFailed);
    EXPECT_EQ(transfer.detail, lock);
    // The reason goes to the tag as well as to the transfer, and the empty pending map shows that
    // no command was registered.
    EXPECT_EQ(tags[0].status, lock);
    EXPECT_TRUE(pending.empty());
    EXPECT_EQ(RecipeWriteLockReason(nullptr), "PLC写入已锁定：绑定设备不存在");
}

}  // namespace
