// Whatever a peer answers, an operation finishes with a status and writes no further than the
// output room the caller was told to give: random replies, half of them shaped to pass the
// first checks of their code so that the random rest reaches the deeper ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "modbus/client/raw_peer.h"
#include "modbus/client/test_ports.h"
#include "modbus/modbus_client.h"
#include "modbus/modbus_client_port.h"

namespace {

using Pdu = RawTcpPeer::Pdu;

// Fills the whole buffer at first, so a guard byte that still holds this value counts as
// untouched.
constexpr uint8_t Canary = 0xCD;
// An overrun is detected within this many bytes after the room.
constexpr std::size_t CanaryBytes = 32;

// An output buffer of the room an operation may fill, followed by bytes it must not touch.
class GuardedBytes {
public:
    // A room of 0 is valid, as for an operation with no buffer output: then all 32 bytes are guard
    // bytes.
    explicit GuardedBytes(std::size_t room) : room_(room), bytes_(room + CanaryBytes, Canary) {}
    uint8_t* data() { return bytes_.data(); }
    // The room is counted in bytes, so an operation that returns 5 registers through this pointer
    // needs a room of 10.
    uint16_t* words() { return reinterpret_cast<uint16_t*>(bytes_.data()); }
    bool intact() const {
        // Starts at the end of the room, because the operation may leave anything inside it.
        for (std::size_t i = room_; i < bytes_.size(); ++i) {
            if (bytes_[i] != Canary) return false;
        }
        return true;
    }

private:
    std::size_t room_;
    std::vector<uint8_t> bytes_;
};

// Makes the data of a reply (after unit and function) pass the code's first checks, so that
// the random rest reaches the deeper ones.
using Shaper = std::function<void(Pdu& data)>;

struct Operation {
    const char* name;
    // RandomReply puts this code in the reply, so it has to be the code that call sends, or
    // shaping the data would be pointless.
    uint8_t function;
    std::size_t room;  // bytes
    std::function<ModbusStatus(ModbusClientPort*, ModbusClient*, GuardedBytes&)> call;
    Shaper shape;
};

// The count covers the bytes after itself: 7 bytes of data get a count of 6. Above 256 bytes it
// wraps, so 259 bytes announce 258 - 256 = 2 and the count disagrees with the length. Empty data
// stays empty.
void ByteCountFirst(Pdu& data) {
    if (!data.empty()) data[0] = static_cast<uint8_t>(data.size() - 1);
}

// Writes a two-byte byte count, then a two-byte register count that agrees with it. For 11 bytes
// of data, one is dropped, the byte count becomes 8 and the register count (8 - 2) / 2 = 3. Data
// too short for both counts is left as drawn.
void FifoCounts(Pdu& data) {
    if (data.size() < 4) return;
    // Drops an odd last byte, so that whole registers follow the counts.
    data.resize(data.size() & ~std::size_t{1});
    const std::size_t byteCount = data.size() - 2;
    data[0] = static_cast<uint8_t>(byteCount >> 8);
    data[1] = static_cast<uint8_t>(byteCount);
    // The high byte can stay 0: at most 258 bytes remain, which gives (256 - 2) / 2 = 127
    // registers. That is well above the 31 that fit the room of the FIFO operation, so oversized
    // counts are drawn too.
    data[2] = 0;
    data[3] = static_cast<uint8_t>((byteCount - 2) / 2);
}

// Sets the 0x0E type and the read code 1 that the FC43 operation asks for. Object count, object
// numbers and lengths stay random.
void DeviceIdHeader(Pdu& data) {
    if (data.size() >= 2) {
        data[0] = 0x0E;
        data[1] = 1;
    }
}

// Sub-responses of random lengths with the right reference type, the last one cut short.
void FileRecords(Pdu& data) {
    ByteCountFirst(data);
    // index stands on a length byte and the type follows it. A length of 5 at index 1 puts the
    // type at 2 and the next length at 7. After a length of 0 the type byte is itself the next
    // length, 6. The extra 1 keeps the walk advancing, and the loop condition keeps the write
    // inside the data.
    for (std::size_t index = 1; index + 1 < data.size(); index += data[index] + 1u) data[index + 1] = 0x06;
}

// Returns unit, function and data. Up to 259 data bytes are drawn, more than the 252 that a
// 253-byte Modbus PDU leaves after its function code, so overlong replies occur as well as empty
// ones.
Pdu RandomReply(std::mt19937& random, const Operation& operation) {
    const uint8_t function = operation.function;
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> size(0, 259);
    // Four equally likely kinds: 0 sets the exception bit, 1 is the right function with purely
    // random data, 2 and 3 are shaped.
    const int shape = byte(random) % 4;
    Pdu data(static_cast<std::size_t>(size(random)));
    for (uint8_t& value : data) value = static_cast<uint8_t>(byte(random));
    // Shaping comes after the random fill because it overwrites single bytes and may resize the
    // data.
    if (shape >= 2) operation.shape(data);
    // For function 3 the exception form is 0x83. Its data keeps the random length instead of the
    // single exception code.
    Pdu reply = {1, static_cast<uint8_t>(shape == 0 ? function | 0x80 : function)};
    reply.insert(reply.end(), data.begin(), data.end());
    return reply;
}

TEST(ClientReplyRobustness, RandomRepliesNeverOverrunTheOutputs) {
    // These outputs are captured by reference and lie outside the guarded buffer; their values are
    // not checked.
    uint8_t byteCount = 0, number = 0, conformity = 0, nextObject = 0;
    uint16_t a = 0, b = 0, c = 0;
    bool more = false;
    const uint8_t query[4] = {1, 2, 3, 4};
    const ModbusFileRecord records[2] = {{1, 2, 3}, {4, 5, 6}};
    const uint16_t writeValues[5] = {1, 2, 3, 4, 5};
    // Each room follows from the request beside it: 20 packed coils need 3 bytes, 20 unpacked
    // inputs 20, 5 registers 10, and a FIFO of at most 31 registers 62. Where a one-byte count
    // gives the length, 255 is the largest it can announce.
    const Operation operations[] = {
        {"FC01", 1, 3,
         [](ModbusClientPort* p, ModbusClient* cl, GuardedBytes& out) {
             return p->readCoils(cl, 1, 0, 20, out.data());
         },
         ByteCountFirst},
        {"FC02 unpacked", 2, 20,
         [](ModbusClientPort* p, ModbusClient* cl, GuardedBytes& out) {
             return p->readDiscreteInputsUnpacked(cl, 1, 0, 20, out.data());
         },
         ByteCountFirst},
        {"FC03", 3, 10,
         [](ModbusClientPort* p, ModbusClient* cl, GuardedBytes& out) {
             return p->readHoldingRegisters(cl, 1, 0, 5, out.words());
         },
         ByteCountFirst},
        {"FC07", 7, 1,
         [](ModbusClientPort* p, ModbusClient* cl, GuardedBytes& out) {
             return p->readExceptionStatus(cl, 1, out.data());
         },
         [](Pdu& data) { data.resize(1); }},
        {"FC08 query", 8, 4,
         [&](ModbusClientPort* p, ModbusClient* cl, GuardedBytes& out) {
             return p->diagnosticsReturnQueryData(cl, 1, query, 4, out.data(), &byteCount);
         },
         [](Pdu& data) {
             // Sub-function 0 is the echo. The length stays random, so echoes shorter and longer
             // than the 4 query bytes arrive.
             if (data.size() >= 2) data[0] = data[1] = 0;
         }},
        {"FC08 counter", 8, 2,
         [](ModbusClientPort* p, ModbusClient* cl, GuardedBytes& out) {
             return p->diagnosticsReturnServerBusyCount(cl, 1, out.words());
         },
         [](Pdu& data) {
             // Cuts or zero-pads to a sub-function and one counter word.
             data.resize(4);
             data[0] = 0;
             data[1] = 0x11;
         }},
        {"FC11", 11, 0,
         [&](ModbusClientPort* p, ModbusClient* cl, GuardedBytes&) { return p->getCommEventCounter(cl, 1, &a, &b); },
         [](Pdu& data) { data.resize(4); }},
        {"FC12", 12, 64,
         [&](ModbusClientPort* p, ModbusClient* cl, GuardedBytes& out) {
             return p->getCommEventLog(cl, 1, &a, &b, &c, out.data(), &byteCount);
         },
         ByteCountFirst},
        {"FC17", 17, 255,
         [&](ModbusClientPort* p, ModbusClient* cl, GuardedBytes& out) {
             return p->reportServerID(cl, 1, out.data(), &byteCount);
         },
         ByteCountFirst},
        {"FC20", 20, 255,
         [&](ModbusClientPort* p, ModbusClient* cl, GuardedBytes& out) {
             return p->readFileRecord(cl, 1, records, 2, out.data(), &byteCount);
         },
         FileRecords},
        {"FC23", 23, 10,
         [&](ModbusClientPort* p, ModbusClient* cl, GuardedBytes& out) {
             return p->readWriteMultipleRegisters(cl, 1, 0, 5, out.words(), 0, 5, writeValues);
         },
         ByteCountFirst},
        {"FC24", 24, 62,
         [&](ModbusClientPort* p, ModbusClient* cl, GuardedBytes& out) {
             return p->readFIFOQueue(cl, 1, 0, out.words(), &a);
         },
         FifoCounts},
        {"FC43", 43, 255,
         [&](ModbusClientPort* p, ModbusClient* cl, GuardedBytes& out) {
             return p->readDeviceIdentification(cl, 1, 1, 0, out.data(), &byteCount, &number, &conformity, &more,
                                                &nextObject);
         },
         DeviceIdHeader},
    };

    // The fixed seed repeats the same replies on every run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(20261212);
    std::mutex replyLock;
    Pdu reply;
    // The request is ignored. The reply is copied while the lock is held, so it cannot change
    // halfway. The lock and the reply are declared before the peer and so outlive it.
    RawTcpPeer peer([&](const Pdu&) {
        std::lock_guard<std::mutex> lock(replyLock);
        return reply;
    });
    std::unique_ptr<ModbusClientPort> port(makeNetClientPort(ModbusPortType::Tcp, peer.port(), true));
    ModbusClient client(1, port.get());
    for (const Operation& operation : operations) {
        SCOPED_TRACE(operation.name);
        for (int round = 0; round < 150; ++round) {
            Pdu drawn = RandomReply(random, operation);
            {
                // The reply must be in place before the call, and the lock released by then, or
                // the handler would wait for it while the call waits for an answer.
                std::lock_guard<std::mutex> lock(replyLock);
                reply = drawn;
            }
            // A fresh buffer each round ties a damaged guard byte to the reply just drawn.
            GuardedBytes out(operation.room);
            const ModbusStatus status = operation.call(port.get(), &client, out);
            // Success is not required, since most random replies are malformed; the call only has
            // to come to an end.
            ASSERT_FALSE(ModbusIsProcessing(status)) << "a blocking call finishes";
            ASSERT_TRUE(out.intact()) << "reply of " << drawn.size() << " bytes, status " << status;
        }
    }
}

}  // namespace
