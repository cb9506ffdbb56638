#pragma once

#include <string>
#include <vector>

#include "model/records/all_records.h"

// The state of one recipe download. A default value is idle with a fresh recipe copy
// (id 1, "新配方"); resetting to it sends no further item and undoes nothing already sent.
struct HmiRecipeTransfer {
    enum State { kIdle = 0, kReady = 1, kAwaitingAcknowledgement = 2, kAwaitingReadback = 3 };

    static constexpr int kStopped = 6;

    bool InProgress() const { return state >= kReady && state <= kAwaitingReadback; }
    // Sends no further item; items already sent may have been carried out and are not undone.
    void StopTransfer();

    HmiRecipe recipe;
    int state = kIdle;
    std::vector<std::string> report_rows;
    std::string status_text;
    std::string message;
};
