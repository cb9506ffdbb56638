#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "shell/entry/project_switch_request.h"

// The receiving side of the hand-over, as the window sees it: validates each message, keeps the
// latest valid request for the frame loop, and records that the window should come to the front.
// GUI thread only.
class HandoverInbox {
public:
    // locked_runtime is fixed for the life of the process. A locked runtime answers every valid
    // message as taken but only calls on_locked_request_ignored (for its log line).
    HandoverInbox(bool locked_runtime, std::function<void()> on_locked_request_ignored);

    // A raise message only sets the bring-to-front request.
    // Returns the answer for the sender: kHandoverAccepted or kHandoverRefused. A refused message
    // changes nothing. A pending request is overwritten by a newer one, never queued.
    std::uint8_t Receive(std::uint32_t identifier, std::span<const std::uint8_t> text);

    // Moves the pending request out; each request is handed out at most once.
    std::optional<HmiProjectSwitchRequest> TakePendingRequest();

    // True once after a valid message arrived: the second process asked this window to be
    // restored and brought to the front (also in a locked runtime, which ignores the project).
    bool TakeBringToFrontRequest();

private:
    bool locked_runtime_;
    std::function<void()> on_locked_request_ignored_;
    std::optional<HmiProjectSwitchRequest> pending_;
    bool bring_to_front_ = false;
};
