// Failure paths of the request engine and the function codes, against scripted peers that
// answer what a sound server never would.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "modbus/client/raw_peer.h"
#include "modbus/client/test_ports.h"
#include "modbus/modbus_client.h"
#include "modbus/modbus_client_port.h"
#include "modbus/modbus_codecs.h"
#include "modbus/modbus_net_port.h"
#include "modbus/modbus_settings.h"
#include "support/scheduler_times.h"

namespace {

using Pdu = RawTcpPeer::Pdu;

// A client for unit 1 on a blocking Modbus TCP client port to the peer.
struct Connection {
    // With the default blocking port, the tests read the outcome of a plain exchange from a single
    // call. With blocking set to false they repeat the same call until it no longer returns
    // StatusProcessing. The time-out also matters after a failed open, because the next attempt
    // waits for it to pass.
    explicit Connection(const RawTcpPeer& peer, bool blocking = true, uint32_t timeoutMs = 1000)
        : port(makeNetClientPort(ModbusPortType::Tcp, peer.port(), blocking, timeoutMs)), client(1, port.get()) {}
    // The port must stay declared before the client. Members are initialised in declaration order,
    // so the client's constructor would otherwise call get() on a unique_ptr that does not exist
    // yet. The same order makes the client go away before the port it points to.
    std::unique_ptr<ModbusClientPort> port;
    ModbusClient client;
};

// One scripted answer with the status and the exact error text that the read must end with. A
// reply starts with the unit and the function code; the transport framing around it is not part of
// the script.
struct ReplyCase {
    const char* name;
    Pdu reply;  // what the peer answers to a read of 2 holding registers from unit 1
    ModbusStatus status;
    const char* text;
};

// Walks the checks on a read reply from the outside in: exception, unit, function, presence of
// data, byte count, and finally the number of registers. Each malformed reply is meant to trip one
// particular check, which the expected text identifies, since six different faults share
// StatusBadNotCorrectResponse.
TEST(ClientReplyChecks, RegisterReadRepliesAreCheckedInOrder) {
    // An exception sets the top bit of the function code, and its code is merged into the status,
    // so code 2 gives StatusBad | 0x02. Function 0x90 does not belong to a read with 0x03 but
    // still counts as an exception. The last two rows differ in kind: a byte count of 4 followed
    // by 5 bytes contradicts itself, while 6 followed by 6 bytes is consistent but holds three
    // registers where two were asked for.
    const ReplyCase cases[] = {
        {"exception 2", {1, 0x83, 0x02}, StatusBad | 0x02, "Returned Modbus-exception with code 0x2"},
        {"exception 11", {1, 0x83, 0x0B}, StatusBad | 0x0B, "Returned Modbus-exception with code 0xB"},
        {"exception of another code", {1, 0x90, 0x04}, StatusBad | 0x04, "Returned Modbus-exception with code 0x4"},
        {"exception without code", {1, 0x83}, StatusBadNotCorrectResponse, "Returned Modbus-exception but code missed"},
        {"another unit",
         {2, 0x03, 4, 0, 1, 0, 2},
         StatusBadNotCorrectResponse,
         "Not correct response. Requested unit (unit) is not equal to responsed"},
        {"another function",
         {1, 0x04, 4, 0, 1, 0, 2},
         StatusBadNotCorrectResponse,
         "Not correct response. Requested function is not equal to responsed"},
        {"no data", {1, 0x03}, StatusBadNotCorrectResponse, "FC03. No data was received"},
        {"byte count beyond data",
         {1, 0x03, 4, 0, 1, 0, 2, 0},
         StatusBadNotCorrectResponse,
         "FC03. Incorrect received data size"},
        {"too many registers",
         {1, 0x03, 6, 0, 1, 0, 2, 0, 3},
         StatusBadNotCorrectResponse,
         "FC03. Count of registers is not match received one"},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new peer and connection for each row, so that neither an error text nor a port state
        // left by one reply can decide the result of the next.
        RawTcpPeer peer([&](const Pdu&) { return c.reply; });
        Connection connection(peer);
        // The outputs start with a pattern that no scripted reply contains, so a value copied
        // before the reply was fully checked would show up.
        uint16_t values[2] = {0xAAAA, 0xAAAA};
        EXPECT_EQ(connection.client.readHoldingRegisters(0, 2, values), c.status);
        EXPECT_STREQ(connection.client.lastErrorText(), c.text);
        EXPECT_EQ(values[0], 0xAAAA) << "a refused reply must leave the outputs untouched";
    }
}

// Registers travel high byte first, so the bytes 0x12 0x34 must arrive as 0x1234 whatever the byte
// order of the host. The request is compared as well: unit 1, function 3, offset 7 and count 2,
// the last two as 16-bit big-endian numbers.
TEST(ClientReplyChecks, GoodRegisterReplyIsConvertedToHostOrder) {
    RawTcpPeer peer([](const Pdu&) { return Pdu{1, 0x03, 4, 0x12, 0x34, 0xAB, 0xCD}; });
    Connection connection(peer);
    uint16_t values[2] = {};
    ASSERT_EQ(connection.client.readHoldingRegisters(7, 2, values), StatusGood);
    EXPECT_EQ(values[0], 0x1234);
    EXPECT_EQ(values[1], 0xABCD);
    EXPECT_EQ(peer.requests().at(0), (Pdu{1, 0x03, 0, 7, 0, 2}));
}

// A single write is confirmed by a reply that repeats the request. A reply of the right size is
// still a failure when its offset or value differs, because the device then reports having written
// something else.
TEST(ClientReplyChecks, SingleWritesMustEchoOffsetAndValue) {
    struct EchoCase {
        const char* name;
        // Selects the call: true writes coil 10 with function 5, false writes 0x1234 to register
        // 10 with function 6.
        bool coil;
        Pdu reply;
        ModbusStatus status;
        // Compared for the failing rows only; the rows that end in StatusGood leave it empty.
        const char* text;
    };
    // Switching a coil on is sent as 0xFF 0x00, so an echo of 0 0 means "off" and must be refused.
    // The changed register value, 0x1235 against 0x1234, differs in the lowest bit alone, which a
    // comparison of just the high byte would miss.
    const EchoCase cases[] = {
        {"coil echoed", true, {1, 0x05, 0, 10, 0xFF, 0}, StatusGood, ""},
        {"coil echoes another value",
         true,
         {1, 0x05, 0, 10, 0, 0},
         StatusBadNotCorrectResponse,
         "FC05. Requested value is not match received one"},
        {"coil echoes another offset",
         true,
         {1, 0x05, 0, 11, 0xFF, 0},
         StatusBadNotCorrectResponse,
         "FC05. Requested offset is not match received one"},
        {"coil echo too short",
         true,
         {1, 0x05, 0, 10, 0xFF},
         StatusBadNotCorrectResponse,
         "FC05. Incorrect received data size"},
        {"register echoed", false, {1, 0x06, 0, 10, 0x12, 0x34}, StatusGood, ""},
        {"register echoes another value",
         false,
         {1, 0x06, 0, 10, 0x12, 0x35},
         StatusBadNotCorrectResponse,
         "FC06. Requested value is not match received one"},
        {"register echoes another offset",
         false,
         {1, 0x06, 0, 9, 0x12, 0x34},
         StatusBadNotCorrectResponse,
         "FC06. Requested offset is not match received one"},
    };
    for (const EchoCase& c : cases) {
        SCOPED_TRACE(c.name);
        RawTcpPeer peer([&](const Pdu&) { return c.reply; });
        Connection connection(peer);
        const ModbusStatus status =
            c.coil ? connection.client.writeSingleCoil(10, true) : connection.client.writeSingleRegister(10, 0x1234);
        EXPECT_EQ(status, c.status);
        if (c.status != StatusGood) {
            EXPECT_STREQ(connection.client.lastErrorText(), c.text);
        }
        // Checked for the failing rows too: it shows that the request itself was right and that
        // the reply caused the failure.
        EXPECT_EQ(peer.requests().at(0), c.coil ? (Pdu{1, 0x05, 0, 10, 0xFF, 0}) : (Pdu{1, 0x06, 0, 10, 0x12, 0x34}));
    }
}

// Runs one call per row against a reply that is wrong in one respect for that function code. The
// status is the same for the whole table, so the text is what proves that the intended check
// fired.
TEST(ClientReplyChecks, EachCodeChecksItsOwnReply) {
    struct CodeCase {
        const char* name;
        Pdu reply;
        // Receives both the port and the client, because some functions are called here on the
        // port with an explicit client and unit, others on the client, which supplies its own
        // unit.
        std::function<ModbusStatus(ModbusClientPort*, ModbusClient*)> call;
        const char* text;
    };
    // Shared output and input buffers for the table. The lambdas hold them by reference, so they
    // have to be declared outside the table and live until the loop below has finished. Their
    // contents are not checked.
    uint8_t bytes[255];
    uint8_t byteCount = 0;
    uint16_t words[127];
    uint16_t a = 0, b = 0, c = 0;
    // Several rows turn on a small calculation. Nine coils need two bytes, so a byte count of 1 is
    // refused for FC01 although one byte does follow. FC12 announces 7 bytes and brings 6. FC24
    // announces 4 bytes, but a FIFO count of 2 needs 2 bytes for the count and 4 for the
    // registers, 6 in total.
    const CodeCase cases[] = {
        {"FC01 byte count",
         {1, 1, 1, 0xFF},
         [&](ModbusClientPort* p, ModbusClient* cl) { return p->readCoils(cl, 1, 0, 9, bytes); },
         "FC01. 'ByteCount' is not match received one"},
        {"FC02 size",
         {1, 2, 2, 0xFF},
         [&](ModbusClientPort* p, ModbusClient* cl) { return p->readDiscreteInputs(cl, 1, 0, 9, bytes); },
         "FC02. Incorrect received data size"},
        {"FC04 no data",
         {1, 4},
         [&](ModbusClientPort*, ModbusClient* cl) { return cl->readInputRegisters(0, 1, words); },
         "FC04. No data was received"},
        {"FC07 size",
         {1, 7},
         [&](ModbusClientPort* p, ModbusClient* cl) { return p->readExceptionStatus(cl, 1, bytes); },
         "FC07. Incorrect received data size"},
        {"FC08 size",
         {1, 8, 0, 0x0B, 0},
         [&](ModbusClientPort* p, ModbusClient* cl) { return p->diagnosticsReturnBusMessageCount(cl, 1, &a); },
         "FC08. ReturnBusMessageCount. Incorrect received data size"},
        {"FC08 sub-function",
         {1, 8, 0, 0x0C, 0, 0},
         [&](ModbusClientPort* p, ModbusClient* cl) { return p->diagnosticsReturnBusMessageCount(cl, 1, &a); },
         "FC08. ReturnBusMessageCount. 'Subfunc' is not match received one"},
        {"FC08 cleared data",
         {1, 8, 0, 0x14, 0, 1},
         [&](ModbusClientPort* p, ModbusClient* cl) { return p->diagnosticsClearOverrunCounterAndFlag(cl, 1); },
         "FC08. ClearOverrunCounterAndFlag. 'Data' is not match received one"},
        {"FC08 query sub-function",
         {1, 8, 0, 1, 5},
         [&](ModbusClientPort* p, ModbusClient* cl) {
             // A local array is enough here, because the blocking port completes the exchange
             // within this one call.
             const uint8_t query[1] = {5};
             return p->diagnosticsReturnQueryData(cl, 1, query, 1, bytes, &byteCount);
         },
         "FC08. ReturnQueryData. 'Subfunc' is not match received one"},
        {"FC11 size",
         {1, 11, 0, 0, 0},
         [&](ModbusClientPort* p, ModbusClient* cl) { return p->getCommEventCounter(cl, 1, &a, &b); },
         "FC11. Incorrect received data size"},
        {"FC12 byte count",
         {1, 12, 7, 0, 0, 0, 1, 0, 2},
         [&](ModbusClientPort* p, ModbusClient* cl) {
             return p->getCommEventLog(cl, 1, &a, &b, &c, bytes, &byteCount);
         },
         "FC12. 'ByteCount' doesn't match with received data size"},
        {"FC15 count",
         {1, 15, 0, 3, 0, 9},
         [&](ModbusClientPort* p, ModbusClient* cl) { return p->writeMultipleCoils(cl, 1, 3, 10, bytes); },
         "FC15. Requested count is not match received one"},
        {"FC16 offset",
         {1, 16, 0, 4, 0, 2},
         [&](ModbusClientPort*, ModbusClient* cl) { return cl->writeMultipleRegisters(3, 2, words); },
         "FC16. Requested offset is not match received one"},
        {"FC17 byte count",
         {1, 17, 3, 1, 0xFF},
         [&](ModbusClientPort* p, ModbusClient* cl) { return p->reportServerID(cl, 1, bytes, &byteCount); },
         "FC17. 'ByteCount' parameter doesn't match actual data size"},
        {"FC22 or mask",
         {1, 22, 0, 1, 0, 2, 0, 4},
         [&](ModbusClientPort* p, ModbusClient* cl) { return p->maskWriteRegister(cl, 1, 1, 2, 3); },
         "FC22. Requested 'OrMask' is not match received one"},
        {"FC23 count",
         {1, 23, 2, 0, 1},
         [&](ModbusClientPort* p, ModbusClient* cl) {
             // Reads 2 registers and writes 1. The reply's byte count of 2 is correct for its own
             // data but amounts to one register, so it has to be measured against the read count
             // and not the write count.
             return p->readWriteMultipleRegisters(cl, 1, 0, 2, words, 0, 1, words);
         },
         "FC23. Count registers to read is not match received one"},
        {"FC24 FIFO count",
         {1, 24, 0, 4, 0, 2, 0, 1},
         [&](ModbusClientPort* p, ModbusClient* cl) { return p->readFIFOQueue(cl, 1, 0, words, &a); },
         "FC24. 'ByteCount' parameter doesn't match 'FIFOCount'"},
        {"FC43 MEI type",
         {1, 43, 0x0D, 1, 1, 0, 0, 0},
         [&](ModbusClientPort* p, ModbusClient* cl) {
             // Asks with device ID code 1. The reply carries 0x0D where the MEI type 0x0E belongs,
             // while its code matches, so the type alone is at fault.
             return p->readDeviceIdentification(cl, 1, 1, 0, bytes, &byteCount, nullptr, nullptr, nullptr, nullptr);
         },
         "FC43. MEI Type mismatch in response"},
        {"FC43 code",
         {1, 43, 0x0E, 2, 1, 0, 0, 0},
         [&](ModbusClientPort* p, ModbusClient* cl) {
             // Here the MEI type 0x0E is right, which lets the check get as far as the code: 1 was
             // asked for and 2 came back.
             return p->readDeviceIdentification(cl, 1, 1, 0, bytes, &byteCount, nullptr, nullptr, nullptr, nullptr);
         },
         "FC43. Read Device ID code mismatch in response"},
    };
    for (const CodeCase& code : cases) {
        SCOPED_TRACE(code.name);
        RawTcpPeer peer([&](const Pdu&) { return code.reply; });
        Connection connection(peer);
        EXPECT_EQ(code.call(connection.port.get(), &connection.client), StatusBadNotCorrectResponse);
        EXPECT_STREQ(connection.client.lastErrorText(), code.text);
    }
}

// Coils are packed lowest bit first. 0x05 sets coils 0 and 2, and 0x02 in the second byte sets
// coil 9. Ten coils leave six bits of that byte unused; the eleventh element keeps its 0xAA and
// shows that those bits are not unpacked.
TEST(ClientReplyChecks, UnpackedCoilsFillExactlyTheCount) {
    RawTcpPeer peer([](const Pdu&) { return Pdu{1, 0x01, 2, 0x05, 0x02}; });
    Connection connection(peer);
    uint8_t values[11];
    std::fill(values, values + 11, 0xAA);
    ASSERT_EQ(connection.client.readCoilsUnpacked(0, 10, values), StatusGood);
    EXPECT_EQ(std::vector<uint8_t>(values, values + 11), (std::vector<uint8_t>{1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0xAA}));
}

// A non-blocking caller repeats its call and may pass another count on a later call: the
// unpacking must never reach past the packed buffer.
TEST(ClientReplyChecks, UnpackedBitReadsCheckTheCountOnEveryCall) {
    // The answer is held back for 50 ms, so the first call below returns while its request is
    // still pending and the count can be changed in the middle of it.
    RawTcpPeer peer([](const Pdu&) { return Pdu{1, 0x01, 2, 0x05, 0x02}; }, 50);
    Connection connection(peer, false);
    uint8_t values[10];
    ASSERT_EQ(connection.client.readCoilsUnpacked(0, 10, values), StatusProcessing);
    // As large as the count that is passed, so that even a faulty unpacking would write into owned
    // memory and be caught by the count of 0xAA below. The limit of 2040 coils corresponds to 255
    // packed bytes, the largest number a one-byte count can state.
    std::vector<uint8_t> tooMany(60000, 0xAA);
    EXPECT_EQ(untilDone([&] { return connection.client.readCoilsUnpacked(0, 60000, tooMany.data()); }),
              StatusBadNotCorrectRequest);
    EXPECT_STREQ(connection.client.lastErrorText(), "FC01. Requested count of coils 60000 is too large (max=2040)");
    EXPECT_EQ(std::count(tooMany.begin(), tooMany.end(), 0xAA), 60000);
    // The client port is free again for the next request.
    ASSERT_EQ(untilDone([&] { return connection.client.readCoilsUnpacked(0, 10, values); }), StatusGood);
    EXPECT_EQ(std::vector<uint8_t>(values, values + 10), (std::vector<uint8_t>{1, 0, 1, 0, 0, 0, 0, 0, 0, 1}));
}

TEST(ClientReplyChecks, FifoAndFileRecordRepliesAreBounded) {
    // A FIFO count of 32 (byte count 66).
    Pdu fifo = {1, 24, 0, 66, 0, 32};
    // Adds the 64 bytes of 32 registers. With the 2 bytes of the FIFO count this makes the
    // announced 66, so the sizes agree and the limit of 31 is the one thing that can refuse the
    // reply. That refusal has the status StatusBad | 0x03, not StatusBadNotCorrectResponse as with
    // the malformed file record replies.
    fifo.resize(fifo.size() + 64, 0);
    RawTcpPeer fifoPeer([&](const Pdu&) { return fifo; });
    Connection fifoConnection(fifoPeer);
    uint16_t values[31];
    uint16_t count = 0;
    EXPECT_EQ(fifoConnection.port->readFIFOQueue(&fifoConnection.client, 1, 0, values, &count), StatusBad | 0x03);
    EXPECT_STREQ(fifoConnection.client.lastErrorText(), "FC24. 'FIFOCount' is bigger than 31");

    // Requests two registers. The replies below therefore nest two lengths: 6 bytes in total, of
    // which one is the inner length 5, covering the reference type and 4 bytes of data.
    const ModbusFileRecord record{1, 2, 2};
    uint8_t data[255];
    uint8_t length = 0;
    // Both lengths are right and only the reference type is wrong, so the refusal cannot come from
    // a size check.
    RawTcpPeer typePeer([](const Pdu&) { return Pdu{1, 20, 6, 5, 0x07, 0, 1, 0, 2}; });
    Connection typeConnection(typePeer);
    EXPECT_EQ(typeConnection.port->readFileRecord(&typeConnection.client, 1, &record, 1, data, &length),
              StatusBadNotCorrectResponse);
    EXPECT_STREQ(typeConnection.client.lastErrorText(), "FC20. Incorrect Reference Type 7 in record 0 (expected 0x06)");

    // A sub-response claiming more bytes than the reply holds would run past the caller's buffer.
    RawTcpPeer longPeer([](const Pdu&) { return Pdu{1, 20, 6, 251, 0x06, 0, 1, 0, 2}; });
    Connection longConnection(longPeer);
    EXPECT_EQ(longConnection.port->readFileRecord(&longConnection.client, 1, &record, 1, data, &length),
              StatusBadNotCorrectResponse);
    EXPECT_STREQ(longConnection.client.lastErrorText(), "FC20. Incorrect record data length: 251");

    // The accepted counterpart of the two replies above, with the right inner length and reference
    // type. It guards against checks so strict that they refuse sound replies as well.
    RawTcpPeer goodPeer([](const Pdu&) { return Pdu{1, 20, 6, 5, 0x06, 0x12, 0x34, 0xAB, 0xCD}; });
    Connection goodConnection(goodPeer);
    ASSERT_EQ(goodConnection.port->readFileRecord(&goodConnection.client, 1, &record, 1, data, &length), StatusGood);
    // The length handed back counts the data alone, 4 bytes here, without the inner length and the
    // reference type. The two bytes of each register are swapped: 0x12 0x34 on the wire is stored
    // as 0x34 0x12, the layout of 0x1234 on a little-endian host.
    EXPECT_EQ(std::vector<uint8_t>(data, data + length), (std::vector<uint8_t>{0x34, 0x12, 0xCD, 0xAB}));
    // The byte count 7 covers one record description: the reference type 6 followed by three
    // 16-bit numbers.
    EXPECT_EQ(goodPeer.requests().at(0), (Pdu{1, 20, 7, 6, 0, 1, 0, 2, 0, 2}));
}

// Calls each function just beyond its limit and expects a refusal with nothing on the wire, then
// sends two requests exactly at the limit. The second half matters as much as the first: a limit
// set one too low would pass the refusals.
TEST(ClientArgumentChecks, LimitsRefuseBeforeSendingAnything) {
    // The empty replies make the two requests at the limit end in a bad response, a status
    // distinct from the bad request of a local refusal. The status thus tells whether a call got
    // past the limit.
    RawTcpPeer peer([](const Pdu& request) { return request[1] == 3 ? Pdu{1, 3, 0} : Pdu{1, 1, 0}; });
    Connection connection(peer);
    ModbusClientPort* cp = connection.port.get();
    ModbusClient* c = &connection.client;
    // Sized for the refused counts, not for the permitted ones: 2041 bits take 256 bytes, and the
    // register array likewise holds 128 elements.
    uint8_t bits[256];
    uint16_t registers[128];
    uint8_t bytes[255];
    uint8_t length = 0;
    std::vector<ModbusFileRecord> records(36, ModbusFileRecord{1, 1, 1});

    EXPECT_EQ(cp->readCoils(c, 1, 0, 2041, bits), StatusBadNotCorrectRequest);
    EXPECT_STREQ(c->lastErrorText(), "FC01. Requested count of coils 2041 is too large (max=2040)");
    EXPECT_EQ(cp->readDiscreteInputs(c, 1, 0, 2041, bits), StatusBadNotCorrectRequest);
    EXPECT_STREQ(c->lastErrorText(), "FC02. Requested count of inputs 2041 is too large (max=2040)");
    EXPECT_EQ(c->readHoldingRegisters(0, 128, registers), StatusBadNotCorrectRequest);
    EXPECT_STREQ(c->lastErrorText(), "FC03. Requested count of registers 128 is too large (max=127)");
    EXPECT_EQ(c->readInputRegisters(0, 128, registers), StatusBadNotCorrectRequest);
    EXPECT_EQ(cp->writeMultipleCoils(c, 1, 0, 2041, bits), StatusBadNotCorrectRequest);
    EXPECT_STREQ(c->lastErrorText(), "FC15. Requested count of coils 2041 is too large (max=2040)");
    EXPECT_EQ(c->writeMultipleRegisters(0, 128, registers), StatusBadNotCorrectRequest);
    EXPECT_STREQ(c->lastErrorText(), "FC16. Requested count of registers 128 is too large (max=127)");
    EXPECT_EQ(cp->readWriteMultipleRegisters(c, 1, 0, 1, registers, 0, 128, registers), StatusBadNotCorrectRequest);
    EXPECT_STREQ(c->lastErrorText(), "FC23. Requested count of registers (read=1, write=128) is too large (max=127)");
    EXPECT_EQ(cp->diagnosticsReturnQueryData(c, 1, bytes, 254, bytes, &length), StatusBadNotCorrectRequest);
    EXPECT_STREQ(c->lastErrorText(), "FC08. ReturnQueryData. Input data size 254 is too large (max=253)");
    EXPECT_EQ(cp->readFileRecord(c, 1, records.data(), 36, bytes, &length), StatusBadNotCorrectRequest);
    EXPECT_STREQ(c->lastErrorText(), "FC20. Requested records count 36 is too large (max=35)");
    // From here on one record is passed, so the record count is within its limit and the length
    // alone causes the refusal.
    records[0].recordLength = 252;
    EXPECT_EQ(cp->readFileRecord(c, 1, records.data(), 1, bytes, &length), StatusBadNotCorrectRequest);
    EXPECT_STREQ(c->lastErrorText(), "FC20. Requested record buffer len is too large (max=251)");
    // A written record carries a 7-byte description in front of its data. 123 registers are 246
    // bytes, 253 with the description, which is over 251; 122 registers would give exactly 251.
    records[0].recordLength = 123;  // 7 + 246 bytes
    EXPECT_EQ(cp->writeFileRecord(c, 1, records.data(), 1, registers, &length), StatusBadNotCorrectRequest);
    EXPECT_STREQ(c->lastErrorText(), "FC21. Requested record buffer len is too large (max=251)");
    EXPECT_EQ(cp->readDeviceIdentification(c, 1, 5, 0, bytes, &length, nullptr, nullptr, nullptr, nullptr),
              StatusBadNotCorrectRequest);
    EXPECT_STREQ(c->lastErrorText(), "FC43. Invalid Read Device ID code");
    // Within the count limits, but 9 + 252 data bytes do not fit a frame.
    EXPECT_EQ(cp->readWriteMultipleRegisters(c, 1, 0, 1, registers, 0, 126, registers), StatusBadWriteBufferOverflow);
    EXPECT_STREQ(c->lastErrorText(), "NET. Write-buffer overflow");
    // Covers the frame overflow too: a request that turns out too long while it is being put
    // together must not leave in part.
    EXPECT_TRUE(peer.requests().empty());

    // The limits themselves are sent (the peer's empty answers then fail their checks).
    EXPECT_EQ(cp->readCoils(c, 1, 0, 2040, bits), StatusBadNotCorrectResponse);
    EXPECT_EQ(c->readHoldingRegisters(0, 127, registers), StatusBadNotCorrectResponse);
    // Exactly two, so none of the refused calls was kept back and sent later together with a valid
    // one.
    ASSERT_EQ(peer.requests().size(), 2u);
    // 0x07F8 is 2040, the largest permitted number of coils.
    EXPECT_EQ(peer.requests()[0], (Pdu{1, 1, 0, 0, 0x07, 0xF8}));
    EXPECT_EQ(peer.requests()[1], (Pdu{1, 3, 0, 0, 0, 127}));
}

TEST(ClientReplyChecks, FrameCodecFailuresCarryThePortsText) {
    // RTU over TCP: a reply whose CRC is wrong, then a good one.
    bool corrupt = true;
    // Raw framing hands the bytes over as they are, so the script has to supply the checksum
    // itself and the recorded request below includes one.
    RawTcpPeer peer(
        [&](const Pdu&) {
            Pdu reply = {1, 3, 2, 0, 5, 0, 0};
            // The checksum covers the first five bytes, from the unit to the value, and leaves out
            // the two placeholders that it then replaces. RTU sends it low byte first, the reverse
            // of the order used for register values.
            const uint16_t crc = corrupt ? 0x1234 : ModbusCrc16(reply.data(), 5);
            reply[5] = static_cast<uint8_t>(crc);
            reply[6] = static_cast<uint8_t>(crc >> 8);
            return reply;
        },
        0, RawTcpPeer::Framing::Raw);
    std::unique_ptr<ModbusClientPort> port(makeNetClientPort(ModbusPortType::RtuOverTcp, peer.port(), true));
    ModbusClient client(1, port.get());
    uint16_t value = 0;
    EXPECT_EQ(client.readHoldingRegisters(0, 1, &value), StatusBadCrc);
    EXPECT_STREQ(client.lastErrorText(), "RTU. Wrong CRC");
    corrupt = false;
    // The same client and port must recover after the checksum error, without being set up again.
    EXPECT_EQ(client.readHoldingRegisters(0, 1, &value), StatusGood);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(peer.requests().at(0), (Pdu{1, 3, 0, 0, 0, 1, 0x84, 0x0A}));
}

// Unit 0 addresses all devices, and none of them answers. The calls must therefore report success
// once the request is written instead of running into the 2 s time-out. A read is treated the same
// way: it succeeds and leaves its output unchanged.
TEST(ClientEngine, BroadcastIsWrittenAndNotAnswered) {
    RawTcpPeer peer([](const Pdu&) { return Pdu{}; });
    Connection connection(peer, true, 2000);
    connection.client.setUnit(0);
    EXPECT_EQ(connection.client.writeSingleRegister(5, 77), StatusGood);
    uint16_t value = 0xAAAA;
    EXPECT_EQ(connection.client.readHoldingRegisters(5, 1, &value), StatusGood);
    EXPECT_EQ(value, 0xAAAA);
    // The client does not wait for an answer, so its calls can return before the peer has read the
    // requests. Looking at the list without this wait would be a race.
    ASSERT_TRUE(peer.waitForRequests(2));
    EXPECT_EQ(peer.requests()[0], (Pdu{0, 6, 0, 5, 0, 77}));
}

TEST(ClientEngine, SetUnitChangesOnlyTheNextFrames) {
    // The reply repeats the requested unit both as its address and as the register value, so the
    // value read tells which unit the request went to.
    RawTcpPeer peer([](const Pdu& request) { return Pdu{request[0], 3, 2, 0, request[0]}; });
    Connection connection(peer);
    uint16_t value = 0;
    ASSERT_EQ(connection.client.readHoldingRegisters(0, 1, &value), StatusGood);
    EXPECT_EQ(value, 1);
    connection.client.setUnit(9);
    ASSERT_EQ(connection.client.readHoldingRegisters(0, 1, &value), StatusGood);
    EXPECT_EQ(value, 9);
    EXPECT_EQ(peer.requests().at(1).at(0), 9);
}

// Two clients share one port, which carries one request at a time. The second is told
// StatusProcessing until the first has its reply, and gets its turn by repeating its call.
TEST(ClientEngine, SecondClientWaitsWhileTheFirstRequestIsInFlight) {
    RawTcpPeer peer([](const Pdu& request) { return Pdu{request[0], 3, 2, 0, request[0]}; }, 100);
    std::unique_ptr<ModbusClientPort> port(makeNetClientPort(ModbusPortType::Tcp, peer.port(), false));
    ModbusClient first(1, port.get());
    ModbusClient second(2, port.get());
    uint16_t firstValue = 0, secondValue = 0;

    ModbusStatus status = first.readHoldingRegisters(0, 1, &firstValue);
    // Repeats the first call until the peer has recorded the request. Only then is it certain that
    // the second client meets a request on its way and not one that is still connecting.
    while (ModbusIsProcessing(status) && peer.requests().empty())
        status = first.readHoldingRegisters(0, 1, &firstValue);
    ASSERT_TRUE(ModbusIsProcessing(status)) << "the peer answers after 100 ms";
    EXPECT_EQ(second.readHoldingRegisters(0, 1, &secondValue), StatusProcessing);
    EXPECT_EQ(untilDone([&] { return first.readHoldingRegisters(0, 1, &firstValue); }), StatusGood);
    EXPECT_EQ(firstValue, 1);
    EXPECT_EQ(peer.requests().size(), 1u) << "nothing may be sent for the waiting client";

    EXPECT_EQ(untilDone([&] { return second.readHoldingRegisters(0, 1, &secondValue); }), StatusGood);
    EXPECT_EQ(secondValue, 2);
    ASSERT_EQ(peer.requests().size(), 2u);
    EXPECT_EQ(peer.requests()[1][0], 2);
}

TEST(ClientEngine, ChangedSettingsReopenThePortAndSendTheSameRequest) {
    // The two peers answer with different values, so the result shows which of them was reached.
    RawTcpPeer before([](const Pdu&) { return Pdu{1, 3, 2, 0, 1}; });
    RawTcpPeer after([](const Pdu&) { return Pdu{1, 3, 2, 0, 2}; });
    Connection connection(before);
    uint16_t value = 0;
    ASSERT_EQ(connection.client.readHoldingRegisters(0, 1, &value), StatusGood);
    EXPECT_EQ(value, 1);

    static_cast<ModbusNetPort*>(connection.port->port())->setPort(after.port());
    // Even a blocking port returns StatusProcessing once when its settings have changed. The
    // request is held, and the caller has to repeat the same call to have the port reopened and
    // the request sent.
    EXPECT_EQ(connection.client.readHoldingRegisters(4, 1, &value), StatusProcessing);
    EXPECT_EQ(connection.client.readHoldingRegisters(4, 1, &value), StatusGood);
    EXPECT_EQ(value, 2);
    ASSERT_EQ(after.requests().size(), 1u);
    EXPECT_EQ(after.requests()[0], (Pdu{1, 3, 0, 4, 0, 1}));
    // Still the single request from before the change; the old connection must not receive the new
    // one.
    EXPECT_EQ(before.requests().size(), 1u);
}

TEST(ClientEngine, AnotherClientCannotTakeOverARequestHeldForReopen) {
    RawTcpPeer before([](const Pdu&) { return Pdu{1, 3, 2, 0, 1}; });
    // Answers with the low byte of the requested offset, 4 or 8, so each client can be seen to get
    // the reply to its own request.
    RawTcpPeer after([](const Pdu& request) { return Pdu{request[0], 3, 2, 0, request[3]}; });
    Connection connection(before);
    ModbusClient other(2, connection.port.get());
    uint16_t value = 0, otherValue = 0;
    ASSERT_EQ(connection.client.readHoldingRegisters(0, 1, &value), StatusGood);

    static_cast<ModbusNetPort*>(connection.port->port())->setPort(after.port());
    EXPECT_EQ(connection.client.readHoldingRegisters(4, 1, &value), StatusProcessing);
    // This call comes between the two halves of the held request. It must neither send the held
    // request under its own name nor replace it; the next call of the first client still has to
    // read offset 4.
    EXPECT_EQ(other.readHoldingRegisters(8, 1, &otherValue), StatusProcessing);
    EXPECT_EQ(connection.client.readHoldingRegisters(4, 1, &value), StatusGood);
    EXPECT_EQ(value, 4);
    EXPECT_EQ(other.readHoldingRegisters(8, 1, &otherValue), StatusGood);
    EXPECT_EQ(otherValue, 8);
}

// A request that finds its port closed has not left: the port is opened anew and the request
// sent, without waiting out the time-out.
TEST(ClientEngine, PortFoundClosedBeforeWritingIsReopenedAndTheRequestSent) {
    RawTcpPeer peer([](const Pdu&) { return Pdu{1, 3, 2, 0, 3}; });
    Connection connection(peer, false, 3000);
    uint16_t value = 0;
    ASSERT_EQ(untilDone([&] { return connection.client.readHoldingRegisters(0, 1, &value); }), StatusGood);
    // Closes the underlying port directly, so the client learns of it only when it starts the next
    // request.
    connection.port->port()->close();

    // Clears the earlier result. The peer gives the same value again, so without this a call that
    // stored nothing would go unnoticed.
    value = 0;
    const UnloadedStopwatch reopen;
    EXPECT_EQ(untilDone([&] { return connection.client.readHoldingRegisters(0, 1, &value); }), StatusGood)
        << connection.client.lastErrorText();
    EXPECT_LT(reopen.Elapsed(), std::chrono::milliseconds(2000)) << "the reopen must not wait out the 3 s time-out";
    EXPECT_EQ(value, 3);
    // One request before the close and one after it: reopening must not send the request twice.
    EXPECT_EQ(peer.requests().size(), 2u);
}

TEST(ClientEngine, LastErrorTextFollowsTheLastFailure) {
    // Atomic because the peer's script reads it while the test changes it between calls.
    std::atomic<int> mode{0};  // 0 exception, 1 silent, 2 good
    RawTcpPeer peer([&](const Pdu&) {
        return mode == 0 ? Pdu{1, 0x83, 0x02} : mode == 1 ? Pdu{} : Pdu{1, 3, 2, 0, 7};
    });
    // The short time-out keeps the silent step brief, as that step has to wait it out in full.
    Connection connection(peer, true, 200);
    EXPECT_STREQ(connection.client.lastErrorText(), "");
    uint16_t value = 0;
    EXPECT_EQ(connection.client.readHoldingRegisters(0, 1, &value), StatusBad | 0x02);
    EXPECT_STREQ(connection.client.lastErrorText(), "Returned Modbus-exception with code 0x2");

    mode = 1;
    EXPECT_TRUE(ModbusIsBad(connection.client.readHoldingRegisters(0, 1, &value)));
    // Copied into a string, because the text is compared again after a further exchange. The
    // client is expected to pass on the port's own text when the failure arose there.
    const std::string portText = connection.port->port()->lastErrorText();
    EXPECT_EQ(std::string(connection.client.lastErrorText()), portText);
    EXPECT_NE(portText.find("TCP. Error while reading from '127.0.0.1:"), std::string::npos) << portText;

    mode = 2;
    EXPECT_EQ(connection.client.readHoldingRegisters(0, 1, &value), StatusGood) << "the time-out closed the port";
    EXPECT_EQ(value, 7);
    // A success does not clear the text. It still describes the last failure, so callers must go
    // by the status to learn whether a call worked.
    EXPECT_EQ(std::string(connection.client.lastErrorText()), portText);
}

TEST(ClientEngine, FailedOpenWaitsOutTheTimeoutBeforeTheNextAttempt) {
    // A bound socket that does not listen: every connect to it is refused at once.
    const int refusing = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port number is left at 0, so the system picks a free one, and getsockname below reads
    // back which. The socket stays open through both rounds to keep that number from being given
    // to something else that might accept connections.
    ASSERT_EQ(bind(refusing, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    getsockname(refusing, reinterpret_cast<sockaddr*>(&address), &length);

    for (const bool blocking : {false, true}) {
        SCOPED_TRACE(blocking ? "blocking" : "non-blocking");
        std::unique_ptr<ModbusClientPort> port(
            makeNetClientPort(ModbusPortType::Tcp, ntohs(address.sin_port), blocking, 300));
        ModbusClient client(1, port.get());
        uint16_t value = 0;
        // Started before the refused attempt. The time-out runs from that attempt, so a clock
        // started after it could measure less than the full wait.
        const auto start = std::chrono::steady_clock::now();
        const UnloadedStopwatch refusal;
        EXPECT_EQ(untilDone([&] { return client.readHoldingRegisters(0, 1, &value); }), StatusBadTcpConnect);
        EXPECT_LT(refusal.Elapsed(), std::chrono::milliseconds(250)) << "refused at once";
        // Left out for the blocking port, where this call would sleep through the wait and then
        // try the refusing address again.
        if (!blocking) {
            EXPECT_EQ(client.readHoldingRegisters(0, 1, &value), StatusProcessing)
                << "the reopen waits for the time-out";
        }

        // A blocking port sleeps inside the call, a non-blocking one answers processing meanwhile.
        RawTcpPeer peer([](const Pdu&) { return Pdu{1, 3, 2, 0, 42}; });
        // The new address must not cut the wait short. The value 42 proves that the change took
        // effect, and the elapsed time proves that the pause was kept; 250 ms leaves some room
        // below the 300 ms time-out.
        static_cast<ModbusNetPort*>(port->port())->setPort(peer.port());
        EXPECT_EQ(untilDone([&] { return client.readHoldingRegisters(0, 1, &value); }), StatusGood)
            << client.lastErrorText();
        EXPECT_EQ(value, 42);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250)) << "the reopen came early";
    }
    close(refusing);
}

// Records every signal of the client port as a short line.
void RecordSignals(ModbusClientPort* cp, std::vector<std::string>* events) {
    cp->connect<&ModbusClientPort::signalOpened>([=](const char*) { events->push_back("opened"); });
    cp->connect<&ModbusClientPort::signalClosed>([=](const char*) { events->push_back("closed"); });
    // Notes the length of the frame without its bytes, which keeps the expected lists short and
    // independent of fields that change from one request to the next.
    cp->connect<&ModbusClientPort::signalTx>(
        [=](const char*, const uint8_t*, uint16_t length) { events->push_back("tx " + std::to_string(length)); });
    cp->connect<&ModbusClientPort::signalRx>(
        [=](const char*, const uint8_t*, uint16_t length) { events->push_back("rx " + std::to_string(length)); });
    cp->connect<&ModbusClientPort::signalError>(
        [=](const char*, ModbusStatus, const char* text) { events->push_back(std::string("error ") + text); });
    // The status is written as a decimal number, so the expected lists contain values such as
    // 16777475, which is 0x01000103.
    cp->connect<&ModbusClientPort::signalCompleted>(
        [=](const char*, ModbusStatus status) { events->push_back("completed " + std::to_string(status)); });
}

TEST(ClientEngine, SignalsFollowTheExchange) {
    // Always confirms the value 2, so the first write succeeds and the second, which writes 3,
    // fails on its echo.
    RawTcpPeer peer([](const Pdu&) { return Pdu{1, 6, 0, 1, 0, 2}; });
    Connection connection(peer);
    std::vector<std::string> events;
    RecordSignals(connection.port.get(), &events);
    EXPECT_EQ(connection.client.writeSingleRegister(1, 2), StatusGood);
    EXPECT_EQ(connection.client.writeSingleRegister(1, 3), StatusBadNotCorrectResponse);
    // The 12 bytes are 6 of the request and 6 of the TCP header in front of it. The port opens
    // once and serves both writes. On a failure the error comes before the completion, so a
    // listener already has the text when the request is reported as finished.
    EXPECT_EQ(events, (std::vector<std::string>{"opened", "tx 12", "rx 12", "completed 0", "tx 12", "rx 12",
                                                "error FC06. Requested value is not match received one",
                                                "completed 16777475"}));
}

TEST(ClientEngine, SignalsOfAReopenAndOfARefusedRequest) {
    RawTcpPeer before([](const Pdu&) { return Pdu{1, 3, 2, 0, 1}; });
    RawTcpPeer after([](const Pdu&) { return Pdu{1, 3, 2, 0, 2}; });
    Connection connection(before);
    uint16_t values[128] = {};
    ASSERT_EQ(connection.client.readHoldingRegisters(0, 1, values), StatusGood);
    // Recording starts after the first read, so the list begins with the closing of the old
    // connection and not with its opening.
    std::vector<std::string> events;
    RecordSignals(connection.port.get(), &events);

    static_cast<ModbusNetPort*>(connection.port->port())->setPort(after.port());
    EXPECT_EQ(connection.client.readHoldingRegisters(0, 1, values), StatusProcessing);
    EXPECT_EQ(connection.client.readHoldingRegisters(0, 1, values), StatusGood);
    // Refused before any exchange: the error and the completion, nothing else.
    EXPECT_EQ(connection.client.readHoldingRegisters(0, 128, values), StatusBadNotCorrectRequest);
    // The call that returned StatusProcessing leaves no completion, and the held request is sent
    // once. The reply with one register is 11 bytes: 6 of header and 5 of content. The final
    // number, 0x01000102, is the bad request status of the refused read.
    EXPECT_EQ(events, (std::vector<std::string>{"closed", "opened", "tx 12", "rx 11", "completed 0",
                                                "error FC03. Requested count of registers 128 is too large (max=127)",
                                                "completed 16777474"}));
}

}  // namespace
