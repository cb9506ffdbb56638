/*
 * Receives hand-over messages over a local socket without blocking the frame loop. Poll accepts
 * new senders and lets Advance carry each connection as far as its data allows: first the header,
 * then the text, then the inbox's verdict and the answer. A half-read message stays in its
 * connection between polls.
 */
#include "shell/entry/handover_listener.h"

#include <algorithm>
#include <span>
#include <utility>

#include "shell/entry/handover_frame.h"
#include "shell/entry/handover_message.h"

using hmi::platform::LocalConnection;

HandoverListener::HandoverListener(hmi::platform::LocalListener listener, std::chrono::milliseconds deadline)
    : listener_(std::move(listener)), deadline_(deadline) {}

HandoverListener HandoverListener::Listen(const std::filesystem::path& socket_file,
                                          std::chrono::milliseconds deadline) {
    return HandoverListener(hmi::platform::LocalListener::Listen(socket_file), deadline);
}

void HandoverListener::Poll(HandoverInbox& inbox) {
    const auto now = std::chrono::steady_clock::now();
    // At the limit no further sender is accepted until a connection ends and frees its place.
    while (connections_.size() < kMaxConnections) {
        auto socket = listener_.Accept();
        if (!socket) break;
        connections_.push_back({std::move(*socket), now + deadline_, {}, kHandoverHeaderBytes});
    }
    // Advance runs before the deadline is checked, so a message that is complete by this poll is
    // still answered even when its time has just run out.
    std::erase_if(connections_,
                  [&](Connection& connection) { return Advance(connection, inbox) || now >= connection.deadline; });
}

bool HandoverListener::Advance(Connection& connection, HandoverInbox& inbox) {
    for (;;) {
        const std::size_t have = connection.received.size();
        // The buffer is grown to the expected size, read into behind the bytes already held, then
        // cut back to what arrived: with 3 of 8 bytes held and 2 more read, it ends at 5.
        connection.received.resize(connection.expected);
        const auto result =
            connection.socket.ReadSome(std::span(connection.received).subspan(have, connection.expected - have));
        connection.received.resize(have + result.bytes);
        if (result.status == LocalConnection::ReadStatus::kWouldBlock) return false;
        // Any other status ends the connection unanswered, and a partial message is dropped with
        // it.
        if (result.status != LocalConnection::ReadStatus::kData) return true;
        if (connection.received.size() < connection.expected) continue;

        const auto header = ReadHandoverHeader(std::span(connection.received).first<kHandoverHeaderBytes>());
        // True only while just the header was awaited and it announces text. A message without
        // text is already complete and falls through to the inbox.
        if (connection.expected == kHandoverHeaderBytes && header.text_bytes > 0) {
            if (header.text_bytes > kHandoverMaxBytes) {
                connection.socket.WriteByte(kHandoverRefused);
                return true;
            }
            // For a 20-byte text this becomes 28, which also makes the header test above false on
            // the next pass. The size limit was checked first, so a sender's count cannot make the
            // buffer grow beyond it.
            connection.expected = kHandoverHeaderBytes + header.text_bytes;
            continue;
        }
        const auto text = std::span(connection.received).subspan(kHandoverHeaderBytes);
        HandoverReceipt receipt = inbox.Read(header.identifier, text);
        // A sender gone before its answer (past its time limit) was told nothing: what it asked is
        // not taken.
        if (connection.socket.WriteByte(receipt.answer)) inbox.Take(std::move(receipt));
        return true;
    }
}
