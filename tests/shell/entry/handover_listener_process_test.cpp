#include "shell/entry/handover_listener.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <optional>

#include "child_process.h"
#include "handover_bytes.h"
#include "platform/local_socket.h"
#include "shell/entry/handover_frame.h"
#include "shell/entry/handover_message.h"
#include "support/temp_folder.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

constexpr int kNoAnswer = 100;

// A sender process that sends frame as it is; its exit code is the answer byte, or kNoAnswer.
pid_t SendFromChild(const std::filesystem::path& socket_file, const std::vector<std::uint8_t>& frame) {
    return ForkChild([&] {
        const auto result = hmi::platform::ExchangeWithListener(socket_file, frame, 3s);
        return result.status == hmi::platform::LocalExchangeStatus::kAnswered ? result.answer : kNoAnswer;
    });
}

// A connection of our own to the listener's socket, written as a client pleases; -1 when none.
int ConnectTo(const std::filesystem::path& socket_file) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket_file.c_str());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) return fd;
    ::close(fd);
    return -1;
}

// A client process that connects, writes prefix and then only waits: exit 0 once the receiver
// has closed the connection, 1 if it answered anything.
pid_t StallingClient(const std::filesystem::path& socket_file, const std::vector<std::uint8_t>& prefix,
                     ReadySignal& ready) {
    return ForkChild([&] {
        const int fd = ConnectTo(socket_file);
        if (fd < 0) return 2;
        if (!prefix.empty() && ::write(fd, prefix.data(), prefix.size()) != static_cast<ssize_t>(prefix.size())) {
            return 3;
        }
        ready.Signal();
        char byte = 0;
        return ::read(fd, &byte, 1) == 0 ? 0 : 1;
    });
}

// A message read and taken as the listener takes it once its answer reached the sender; its answer.
std::uint8_t Delivered(HandoverInbox& inbox, std::uint32_t identifier, std::span<const std::uint8_t> text) {
    HandoverReceipt receipt = inbox.Read(identifier, text);
    const std::uint8_t answer = receipt.answer;
    inbox.Take(std::move(receipt));
    return answer;
}

// A sender process that sends frame whole and closes its end at once, never reading the answer, as
// one past its time limit has: exit 0 once sent.
pid_t SendAndLeave(const std::filesystem::path& socket_file, const std::vector<std::uint8_t>& frame) {
    return ForkChild([&] {
        const int fd = ConnectTo(socket_file);
        if (fd < 0) return 2;
        const bool sent = ::write(fd, frame.data(), frame.size()) == static_cast<ssize_t>(frame.size());
        ::close(fd);
        return sent ? 0 : 3;
    });
}

class HandoverListenerTest : public ::testing::Test {
protected:
    std::filesystem::path SocketFile() const { return temp_.path() / "AI.Rididod.Editor.sock"; }

    HandoverListener Listen(std::chrono::milliseconds deadline = HandoverListener::kDefaultDeadline) {
        auto listener = HandoverListener::Listen(SocketFile(), deadline);
        EXPECT_TRUE(listener.ok()) << listener.error();
        return listener;
    }

    TempFolder temp_;
};

TEST_F(HandoverListenerTest, EachMalformedPayloadIsRefusedAndChangesNothing) {
    auto listener = Listen();
    HandoverInbox inbox(false, {});
    const auto framed = [](std::uint32_t identifier, const std::u16string& units) {
        return FrameHandover(identifier, Utf16Bytes(units));
    };
    auto odd_length = framed(kHandoverIdentifier, u"E\n/a.hmi\0"s);
    odd_length.push_back(0);
    odd_length[4] += 1;
    auto oversized_header = framed(kHandoverIdentifier, u""s);
    oversized_header[4] = 0x02;  // 65538 bytes announced, none sent
    oversized_header[6] = 0x01;
    auto huge_header = framed(kHandoverIdentifier, u""s);
    huge_header[7] = 0xFF;

    struct Case {
        const char* name;
        std::vector<std::uint8_t> frame;
    };
    const std::vector<Case> cases = {
        {"wrong identifier", framed(0x12345678, u"E\n/a.hmi\0"s)},
        {"empty text", framed(kHandoverIdentifier, u""s)},
        {"odd length", odd_length},
        {"no terminating zero", framed(kHandoverIdentifier, u"E\n/a.hmi"s)},
        {"unknown letter", framed(kHandoverIdentifier, u"X\n/a.hmi\0"s)},
        {"lower-case letter", framed(kHandoverIdentifier, u"r\n/a.hmi\0"s)},
        {"two-letter first line", framed(kHandoverIdentifier, u"ER\n/a.hmi\0"s)},
        {"unpaired surrogate", framed(kHandoverIdentifier, u"E\n\xD801\0"s)},
        {"65538 bytes announced", oversized_header},
        {"4 GiB announced", huge_header},
        {"65538 bytes sent",
         framed(kHandoverIdentifier, u"E\n"s + std::u16string(kHandoverMaxBytes / 2 - 2, u'x') + u"\0"s)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t sender = SendFromChild(SocketFile(), c.frame);
        EXPECT_EQ(WaitForChild(sender, 5s, [&] { listener.Poll(inbox); }), kHandoverRefused);
        EXPECT_FALSE(inbox.TakePendingRequest());
        EXPECT_FALSE(inbox.TakeBringToFrontRequest());
    }
    EXPECT_EQ(listener.open_connections(), 0u);

    // The largest valid message still goes through after all that.
    const auto largest =
        framed(kHandoverIdentifier, u"E\n"s + std::u16string(kHandoverMaxBytes / 2 - 3, u'x') + u"\0"s);
    const pid_t sender = SendFromChild(SocketFile(), largest);
    EXPECT_EQ(WaitForChild(sender, 5s, [&] { listener.Poll(inbox); }), kHandoverAccepted);
    auto request = inbox.TakePendingRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->path.native().size(), kHandoverMaxBytes / 2 - 3);
}

