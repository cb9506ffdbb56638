#pragma once

#include <cstdint>

#include "model/records/tag_record.h"
#include "runtime/recipe_transfer.h"
#include "vision/vision_snapshot.h"

// How the vision link takes part in a recipe download whose current item is a vision parameter.
// `item_tag` is the tag of the transfer's current item, or null when there is none.

// A lost link or another vision epoch ends the download: the parameter may or may not have
// reached the vision program, so nothing further is sent.
void FailVisionRecipeItemOnLostLink(HmiRecipeTransfer& transfer, const HmiTag* item_tag, bool bound,
                                    std::uint64_t applied_epoch, std::uint64_t snapshot_epoch);

// The vision program's reply to the item's command: accepted starts the read-back, refused fails
// the download. Replies to other commands leave it waiting.
void AcknowledgeVisionRecipeItem(HmiRecipeTransfer& transfer, const HmiTag* item_tag,
                                 const HmiVisionCommandResult& result, std::int64_t now);
