/*
 * Decides what each hand-over message is answered and holds what was accepted until the frame loop
 * collects it. Read only judges and changes nothing; Take stores the result. Each accepted receipt
 * must be taken before the next message is read, since Read sees a waiting request only once Take
 * has stored it.
 */
#include "shell/entry/handover_inbox.h"

#include <utility>

HandoverInbox::HandoverInbox(bool locked_runtime, std::function<void()> on_locked_request_ignored)
    : locked_runtime_(locked_runtime), on_locked_request_ignored_(std::move(on_locked_request_ignored)) {}

HandoverReceipt HandoverInbox::Read(std::uint32_t identifier, std::span<const std::uint8_t> text) const {
    HandoverReceipt receipt;
    // A fresh receipt already says refused, so every early return here is a refusal.
    if (refusing_) return receipt;
    if (identifier == kRaiseWindowIdentifier) {
        if (!text.empty()) return receipt;
        receipt.bring_to_front = true;
        receipt.answer = kHandoverAccepted;
        return receipt;
    }
    auto request = ParseHandoverMessage(identifier, text);
    // One request waits at most: a second taken over it would leave the first's sender told its
    // hand-over was taken while it never is.
    if (!request || pending_) return receipt;
    receipt.answer = kHandoverAccepted;
    receipt.bring_to_front = true;
    if (locked_runtime_)
        receipt.locked_request_ignored = true;
    else
        receipt.request = std::move(*request);
    return receipt;
}

void HandoverInbox::Take(HandoverReceipt receipt) {
    if (receipt.answer != kHandoverAccepted) return;
    if (receipt.bring_to_front) bring_to_front_ = true;
    if (receipt.locked_request_ignored && on_locked_request_ignored_) on_locked_request_ignored_();
    if (receipt.request) pending_ = std::move(receipt.request);
}

std::optional<HmiProjectSwitchRequest> HandoverInbox::TakePendingRequest() {
    auto request = std::move(pending_);
    // A moved-from optional still counts as holding a value; without the reset, Read would go on
    // refusing every later request.
    pending_.reset();
    return request;
}

// Reading clears the flag, so several messages arriving between two calls raise the window once.
bool HandoverInbox::TakeBringToFrontRequest() { return std::exchange(bring_to_front_, false); }
