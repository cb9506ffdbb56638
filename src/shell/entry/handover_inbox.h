#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "shell/entry/handover_message.h"
#include "shell/entry/project_switch_request.h"

// What one message asks, read but not yet taken: the answer its sender is to get, and what the
// inbox takes once the sender has it.
struct HandoverReceipt {
    std::uint8_t answer = kHandoverRefused;
    bool bring_to_front = false;
    // A locked runtime takes a valid request only as far as its log line.
    bool locked_request_ignored = false;
    std::optional<HmiProjectSwitchRequest> request;
};

// The receiving side of the hand-over, as the window sees it: validates each message, keeps one
// valid request at a time for the frame loop, and records that the window should come to the front.
// GUI thread only.
class HandoverInbox {
public:
    // locked_runtime is fixed for the life of the process. A locked runtime answers every valid
    // message as taken but only calls on_locked_request_ignored (for its log line).
    HandoverInbox(bool locked_runtime, std::function<void()> on_locked_request_ignored);

    // Reads a message: its answer, kHandoverAccepted or kHandoverRefused, and what taking it
    // changes. A raise message only brings the window to the front. While refusing, every message is
    // refused; while a request waits, so is every other request.
    HandoverReceipt Read(std::uint32_t identifier, std::span<const std::uint8_t> text) const;
    // Takes what a message read brings, once its sender has the answer: a sender told nothing may
    // report a failure, and must not find its project opened after all. A refused message changes
    // nothing.
    void Take(HandoverReceipt receipt);

    // While a close of the window is being decided, a request taken might never be applied: every
    // message is refused meanwhile.
    void SetRefusing(bool refusing) { refusing_ = refusing; }

    // Moves the pending request out; each request is handed out at most once.
    std::optional<HmiProjectSwitchRequest> TakePendingRequest();

    // True once after a valid message arrived: the second process asked this window to be
    // restored and brought to the front (also in a locked runtime, which ignores the project).
    bool TakeBringToFrontRequest();

private:
    bool locked_runtime_;
    std::function<void()> on_locked_request_ignored_;
    bool refusing_ = false;
    std::optional<HmiProjectSwitchRequest> pending_;
    bool bring_to_front_ = false;
};
