/*
 * Follows one recipe item through its download to the vision program: sent, answered, then
 * confirmed by reading the value back. SetUp binds the item and steps the transfer once, so each
 * test begins with a command awaiting its reply. Tests then feed in replies through
 * AcknowledgeVisionRecipeItem, samples through Sample(), or link changes through
 * FailVisionRecipeItemOnLostLink, and look at the state of the shared transfer. Times are written
 * in milliseconds and multiplied by kMs into nanoseconds, counted from the sending at 0.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/records/enumerations.h"
#include "runtime/recipe_binding.h"
#include "runtime/recipe_transfer_step.h"
#include "vision/vision_recipe_hooks.h"
#include "vision/vision_tag_values.h"

namespace {

constexpr std::int64_t kMs = 1000000;
constexpr std::uint64_t kQueuedId = 17;

// A one-item recipe on the vision parameter "exposure", sent at 0 ms and awaiting its reply.
class VisionRecipeItem : public testing::Test {
protected:
    // Also called by hand between the cases of one test, so it clears the tags and the transfer
    // before building them. The value maps and sample times are not cleared.
    void SetUp() override {
        tags.clear();
        transfer = {};
        HmiTag tag;
        tag.id = 5;
        tag.source = kHmiSourceVisionParameter;
        tag.address = "exposure";
        tag.writable = true;
        tag.valid = true;
        tag.value_type = kHmiValueFloat32;
        tags.push_back(tag);
        HmiRecipe recipe;
        HmiRecipeItem item;
        ASSERT_EQ(BindRecipeItem(item, &tags[0], {}, vision_project), "");
        // 0.1 has no exact binary form, and its Float32 rounding, about 0.1000000015, differs from
        // the double. The readback checks rely on that difference.
        item.value = 0.1;
        recipe.items.push_back(item);
        std::string message;
        ASSERT_TRUE(BeginRecipeTransfer(transfer, recipe, message));
        std::unordered_map<int, std::uint64_t> pending;
        const std::function<std::uint64_t(const std::string&, double)> write = [this](const std::string& key,
                                                                                      double value) {
            sent_key = key;
            sent_value = value;
            return kQueuedId;
        };
        // The step at time 0 calls write straight away, which fills sent_key and sent_value and
        // moves the item on to waiting for its reply.
        StepRecipeTransfer(transfer, {tags.MutableAll(), {}, vision_project, nullptr, pending, write, true}, 0);
        ASSERT_EQ(transfer.state, HmiRecipeTransfer::kAwaitingAcknowledgement);
    }

    HmiVisionCommandResult Reply(std::uint64_t id, bool accepted, const std::string& key = "exposure") const {
        return {id, key, accepted ? "已执行" : "参数越界", accepted};
    }

    // A fresh snapshot publishing `value` for the key, seen at `now_ms`.
    void Sample(double value, std::int64_t now_ms) {
        HmiVisionSnapshot snapshot;
        snapshot.values = {{"exposure", "曝光", value, true, true, 0, ""}};
        const HmiVisionValueMaps maps{values, results, parameters, valid};
        // The maps must be filled first: the refresh takes tag values from them and then holds the
        // new sample against the waiting transfer.
        FillVisionMaps(snapshot, true, maps);
        RefreshVisionTags(maps, true, now_ms * kMs, tags, FindVisionTags(tags), samples, transfer);
    }

    std::string vision_project = "线体A";
    RecordList<HmiTag> tags;
    HmiRecipeTransfer transfer;
    std::string sent_key;
    double sent_value = 0.0;
    std::map<std::string, HmiVisionValue> values;
    std::map<std::string, double> results, parameters;
    std::map<std::string, bool> valid;
    std::unordered_map<int, std::int64_t> samples;
};

TEST_F(VisionRecipeItem, AcceptedReplyThenANewerEqualSampleConfirmsTheItem) {
    EXPECT_EQ(sent_key, "exposure");
    EXPECT_EQ(sent_value, static_cast<double>(0.1f)) << "a Float32 item is sent in single precision";
    EXPECT_EQ(transfer.command_id, kQueuedId | kRecipeVisionCommandBit);

    // One reply has the wrong id, 18, and the next the right id with the wrong key. Both are
    // refusals, so a false match would show up as a failed transfer.
    AcknowledgeVisionRecipeItem(transfer, &tags[0], Reply(kQueuedId + 1, false), 10 * kMs);
    AcknowledgeVisionRecipeItem(transfer, &tags[0], Reply(kQueuedId, false, "gain"), 10 * kMs);
    EXPECT_EQ(transfer.state, HmiRecipeTransfer::kAwaitingAcknowledgement)
        << "replies to other commands or other keys leave the item waiting";

    AcknowledgeVisionRecipeItem(transfer, &tags[0], Reply(kQueuedId, true), 20 * kMs);
    ASSERT_EQ(transfer.state, HmiRecipeTransfer::kAwaitingReadback);
    EXPECT_EQ(transfer.rows[0].outcome, HmiRecipeTransferRow::kAwaitingReadback);
    EXPECT_EQ(transfer.detail, "等待新采样读回校验");

    Sample(static_cast<double>(0.1f), 20);
    EXPECT_EQ(transfer.state, HmiRecipeTransfer::kAwaitingReadback) << "a sample as old as the reply does not count";
    Sample(0.1, 30);
    EXPECT_EQ(transfer.state, HmiRecipeTransfer::kAwaitingReadback) << "only the exact written value confirms";
    // The row holds a valid readback although 0.1 did not match, so readback_valid alone does not
    // mean confirmed.
    EXPECT_TRUE(transfer.rows[0].readback_valid);
    Sample(static_cast<double>(0.1f), 40);
    EXPECT_EQ(transfer.state, HmiRecipeTransfer::kCompleted);
    EXPECT_EQ(transfer.rows[0].outcome, HmiRecipeTransferRow::kConfirmed);
}

TEST_F(VisionRecipeItem, RefusedReplyFailsTheDownload) {
    AcknowledgeVisionRecipeItem(transfer, &tags[0], Reply(kQueuedId, false), 10 * kMs);
    EXPECT_EQ(transfer.state, HmiRecipeTransfer::kFailed);
    EXPECT_EQ(transfer.detail, "写入失败，后续项未下发；已写入项不会自动回滚");
    EXPECT_EQ(transfer.rows[0].outcome, HmiRecipeTransferRow::kRefused) << "a refusal is an answer: not written";
}

TEST_F(VisionRecipeItem, StoppedDownloadIgnoresTheLateReplyAndSample) {
    transfer.StopTransfer();
    AcknowledgeVisionRecipeItem(transfer, &tags[0], Reply(kQueuedId, true), 10 * kMs);
    // Exact value, newer than the reply: in a running download this sample would confirm the item.
    Sample(static_cast<double>(0.1f), 20);
    EXPECT_EQ(transfer.state, HmiRecipeTransfer::kStopped);
    EXPECT_EQ(transfer.rows[0].outcome, HmiRecipeTransferRow::kUnconfirmed) << "it may have been written";
    EXPECT_FALSE(transfer.rows[0].readback_valid);
}

TEST_F(VisionRecipeItem, ReplyAfterTheDeadlineFailsAsATimeOut) {
    // The reply accepts the command, yet 3001 ms after sending it is too late to count. The write
    // may have happened, hence the text that calls the item's state unconfirmed.
    AcknowledgeVisionRecipeItem(transfer, &tags[0], Reply(kQueuedId, true), 3001 * kMs);
    EXPECT_EQ(transfer.state, HmiRecipeTransfer::kFailed);
    EXPECT_EQ(transfer.detail, "超时或读回不一致；当前项状态未确认，后续项未发送");
}

TEST_F(VisionRecipeItem, LostLinkOrAnotherEpochFailsTheDownload) {
    struct Case {
        const char* what;
        bool bound;
        std::uint64_t applied_epoch, snapshot_epoch;
        bool fails;
    };
    // An applied epoch of 0 means no snapshot was taken yet, so going from 0 to 7 is no restart,
    // while 7 to 8 is.
    const Case cases[] = {
        {"same epoch, bound", true, 7, 7, false},
        {"first snapshot after start-up", true, 0, 7, false},
        {"link lost or disabled", false, 7, 7, true},
        {"vision program restarted", true, 7, 8, true},
    };
    for (const Case& c : cases) {
        // Each case needs a newly sent item, since the one before may have left the transfer
        // failed. A failed ASSERT inside SetUp leaves only SetUp, not this loop.
        SetUp();
        FailVisionRecipeItemOnLostLink(transfer, &tags[0], c.bound, c.applied_epoch, c.snapshot_epoch);
        EXPECT_EQ(transfer.state, c.fails ? HmiRecipeTransfer::kFailed : HmiRecipeTransfer::kAwaitingAcknowledgement)
            << c.what;
        EXPECT_EQ(transfer.detail, c.fails ? "视觉连接中断或工程切换，停止配方下发" : "等待写入应答") << c.what;
    }
}

TEST_F(VisionRecipeItem, DeviceItemIgnoresTheVisionLink) {
    // The source is changed after sending. Both calls below would fail a vision item, one by the
    // lost link and new epoch, the other by a refusal with matching id and key, so only the source
    // holds them back.
    tags[0].source = kHmiSourceDevice;
    FailVisionRecipeItemOnLostLink(transfer, &tags[0], false, 7, 8);
    AcknowledgeVisionRecipeItem(transfer, &tags[0], Reply(kQueuedId, false), 10 * kMs);
    EXPECT_EQ(transfer.state, HmiRecipeTransfer::kAwaitingAcknowledgement);
}

}  // namespace
