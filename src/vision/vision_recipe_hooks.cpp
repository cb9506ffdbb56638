/*
 * Ties the vision link to a running recipe download, ending it when the link is lost and passing
 * on command replies. Both functions do nothing unless the current item is a vision parameter.
 */
#include "vision/vision_recipe_hooks.h"

#include "model/records/enumerations.h"

namespace {

bool IsVisionRecipeItem(const HmiTag* item_tag) {
    return item_tag != nullptr && item_tag->source == kHmiSourceVisionParameter;
}

}  // namespace

void FailVisionRecipeItemOnLostLink(HmiRecipeTransfer& transfer, const HmiTag* item_tag, bool bound,
                                    std::uint64_t applied_epoch, std::uint64_t snapshot_epoch) {
    if (!transfer.IsBusy() || !IsVisionRecipeItem(item_tag)) return;
    // An applied epoch of 0 is not compared, so only an epoch already taken over can count as
    // changed.
    if (!bound || (applied_epoch != 0 && applied_epoch != snapshot_epoch))
        transfer.Fail("视觉连接中断或工程切换，停止配方下发");
}

void AcknowledgeVisionRecipeItem(HmiRecipeTransfer& transfer, const HmiTag* item_tag,
                                 const HmiVisionCommandResult& result, std::int64_t now) {
    // The key is matched here; the command id goes on to the transfer.
    if (!IsVisionRecipeItem(item_tag) || item_tag->address != result.key) return;
    transfer.OnAcknowledged(result.command_id | kRecipeVisionCommandBit,
                            result.accepted ? RecipeWriteAck::kAcknowledged : RecipeWriteAck::kFailed, now);
}
