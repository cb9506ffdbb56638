/*
 * Carries a recipe download from state to state as answers come in; it sends nothing itself. For
 * each item the sender sets the awaiting-acknowledgement state, OnAcknowledged moves on to the
 * read-back, and OnReadback confirms the item and makes the next one ready or completes the
 * transfer. A command id or tag that does not belong to the current item is ignored. StopTransfer
 * and Fail end a busy transfer and leave index on the item it had reached.
 */
#include "runtime/recipe_transfer.h"

#include <cmath>

namespace {

constexpr const char* kStoppedText = "已停止后续下发；已发送项可能已执行，不自动回滚";

}  // namespace

const char* RecipeOutcomeText(int outcome) {
    switch (outcome) {
    case HmiRecipeTransferRow::kNotSent: return "未发送";
    case HmiRecipeTransferRow::kAwaitingAck: return "等待应答";
    case HmiRecipeTransferRow::kAwaitingReadback: return "等待读回";
    case HmiRecipeTransferRow::kConfirmed: return "读回一致";
    case HmiRecipeTransferRow::kRefused: return "写入失败";
    default: return "未确认 · 可能已写入";
    }
}

const HmiRecipeItem* HmiRecipeTransfer::CurrentItem() const {
    if (!IsBusy() || index >= recipe.items.size()) return nullptr;
    return &recipe.items[index];
}

void HmiRecipeTransfer::StopTransfer() {
    if (!IsBusy()) return;
    // In the ready state the current item has not gone out, so its row stays unsent.
    if (state != kReady && index < rows.size()) rows[index].outcome = HmiRecipeTransferRow::kUnconfirmed;
    state = kStopped;
    detail = kStoppedText;
}

void HmiRecipeTransfer::Fail(const std::string& text) {
    if (!IsBusy()) return;
    if (state != kReady && index < rows.size()) rows[index].outcome = HmiRecipeTransferRow::kUnconfirmed;
    state = kFailed;
    detail = text;
}

void HmiRecipeTransfer::CheckDeadline(std::int64_t now) {
    if ((state == kAwaitingAcknowledgement || state == kAwaitingReadback) && now > deadline)
        Fail("超时或读回不一致；当前项状态未确认，后续项未发送");
}

void HmiRecipeTransfer::OnAcknowledged(std::uint64_t command, RecipeWriteAck ack, std::int64_t time) {
    if (state != kAwaitingAcknowledgement || command != command_id) return;
    CheckDeadline(time);
    if (state != kAwaitingAcknowledgement) return;
    if (ack == RecipeWriteAck::kFailed) {
        // Fail marks the row unconfirmed, so the refusal must be set after it.
        Fail("写入失败，后续项未下发；已写入项不会自动回滚");
        rows[index].outcome = HmiRecipeTransferRow::kRefused;
        return;
    }
    if (ack == RecipeWriteAck::kUnknown) {
        Fail("写入无应答，结果未知，可能已写入；后续项未下发；已写入项不会自动回滚");
        unknown_since = time;
        return;
    }
    ack_time = time;
    rows[index].outcome = HmiRecipeTransferRow::kAwaitingReadback;
    state = kAwaitingReadback;
    detail = "等待新采样读回校验";
}

void HmiRecipeTransfer::OnReadback(int tag_id, double value, bool valid, std::int64_t sample_time) {
    // The transfer has failed by now; this only shows what the target holds, and the outcome stays
    // unconfirmed.
    if (unknown_since != 0 && index < rows.size() && rows[index].tag_id == tag_id && sample_time > unknown_since &&
        valid && std::isfinite(value)) {
        rows[index].readback = value;
        rows[index].readback_valid = true;
        unknown_since = 0;
        return;
    }
    const HmiRecipeItem* item = CurrentItem();
    if (state != kAwaitingReadback || item == nullptr || item->tag != tag_id || sample_time <= ack_time) return;
    CheckDeadline(sample_time);
    if (state != kAwaitingReadback) return;
    HmiRecipeTransferRow& row = rows[index];
    if (!valid || !std::isfinite(value)) {
        row.readback_valid = false;
        return;
    }
    row.readback = value;
    row.readback_valid = true;
    // A differing value keeps waiting for a newer sample until the deadline. An expected NaN
    // equals nothing, so such an item is never confirmed.
    if (value != item->WrittenValue()) return;
    row.outcome = HmiRecipeTransferRow::kConfirmed;
    ++index;
    if (index == recipe.items.size()) {
        state = kCompleted;
        detail = "全部读回一致（不代表设备工艺已生效）";
    } else {
        state = kReady;
        detail = "准备下一项";
    }
}
