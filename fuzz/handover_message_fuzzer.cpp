// A hand-over as another process of the same user may send it on the local socket: the frame
// header, then the text, read and taken by the window's inbox as the listener does once the
// sender has its answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <utility>

#include "shell/entry/handover_frame.h"
#include "shell/entry/handover_inbox.h"
#include "shell/entry/handover_message.h"

namespace {

char LetterOf(const HmiProjectSwitchRequest& request) {
    if (request.locked) return request.auto_start ? 'A' : 'L';
    return request.editor ? 'E' : 'R';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHandoverHeaderBytes) return 0;
    const std::span<const std::uint8_t> frame(data, size);
    const HandoverHeader header = ReadHandoverHeader(frame.first<kHandoverHeaderBytes>());
    // The listener reads exactly the announced count and refuses a count over the limit unread.
    if (header.text_bytes > kHandoverMaxBytes) return 0;
    const std::span<const std::uint8_t> text = frame.subspan(kHandoverHeaderBytes);
    if (text.size() != header.text_bytes) return 0;

    HandoverInbox inbox(false, [] {});
    HandoverReceipt receipt = inbox.Read(header.identifier, text);
    if (receipt.answer != kHandoverAccepted) return 0;
    inbox.Take(std::move(receipt));
    inbox.TakeBringToFrontRequest();
    const auto request = inbox.TakePendingRequest();
    if (!request) return 0;  // a raise message carries no request

    // What was accepted must survive being sent on again unchanged.
    const auto rebuilt = BuildHandoverText(LetterOf(*request), request->path);
    if (!rebuilt) std::abort();
    const auto again = ParseHandoverMessage(kHandoverIdentifier, *rebuilt);
    if (!again || again->path != request->path || again->editor != request->editor ||
        again->locked != request->locked || again->auto_start != request->auto_start) {
        std::abort();
    }
    return 0;
}
