#include "shell/entry/handover_inbox.h"

#include <utility>

#include "shell/entry/handover_message.h"

HandoverInbox::HandoverInbox(bool locked_runtime, std::function<void()> on_locked_request_ignored)
    : locked_runtime_(locked_runtime), on_locked_request_ignored_(std::move(on_locked_request_ignored)) {}

std::uint8_t HandoverInbox::Receive(std::uint32_t identifier, std::span<const std::uint8_t> text) {
    if (identifier == kRaiseWindowIdentifier) {
        if (!text.empty()) return kHandoverRefused;
        bring_to_front_ = true;
        return kHandoverAccepted;
    }
    auto request = ParseHandoverMessage(identifier, text);
    if (!request) return kHandoverRefused;
    bring_to_front_ = true;
    if (locked_runtime_) {
        if (on_locked_request_ignored_) on_locked_request_ignored_();
        return kHandoverAccepted;
    }
    pending_ = std::move(*request);
    return kHandoverAccepted;
}

std::optional<HmiProjectSwitchRequest> HandoverInbox::TakePendingRequest() {
    auto request = std::move(pending_);
    pending_.reset();
    return request;
}

bool HandoverInbox::TakeBringToFrontRequest() { return std::exchange(bring_to_front_, false); }