TEST_F(HandoverListenerTest, StallingClientsCannotHangTheReceiver) {
    auto listener = Listen(200ms);
    HandoverInbox inbox(false, {});
    ReadySignal silent_ready;
    const pid_t silent = StallingClient(SocketFile(), {}, silent_ready);
    ASSERT_TRUE(silent_ready.Wait());
    ReadySignal partial_ready;
    const auto partial_frame = FrameHandover(kHandoverIdentifier, Utf16Bytes(u"E\n/a.hmi\0"s));
    const pid_t partial = StallingClient(
        SocketFile(), std::vector<std::uint8_t>(partial_frame.begin(), partial_frame.begin() + 12), partial_ready);
    ASSERT_TRUE(partial_ready.Wait());

    // While both stall, a real sender is served.
    const pid_t sender = SendFromChild(SocketFile(), FrameHandover(kHandoverIdentifier, Utf16Bytes(u"E\n/b.hmi\0"s)));
    EXPECT_EQ(WaitForChild(sender, 5s, [&] { listener.Poll(inbox); }), kHandoverAccepted);
    auto request = inbox.TakePendingRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->path, "/b.hmi");

    // Past their deadline the stalled connections are closed without an answer.
    EXPECT_EQ(WaitForChild(silent, 5s, [&] { listener.Poll(inbox); }), 0);
    EXPECT_EQ(WaitForChild(partial, 5s, [&] { listener.Poll(inbox); }), 0);
    EXPECT_EQ(listener.open_connections(), 0u);
    EXPECT_FALSE(inbox.TakePendingRequest());
}

