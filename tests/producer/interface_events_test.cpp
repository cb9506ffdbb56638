/*
 * Feeds packets into a simulated card's event port and checks what the producer's event classes
 * hand to a consumer. The channel and the interface event give back one packet per read, header
 * first, and report a refused packet to the caller. The trigger event instead skips refused
 * packets, splits a good message into records and queues them in a pool of fixed size. Each object
 * needs its Init on the opened port before it is read. The last trigger tests block a consumer on
 * a second thread and check that Kill or destruction ends its wait with the abort status.
 */
#include "InterfaceLayer/EventModule/EventInterfaceTrigger.h"
#include "event_packets.h"
#include "lc_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

namespace {

const char kCard[] = "/dev/nivra-lc0";
// The fixture opens its port object on this number and Push sends to the same one; if they
// differed, the reads would find no packet.
const uint16_t kEventPort = 3;

class EventPortTest : public OpenPortTest {
protected:
    EventPortTest() : OpenPortTest(kEventPort) {}
    void Push(const std::vector<uint8_t>& packet) { simulator.PushPacket(kCard, kEventPort, packet); }
};

TEST_F(EventPortTest, TheChannelChecksEachPacketsTagLengthPaddingAndCrc) {
    CEventTriggerChannel channel;
    ASSERT_EQ(channel.Init(&port), 0);
    EXPECT_EQ(channel.Init(&port), NIVRA_ERR_IN_USE);
    const std::vector<uint8_t> oneRecord = EventRecordBytes(12, 7, 99);
    // Thirteen bytes need padding in the packet, yet the size reported for the message stays 13.
    // Only this message can serve the NoPadding case.
    std::vector<uint8_t> thirteen = EventRecordBytes(13, 7, 99);
    const struct {
        std::vector<uint8_t> message;
        PacketFault fault;
        int32_t nStatus;
        int32_t nSize;
    } cases[] = {
        {oneRecord, PacketFault::None, 0, 12},
        {thirteen, PacketFault::None, 0, 13},
        {oneRecord, PacketFault::StandardCrc, NIVRA_ERR_CRC, 0},
        {oneRecord, PacketFault::Tag, GC_ERR_INVALID_VALUE, 0},
        {oneRecord, PacketFault::Length, GC_ERR_INVALID_VALUE, 0},
        {thirteen, PacketFault::NoPadding, GC_ERR_INVALID_VALUE, 0},
    };
    // One channel reads all the cases in turn, so a refused packet must leave nothing behind that
    // would spoil the next read.
    for (const auto& each : cases) {
        const std::vector<uint8_t> packet = EventPacket(each.message, each.fault);
        Push(packet);
        uint8_t buffer[LC_EVENT_RECV_SIZE] = {};
        // The size goes in as the buffer's capacity and comes out as the message size, or 0 when
        // the packet is refused, so it is set again for each read.
        int32_t nSize = sizeof buffer;
        EXPECT_EQ(channel.ReadEvent(buffer, &nSize, 1000), each.nStatus)
            << int(each.fault) << " " << each.message.size();
        EXPECT_EQ(nSize, each.nSize);
        if (each.nStatus == 0) {
            // The comparison runs over the packet's full size, as the buffer also holds what
            // surrounds the message, which nSize does not count.
            EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + packet.size()), packet)
                << "the packet as read, header first";
        }
    }
    Push(EventPacket(oneRecord));
    uint8_t small[8];
    int32_t nSize = 8;
    EXPECT_EQ(channel.ReadEvent(small, &nSize, 1000), GC_ERR_INVALID_VALUE)
        << "a packet cut short by the read is refused";
    EXPECT_EQ(nSize, 0);
    // The second read times out because the cut packet was used up by the first; its remaining
    // bytes are not offered as another packet.
    nSize = 8;
    EXPECT_EQ(channel.ReadEvent(small, &nSize, 50), NIVRA_ERR_TIMEOUT);
}

