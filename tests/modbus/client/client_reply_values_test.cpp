// Good replies that the pymodbus server never gives (non-zero counters and status words, event
// logs, FIFO contents, device objects with more to follow) land in the outputs as sent, and the
// requests carry their data bytes as the protocol lays them out.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "modbus/client/raw_peer.h"
#include "modbus/client/test_ports.h"
#include "modbus/modbus_client.h"
#include "modbus/modbus_client_port.h"

namespace {

using Pdu = RawTcpPeer::Pdu;

// A blocking Modbus TCP client for unit 1 on a scripted peer that gives one fixed answer.
struct ScriptedExchange {
    // The reply is captured by copy, so it lives as long as the peer and answers every request
    // alike.
    explicit ScriptedExchange(Pdu reply)
        : peer([reply](const Pdu&) { return reply; }),
          port(makeNetClientPort(ModbusPortType::Tcp, peer.port(), true)),
          client(1, port.get()) {}
    // The first request the peer received, from the unit byte on. Call it after the operation:
    // with no request recorded, at() throws.
    Pdu request() const { return peer.requests().at(0); }

    // The order of these members matters: port needs the number of the listening peer, and client
    // needs the port. Destruction runs the other way, so neither loses what it uses.
    RawTcpPeer peer;
    std::unique_ptr<ModbusClientPort> port;
    ModbusClient client;
};

TEST(ClientReplyValues, DiagnosticsCountersAndStatusWords) {
    // The counter follows the sub-function 0x000B with its high byte first, so 0x12, 0x34 must
    // arrive as 0x1234. Two different bytes would expose a swap.
    ScriptedExchange counter({1, 8, 0, 0x0B, 0x12, 0x34});
    uint16_t value = 0;
    ASSERT_EQ(counter.port->diagnosticsReturnBusMessageCount(&counter.client, 1, &value), StatusGood)
        << counter.client.lastErrorText();
    EXPECT_EQ(value, 0x1234);
    // A counter request still carries a data word, which is zero.
    EXPECT_EQ(counter.request(), (Pdu{1, 8, 0, 0x0B, 0, 0}));

    ScriptedExchange exceptionStatus({1, 7, 0x5A});
    uint8_t status = 0;
    ASSERT_EQ(exceptionStatus.port->readExceptionStatus(&exceptionStatus.client, 1, &status), StatusGood);
    EXPECT_EQ(status, 0x5A);

    ScriptedExchange eventCounter({1, 11, 0xFF, 0xFF, 0x01, 0x02});
    uint16_t word = 0, events = 0;
    ASSERT_EQ(eventCounter.port->getCommEventCounter(&eventCounter.client, 1, &word, &events), StatusGood);
    EXPECT_EQ(word, 0xFFFF);
    EXPECT_EQ(events, 0x0102);

    // The byte count 9 covers three words, status, event count and message count, plus the three
    // event bytes: 6 + 3.
    ScriptedExchange eventLog({1, 12, 9, 0xFF, 0xFF, 0, 3, 0x01, 0x04, 0xA1, 0xA2, 0xA3});
    uint16_t messages = 0;
    uint8_t log[64] = {};
    uint8_t logLength = 0;
    ASSERT_EQ(eventLog.port->getCommEventLog(&eventLog.client, 1, &word, &events, &messages, log, &logLength),
              StatusGood)
        << eventLog.client.lastErrorText();
    EXPECT_EQ(word, 0xFFFF);
    EXPECT_EQ(events, 3);
    EXPECT_EQ(messages, 0x0104);
    // The log length is the byte count less the three words, 9 - 6 = 3. Building the vector from
    // it checks length and content together.
    EXPECT_EQ(std::vector<uint8_t>(log, log + logLength), (std::vector<uint8_t>{0xA1, 0xA2, 0xA3}));
}

TEST(ClientReplyValues, DiagnosticsRequestsCarryTheirDataWord) {
    // The option true, which also asks for the event log to be cleared, travels as 0xFF00. The
    // peer answers with an echo of the request.
    ScriptedExchange restart({1, 8, 0, 0x01, 0xFF, 0x00});
    ASSERT_EQ(restart.port->diagnosticsRestartCommunicationsOption(&restart.client, 1, true), StatusGood)
        << restart.client.lastErrorText();
    EXPECT_EQ(restart.request(), (Pdu{1, 8, 0, 0x01, 0xFF, 0x00}));

    // The delimiter character goes in the high byte of the data word and the low byte is zero.
    ScriptedExchange delimiter({1, 8, 0, 0x03, '|', 0x00});
    ASSERT_EQ(delimiter.port->diagnosticsChangeAsciiInputDelimiter(&delimiter.client, 1, '|'), StatusGood)
        << delimiter.client.lastErrorText();
    EXPECT_EQ(delimiter.request(), (Pdu{1, 8, 0, 0x03, '|', 0x00}));

    // Only as many echoed bytes as were sent reach the caller.
    ScriptedExchange query({1, 8, 0, 0, 1, 2, 3, 4, 5, 6});
    // The reply echoes six bytes for these four. The call still succeeds, and the zeros left in
    // the second half of the output show that 5 and 6 were dropped.
    const uint8_t sent[4] = {1, 2, 3, 4};
    uint8_t echoed[8] = {};
    uint8_t echoedLength = 0;
    ASSERT_EQ(query.port->diagnosticsReturnQueryData(&query.client, 1, sent, 4, echoed, &echoedLength), StatusGood);
    EXPECT_EQ(echoedLength, 4);
    EXPECT_EQ(std::vector<uint8_t>(echoed, echoed + 8), (std::vector<uint8_t>{1, 2, 3, 4, 0, 0, 0, 0}));
}

TEST(ClientReplyValues, FifoAndReadWriteRegistersInHostOrder) {
    // The byte count 6 includes the two-byte register count: 2 + 2 registers of 2 bytes each.
    ScriptedExchange fifo({1, 24, 0, 6, 0, 2, 0x12, 0x34, 0xAB, 0xCD});
    // 31 registers is the most a FIFO reply may hold, so the output has to offer that room.
    uint16_t values[31] = {};
    uint16_t count = 0;
    ASSERT_EQ(fifo.port->readFIFOQueue(&fifo.client, 1, 0x0102, values, &count), StatusGood)
        << fifo.client.lastErrorText();
    EXPECT_EQ(count, 2);
    EXPECT_EQ(values[0], 0x1234);
    EXPECT_EQ(values[1], 0xABCD);
    EXPECT_EQ(fifo.request(), (Pdu{1, 24, 0x01, 0x02}));

    // The byte count 4 covers the two registers read; the reply says nothing about those written.
    ScriptedExchange readWrite({1, 23, 4, 0x00, 0x07, 0x80, 0x01});
    const uint16_t written[2] = {0x0A0B, 0xFFFE};
    uint16_t read[2] = {};
    ASSERT_EQ(readWrite.port->readWriteMultipleRegisters(&readWrite.client, 1, 3, 2, read, 9, 2, written), StatusGood)
        << readWrite.client.lastErrorText();
    EXPECT_EQ(read[0], 0x0007);
    EXPECT_EQ(read[1], 0x8001);
    // The read range (address 3, 2 registers) comes before the write range (address 9, 2
    // registers). Then follow the byte count 4 and the written values, high byte first.
    EXPECT_EQ(readWrite.request(), (Pdu{1, 23, 0, 3, 0, 2, 0, 9, 0, 2, 4, 0x0A, 0x0B, 0xFF, 0xFE}));
}

TEST(ClientReplyValues, DeviceIdentificationWithMoreToFollow) {
    // After the type 0x0E and the read code 2 come conformity 0x82, 0xFF for more to follow, next
    // object 5 and the object count 2. Each object is its number, its length and its text: object
    // 0 is "A", object 1 is "BC".
    ScriptedExchange identification({1, 43, 0x0E, 2, 0x82, 0xFF, 0x05, 2, 0, 1, 'A', 1, 2, 'B', 'C'});
    uint8_t objects[255] = {};
    uint8_t objectsLength = 0, objectCount = 0, conformity = 0, nextObject = 0;
    bool more = false;
    ASSERT_EQ(identification.port->readDeviceIdentification(&identification.client, 1, 2, 0, objects, &objectsLength,
                                                            &objectCount, &conformity, &more, &nextObject),
              StatusGood)
        << identification.client.lastErrorText();
    // The objects are handed over with their number and length bytes, so the output length is 3 +
    // 4 = 7 and the caller has to walk the list.
    EXPECT_EQ(std::vector<uint8_t>(objects, objects + objectsLength),
              (std::vector<uint8_t>{0, 1, 'A', 1, 2, 'B', 'C'}));
    EXPECT_EQ(objectCount, 2);
    EXPECT_EQ(conformity, 0x82);
    EXPECT_TRUE(more);
    EXPECT_EQ(nextObject, 5);
    // The request ends with the object to start from, here 0. A caller that wants the rest would
    // ask again from nextObject.
    EXPECT_EQ(identification.request(), (Pdu{1, 43, 0x0E, 2, 0}));
}

TEST(ClientReplyValues, MultipleCoilsAreSentPacked) {
    // The reply repeats only the start address 20 and the quantity 10, not the coil values.
    ScriptedExchange coils({1, 15, 0, 20, 0, 10});
    // Ten coils take two bytes, lowest bit first: bit 0 of the first byte is coil 20, and the two
    // bits of the second are coils 28 and 29.
    const uint8_t bits[2] = {0b10100101, 0b11};
    ASSERT_EQ(coils.port->writeMultipleCoils(&coils.client, 1, 20, 10, bits), StatusGood)
        << coils.client.lastErrorText();
    // The packed bytes go out unchanged after their byte count, 2.
    EXPECT_EQ(coils.request(), (Pdu{1, 15, 0, 20, 0, 10, 2, 0b10100101, 0b11}));
}

}  // namespace