// When a message is taken, over real connections: only when its answer reached a sender still
// waiting for it, so that a second start that reports a failure never finds its project opened after
// all, and one told it was taken finds it carried out. A sender that left before its answer (past
// its time limit) is told nothing and nothing is taken, nor its window raised, nor a locked runtime's
// report made. While refusing (a close being decided), every message is refused and changes
// nothing; once the refusing ends, the next is taken.
TEST_F(HandoverListenerTest, AMessageIsTakenOnlyWhenItsAnswerReachesAWaitingSender) {
    enum class Sender { kWaits, kLeft };
    struct Case {
        const char* what;
        bool locked;
        bool refusing;
        std::uint32_t identifier;
        std::u16string text;
        Sender sender;
        std::optional<int> answer;  // nothing: the sender left
        bool pending;
        bool raised;
        int reported;
    };
    const std::u16string valid = u"E\n/a.hmi\0"s;
    const Case cases[] = {
        {"a valid request", false, false, kHandoverIdentifier, valid, Sender::kWaits, kHandoverAccepted, true, true, 0},
        {"a raise", false, false, kRaiseWindowIdentifier, u""s, Sender::kWaits, kHandoverAccepted, false, true, 0},
        {"a malformed request", false, false, kHandoverIdentifier, u"X\n\0"s, Sender::kWaits, kHandoverRefused, false,
         false, 0},
        {"a valid request, its sender gone", false, false, kHandoverIdentifier, valid, Sender::kLeft, std::nullopt,
         false, false, 0},
        {"a raise, its sender gone", false, false, kRaiseWindowIdentifier, u""s, Sender::kLeft, std::nullopt, false,
         false, 0},
        {"a valid request while refusing", false, true, kHandoverIdentifier, valid, Sender::kWaits, kHandoverRefused,
         false, false, 0},
        {"a raise while refusing", false, true, kRaiseWindowIdentifier, u""s, Sender::kWaits, kHandoverRefused, false,
         false, 0},
        {"locked: a valid request", true, false, kHandoverIdentifier, valid, Sender::kWaits, kHandoverAccepted, false,
         true, 1},
        {"locked: its sender gone", true, false, kHandoverIdentifier, valid, Sender::kLeft, std::nullopt, false, false,
         0},
        {"locked: while refusing", true, true, kHandoverIdentifier, valid, Sender::kWaits, kHandoverRefused, false,
         false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto listener = Listen();
        int reported = 0;
        HandoverInbox inbox(c.locked, [&] { ++reported; });
        inbox.SetRefusing(c.refusing);
        const auto frame = FrameHandover(c.identifier, Utf16Bytes(c.text));
        if (c.sender == Sender::kWaits) {
            EXPECT_EQ(WaitForChild(SendFromChild(SocketFile(), frame), 5s, [&] { listener.Poll(inbox); }), c.answer);
        } else {
            // The listener meets the connection only once its sender has gone.
            EXPECT_EQ(WaitForChild(SendAndLeave(SocketFile(), frame), 5s), 0);
            for (int poll = 0; poll < 5; ++poll) listener.Poll(inbox);
        }
        EXPECT_EQ(listener.open_connections(), 0u);
        EXPECT_EQ(inbox.TakePendingRequest().has_value(), c.pending);
        EXPECT_EQ(inbox.TakeBringToFrontRequest(), c.raised);
        EXPECT_EQ(reported, c.reported);

        // After a refusal, or a sender gone, the next sender that waits is served as any.
        inbox.SetRefusing(false);
        const pid_t next = SendFromChild(SocketFile(), FrameHandover(kHandoverIdentifier, Utf16Bytes(valid)));
        EXPECT_EQ(WaitForChild(next, 5s, [&] { listener.Poll(inbox); }), kHandoverAccepted);
        EXPECT_EQ(inbox.TakePendingRequest().has_value(), !c.locked);
        EXPECT_TRUE(inbox.TakeBringToFrontRequest());
    }
}

TEST_F(HandoverListenerTest, LockedRuntimeAnswersTakenButOnlyReports) {
    auto listener = Listen();
    int ignored = 0;
    HandoverInbox inbox(true, [&] { ++ignored; });
    const pid_t sender = SendFromChild(SocketFile(), FrameHandover(kHandoverIdentifier, Utf16Bytes(u"L\n/b.hmi\0"s)));
    EXPECT_EQ(WaitForChild(sender, 5s, [&] { listener.Poll(inbox); }), kHandoverAccepted);
    EXPECT_EQ(ignored, 1);
    EXPECT_FALSE(inbox.TakePendingRequest());
    EXPECT_TRUE(inbox.TakeBringToFrontRequest());

    // Refused messages are not reported.
    EXPECT_EQ(Delivered(inbox, kHandoverIdentifier, Utf16Bytes(u"X\n\0"s)), kHandoverRefused);
    EXPECT_EQ(ignored, 1);
}

// One request waits at most, and is handed out once: another while it waits is refused, for its
// sender would be told taken and never see it carried out; a raise is still taken. Once the waiting
// one is taken out, the next is taken.
TEST(HandoverInbox, ARequestWaitingRefusesTheNextAndIsTakenOnce) {
    HandoverInbox inbox(false, {});
    EXPECT_EQ(Delivered(inbox, kHandoverIdentifier, Utf16Bytes(u"A\n/first.hmi\0"s)), kHandoverAccepted);
    EXPECT_TRUE(inbox.TakeBringToFrontRequest());
    EXPECT_EQ(Delivered(inbox, kHandoverIdentifier, Utf16Bytes(u"R\n\0"s)), kHandoverRefused);
    EXPECT_FALSE(inbox.TakeBringToFrontRequest());
    EXPECT_EQ(Delivered(inbox, kRaiseWindowIdentifier, {}), kHandoverAccepted);
    EXPECT_EQ(Delivered(inbox, kHandoverIdentifier, Utf16Bytes(u"e\n\0"s)), kHandoverRefused);
    auto request = inbox.TakePendingRequest();
    ASSERT_TRUE(request);
    EXPECT_TRUE(request->locked);
    EXPECT_TRUE(request->auto_start);
    EXPECT_EQ(request->path, "/first.hmi");
    EXPECT_FALSE(inbox.TakePendingRequest());
    EXPECT_EQ(Delivered(inbox, kHandoverIdentifier, Utf16Bytes(u"R\n\0"s)), kHandoverAccepted);
    request = inbox.TakePendingRequest();
    ASSERT_TRUE(request);
    EXPECT_FALSE(request->locked);
    EXPECT_FALSE(request->auto_start);
    EXPECT_TRUE(request->path.empty());
}

TEST(HandoverInbox, RaiseMessageOnlyBringsTheWindowToTheFront) {
    for (const bool locked : {false, true}) {
        int ignored = 0;
        HandoverInbox inbox(locked, [&] { ++ignored; });
        EXPECT_EQ(Delivered(inbox, kRaiseWindowIdentifier, {}), kHandoverAccepted);
        EXPECT_TRUE(inbox.TakeBringToFrontRequest());
        EXPECT_FALSE(inbox.TakePendingRequest());
        EXPECT_EQ(ignored, 0);
        EXPECT_EQ(Delivered(inbox, kRaiseWindowIdentifier, Utf16Bytes(u"R\n/a.hmi\0"s)), kHandoverRefused);
        EXPECT_FALSE(inbox.TakeBringToFrontRequest());
    }
}

}  // namespace