// Matches the 16 bytes GetData fills in: the identifier and the stamp, each as 64 bits, whatever
// the length of the record on the card.
struct EventRecord {
    uint64_t nId = 0;
    uint64_t nStamp = 0;
};

TEST_F(EventPortTest, TheTriggerEventDeliversTheCardsRecordsAndSkipsBadPackets) {
    CIFEventTrigger trigger(&port, "LC-1", 64);
    ASSERT_EQ(trigger.Init(), 0);
    // Two records of 12 and 16 bytes share one message and must come out as two separate events,
    // in order.
    std::vector<uint8_t> two = EventRecordBytes(12, 0x1002, 0x0102030405060708);
    const std::vector<uint8_t> second = EventRecordBytes(16, 0xBEEF, 42);
    two.insert(two.end(), second.begin(), second.end());
    // The bad packets go in first, so the events delivered below show that the trigger event reads
    // on after a refused packet.
    Push(EventPacket(EventRecordBytes(12, 1, 1), PacketFault::StandardCrc));
    Push(EventPacket(EventRecordBytes(12, 2, 2), PacketFault::Tag));
    Push(EventPacket(two));
    Push(EventPacket(EventRecordBytes(9, 3, 3)));
    EventRecord record;
    size_t nSize = sizeof record;
    ASSERT_EQ(trigger.GetData(&record, &nSize, 2000), 0);
    EXPECT_EQ(record.nId, 0x1002u);
    EXPECT_EQ(record.nStamp, 0x0102030405060708u);
    EXPECT_EQ(nSize, 16u);
    ASSERT_EQ(trigger.GetData(&record, &nSize, 2000), 0);
    EXPECT_EQ(record.nId, 0xBEEFu);
    EXPECT_EQ(record.nStamp, 42u);
    EXPECT_EQ(trigger.GetData(&record, &nSize, 200), NIVRA_ERR_TIMEOUT) << "a record length of 9 queues nothing";

    // The queue is empty here, so getting this status and not a timeout shows that the size is
    // checked before any wait. The size needed, 16, is handed back.
    nSize = 15;
    EXPECT_EQ(trigger.GetData(&record, &nSize, 0), NIVRA_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(nSize, 16u);
    INFO_DATATYPE nType = 0;
    size_t nValue = 0;
    size_t nInfo = sizeof nValue;
    // Only the two events handed over are counted; the timed-out call and the one with the short
    // buffer add nothing.
    EXPECT_EQ(trigger.GetInfo(2, &nType, &nValue, &nInfo), 0);
    EXPECT_EQ(nValue, 2u) << "delivered";
    EXPECT_EQ(trigger.GetInfo(3, &nType, &nValue, &nInfo), 0);
    EXPECT_EQ(nValue, 16u);
    EXPECT_EQ(trigger.GetInfo(5, &nType, &nValue, &nInfo), static_cast<int32_t>(0x80000041));
}

TEST_F(EventPortTest, AFullPoolDropsTheOldestEventAndFlushEmptiesTheQueue) {
    CIFEventTrigger trigger(&port, "LC-1", 64);
    ASSERT_EQ(trigger.Init(), 0);
    std::vector<uint8_t> message;
    // The loop runs to the slot count inclusive, making one record more than the pool holds. The
    // stamps count from 0, so the record with stamp 0 is the one that must go.
    for (uint64_t i = 0; i <= LC_EVENT_POOL_SLOTS; ++i) {
        const std::vector<uint8_t> record = EventRecordBytes(12, 5, i);
        message.insert(message.end(), record.begin(), record.end());
    }
    int32_t nTaken = 0;
    // Parsing is called directly, without a packet, so one message can fill the pool. The count
    // taken includes the event that was later pushed out.
    ASSERT_EQ(trigger.ParseEvent(message.data(), static_cast<int32_t>(message.size()), &nTaken), 0);
    EXPECT_EQ(nTaken, static_cast<int32_t>(LC_EVENT_POOL_SLOTS + 1));
    EXPECT_EQ(trigger.DroppedCount(), 1);
    EventRecord record;
    size_t nSize = sizeof record;
    ASSERT_EQ(trigger.GetData(&record, &nSize, 1000), 0);
    EXPECT_EQ(record.nStamp, 1u) << "the oldest event went";
    INFO_DATATYPE nType = 0;
    size_t nQueued = 0;
    size_t nInfo = sizeof nQueued;
    EXPECT_EQ(trigger.GetInfo(1, &nType, &nQueued, &nInfo), 0);
    // One event was dropped and one has been read: of slots + 1 records, slots - 1 are still
    // queued.
    EXPECT_EQ(nQueued, LC_EVENT_POOL_SLOTS - 1);
    EXPECT_EQ(trigger.Flush(), 0);
    EXPECT_EQ(trigger.GetInfo(1, &nType, &nQueued, &nInfo), 0);
    EXPECT_EQ(nQueued, 0u);
    // Flush must give the slots back as well as empty the queue; lost slots would shrink the pool
    // for later events.
    EXPECT_EQ(trigger.FreeCount(), LC_EVENT_POOL_SLOTS);
    EXPECT_EQ(trigger.GetData(&record, &nSize, 50), NIVRA_ERR_TIMEOUT);
}

TEST_F(EventPortTest, KillReleasesAConsumerWaitingWithoutLimit) {
    CIFEventTrigger trigger(&port, "LC-1", 64);
    ASSERT_EQ(trigger.Init(), 0);
    std::future<int32_t> waiting = std::async(std::launch::async, [&] {
        EventRecord record;
        size_t nSize = sizeof record;
        return trigger.GetData(&record, &nSize, ~0ull);
    });
    // A timeout here means the consumer has not returned by itself, so the abort status below
    // comes from Kill.
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    EXPECT_EQ(trigger.Kill(), 0);
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(waiting.get(), GC_ERR_ABORT);
}

TEST_F(EventPortTest, DestroyingTheTriggerEventReleasesAWaitingConsumerFirst) {
    auto trigger = std::make_unique<CIFEventTrigger>(&port, "LC-1", 64);
    ASSERT_EQ(trigger->Init(), 0);
    // The consumer gets a plain pointer, since reset() changes the unique_ptr while the other
    // thread is still inside GetData.
    CIFEventTrigger* pTrigger = trigger.get();
    std::future<int32_t> waiting = std::async(std::launch::async, [pTrigger] {
        EventRecord record;
        size_t nSize = sizeof record;
        return pTrigger->GetData(&record, &nSize, ~0ull);
    });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    trigger.reset();
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(waiting.get(), GC_ERR_ABORT);
}

TEST_F(EventPortTest, TheInterfaceEventReadsOneRawPacketPerCall) {
    CIFEvent event(&port, "LC-1", 64);
    ASSERT_EQ(event.Init(), 0);
    EXPECT_EQ(event.Init(), NIVRA_ERR_IN_USE);
    const std::vector<uint8_t> packet = EventPacket(EventRecordBytes(13, 9, 9));
    Push(packet);
    uint8_t buffer[256] = {};
    size_t nSize = sizeof buffer;
    ASSERT_EQ(event.GetData(buffer, &nSize, 1000), 0);
    // The size is that of the message alone, while the buffer holds the whole packet, as the next
    // comparison shows.
    EXPECT_EQ(nSize, 13u);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + packet.size()), packet);
    Push(EventPacket(EventRecordBytes(12, 1, 1), PacketFault::StandardCrc));
    nSize = sizeof buffer;
    // Unlike the trigger event, which skips a bad packet, this one returns the CRC error to the
    // caller with a size of 0.
    EXPECT_EQ(event.GetData(buffer, &nSize, 1000), NIVRA_ERR_CRC);
    EXPECT_EQ(nSize, 0u);
    EXPECT_EQ(event.Flush(), GC_ERR_NOT_IMPLEMENTED);
}

}  // namespace
