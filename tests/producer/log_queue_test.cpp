/*
 * Tests the two parts that carry log lines away from their callers: a ring of preallocated buffers
 * and a UDP sender. The ring is used in pairs of calls, get a buffer and then commit it, on the
 * writing and on the reading side. The sender is checked against a plain receiving socket on the
 * loopback address, with two senders bound to one port.
 */
#include "Logger/BufList.h"
#include "Logger/UdpWorkModule.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstring>

namespace {

// Writes each record's ordinal into its buffer, so a reader can check the order, and returns how
// many fitted. The buffers must hold at least an int.
int FillUntilFull(CBufList& ring) {
    int records = 0;
    while (BUF_NODE* node = ring.GetWriteBuf()) {
        memcpy(node->pBuf, &records, sizeof(records));
        ring.CommitWrite();
        ++records;
    }
    return records;
}

TEST(ProducerLogQueue, RingKeepsOneSlotFreeAndClampsItsCount) {
    CBufList ring;
    EXPECT_EQ(ring.InitBufList(1024, 0, 0), -5);
    ASSERT_EQ(ring.InitBufList(1024, 64, 0), 0);
    EXPECT_EQ(FillUntilFull(ring), 1024);
    EXPECT_EQ(ring.GetCount(), 1024u);
    for (int expected = 0; expected < 1024; ++expected) {
        BUF_NODE* node = ring.GetReadBuf();
        ASSERT_NE(node, nullptr);
        int value = -1;
        memcpy(&value, node->pBuf, sizeof(value));
        EXPECT_EQ(value, expected);
        ring.CommitRead();
    }
    EXPECT_EQ(ring.GetReadBuf(), nullptr);

    // A count within the range holds that many records, as 1024 did above. 5 is outside it, so the
    // ring gets 1024 slots, and with one kept free 1023 records fit.
    ASSERT_EQ(ring.InitBufList(5, 64, 0), 0);
    EXPECT_EQ(FillUntilFull(ring), 1023) << "a count outside 10..1024 gives a ring of 1024 slots";
    ASSERT_EQ(ring.InitBufList(10, 64, 16), 0);
    // This buffer is fetched but not committed, so it takes up no slot and the filling below still
    // reaches 10.
    BUF_NODE* node = ring.GetWriteBuf();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->nBufSize, 64u);
    EXPECT_EQ(node->nBuf2Size, 16u);
    EXPECT_NE(node->pBuf2, nullptr);
    EXPECT_EQ(FillUntilFull(ring), 10);
    ring.ReleaseBufList();
    EXPECT_EQ(ring.GetWriteBuf(), nullptr);
}

TEST(ProducerUdpSender, LoopbackSocketsShareTheirPortAndRefuseBadRequests) {
    CUdpWorkModule first(UDP_LOOPBACK_ADDRESS, 54399, 8192);
    CUdpWorkModule second(UDP_LOOPBACK_ADDRESS, 54399, 8192);
    EXPECT_EQ(first.GetSetupStatus(), 0);
    EXPECT_EQ(second.GetSetupStatus(), 0) << "address reuse lets another logger bind the same port";
    EXPECT_EQ(first.GetLocalPort(), 54399);
    // The refused address leaves the sender usable: its sends below still succeed and come from
    // port 54399.
    EXPECT_EQ(first.CreateSocket(0x0A0B0C0D), UDP_ERR_ADDRESS);
    EXPECT_EQ(first.Send(nullptr), static_cast<int32_t>(0x80000004));
    EXPECT_EQ(UdpSend(nullptr, nullptr), static_cast<int32_t>(0x80000000));

    const int receiver = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // The bind asked for port 0, which lets the system choose a free one; getsockname reads back
    // which it was.
    socklen_t length = sizeof(address);
    getsockname(receiver, reinterpret_cast<sockaddr*>(&address), &length);
    const uint16_t port = ntohs(address.sin_port);

    UDP_SEND_REQUEST empty{"x", 0, UDP_LOOPBACK_ADDRESS, port, false, 0, 0};
    EXPECT_EQ(first.Send(&empty), UDP_ERR_NOT_OPEN);
    const char line[] = "one line\r\n";
    // The status starts at -1, so the 0 checked after the call must have been written by Send. The
    // length leaves out the terminating null.
    UDP_SEND_REQUEST request{line, sizeof(line) - 1, UDP_LOOPBACK_ADDRESS, port, false, 0, -1};
    EXPECT_EQ(first.Send(&request), 0);
    EXPECT_EQ(request.nLength, sizeof(line) - 1);
    EXPECT_EQ(request.nStatus, 0);
    UDP_SEND_REQUEST timed{line, sizeof(line) - 1, UDP_LOOPBACK_ADDRESS, port, true, 1000, 0};
    EXPECT_EQ(second.Send(&timed), 0);
    // The datagrams carry no terminating null; the zeroed buffer supplies it for the string
    // comparison.
    char received[64] = {};
    sockaddr_in from{};
    socklen_t fromLength = sizeof(from);
    for (int datagram = 0; datagram < 2; ++datagram) {
        ASSERT_EQ(recvfrom(receiver, received, sizeof(received), 0, reinterpret_cast<sockaddr*>(&from), &fromLength),
                  static_cast<ssize_t>(sizeof(line) - 1));
        EXPECT_STREQ(received, line);
        EXPECT_EQ(ntohs(from.sin_port), 54399);
    }
    close(receiver);
}

}  // namespace
