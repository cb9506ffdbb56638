#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/records/all_records.h"

// A vision parameter's command id with this bit set is the transfer's command id of its item, so
// it never equals an I/O engine's command id.
inline constexpr std::uint64_t kRecipeVisionCommandBit = std::uint64_t{1} << 63;

// One recipe item's progress as the recipe page shows it.
struct HmiRecipeTransferRow {
    enum Outcome {
        kNotSent = 0,
        kAwaitingAck = 1,
        kAwaitingReadback = 2,
        kConfirmed = 3,
        kUnconfirmed = 4,
        kRefused = 5,
    };

    int tag_id = 0;
    double expected = 0.0;  // what the target must read back; NaN when the item cannot be written exactly
    double readback = 0.0;
    bool readback_valid = false;
    std::uint64_t command_id = 0;
    int outcome = kNotSent;
};

// "未发送", "等待应答", "等待读回", "读回一致", "写入失败", else "未确认 · 可能已写入".
const char* RecipeOutcomeText(int outcome);

// How an item's write came back: answered, refused or never sent, or sent without an answer.
enum class RecipeWriteAck { kAcknowledged, kFailed, kUnknown };

// The state of one recipe download: one item at a time, written, acknowledged and read back
// exactly before the next goes. A default value is idle with a fresh recipe copy (id 1,
// "新配方"); resetting to it sends no further item and undoes nothing already sent.
struct HmiRecipeTransfer {
    enum State {
        kIdle = 0,
        kReady = 1,
        kAwaitingAcknowledgement = 2,
        kAwaitingReadback = 3,
        kCompleted = 4,
        kFailed = 5,
        kStopped = 6,
    };

    bool IsBusy() const { return state >= kReady && state <= kAwaitingReadback; }
    bool InProgress() const { return IsBusy(); }
    // The item at `index` while busy, else null.
    const HmiRecipeItem* CurrentItem() const;
    // Sends no further item; items already sent may have been carried out and are not undone.
    void StopTransfer();
    void Fail(const std::string& text);
    // One deadline covers the acknowledgement and the read-back of an item.
    void CheckDeadline(std::int64_t now);
    // The item's write came back at `time` (steady ns).
    void OnAcknowledged(std::uint64_t command, RecipeWriteAck ack, std::int64_t time);
    // One sample of a tag offered for read-back; only a sample newer than the acknowledgement
    // that equals the written value exactly confirms the item. After a write whose result is
    // unknown, the next good sample of its tag is kept as the row's read-back.
    void OnReadback(int tag_id, double value, bool valid, std::int64_t sample_time);

    HmiRecipe recipe;
    std::uint64_t index = 0;
    std::uint64_t command_id = 0;
    int state = kIdle;
    std::vector<HmiRecipeTransferRow> rows;
    std::int64_t deadline = 0;       // steady ns
    std::int64_t ack_time = 0;       // steady ns
    std::int64_t unknown_since = 0;  // steady ns; 0 when no row waits to show its read-back
    std::string detail;
};
