// Every function code that Debian's pymodbus server serves, over each transport and framer,
// blocking and non-blocking, with the values read back checked against the server's image.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "modbus/client/test_ports.h"
#include "modbus/modbus_client.h"
#include "modbus/modbus_client_port.h"
#include "modbus/modbus_settings.h"
#include "modbus/peer_process.h"

namespace {

// Ties a library port type to the server settings that speak the same wire format, for instance
// RtuOverTcp with "tcp" and "rtu". The two halves of a row must agree, as nothing compares them
// before requests are sent.
struct PeerCase {
    const char* name;
    int portType;
    const char* transport;  // pymodbus server transport
    const char* framer;
    bool blocking;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of PeerCase; without it a failure would print the struct as raw bytes.
void PrintTo(const PeerCase& c, std::ostream* out) { *out << c.name; }

// Goes to the server as --unit and into the requests, so that both sides agree on one address.
constexpr uint8_t Unit = 1;

// What a request that the peer never answers ends with: a blocking socket reports its receive
// time-out as a system error, a non-blocking one its own time-out.
ModbusStatus silenceStatus(const PeerCase& c) {
    const std::string transport = c.transport;
    // Serial is settled first because its time-out status is the same in both modes.
    if (transport == "serial") return StatusBadSerialReadTimeout;
    if (transport == "tcp") return c.blocking ? StatusBadTcpRead : StatusBadTcpReadTimeout;
    // Whatever is neither serial nor tcp counts as udp here, so a new transport needs its own
    // branch above.
    return c.blocking ? StatusBadUdpRead : StatusBadUdpReadTimeout;
}

// Gives each test its own server process, port and client, so values written by one test are not
// there for the next.
class PymodbusPeerTest : public ::testing::TestWithParam<PeerCase> {
protected:
    // Brings the pieces up in the order in which they depend on each other: the pseudo-terminals
    // of a serial case, the server, the port and last the client. A failed ASSERT leaves SetUp
    // early; GoogleTest then skips the test body but still calls TearDown, where resetting an
    // empty pointer does nothing.
    void SetUp() override {
        const PeerCase& c = GetParam();
        if (std::string(c.transport) == "serial") {
            pty_ = std::make_unique<PtyPair>();
            ASSERT_TRUE(pty_->ready()) << "socat gave no pseudo-terminal pair";
            // The server is told its device by path, so the pair has to be ready before the server
            // starts.
            peer_ = std::make_unique<PymodbusPeer>(
                peerArguments({"--transport", "serial", "--framer", c.framer, "--device", pty_->peerEnd()}));
            ASSERT_TRUE(peer_->ready) << "pymodbus serial server did not start";
            // The 500 ms time-out is well above the 30 ms reply delay, and it is what the
            // unanswered listen-only request waits out.
            clientPort_.reset(makeSerialClientPort(c.portType, pty_->libraryEnd(), c.blocking, 500));
        } else {
            peer_ = std::make_unique<PymodbusPeer>(peerArguments({"--transport", c.transport, "--framer", c.framer}));
            ASSERT_TRUE(peer_->ready) << "pymodbus server did not start";
            // The port number is parsed from the server's READY line, so it means something only
            // after the check of ready.
            clientPort_.reset(makeNetClientPort(c.portType, peer_->port, c.blocking, 500));
        }
        ASSERT_NE(clientPort_, nullptr);
        // The client gets a bare pointer while clientPort_ keeps the ownership, so the port has to
        // outlive the client.
        client_ = std::make_unique<ModbusClient>(Unit, clientPort_.get());
    }

    // Undoes SetUp from the user to the used: the client points into the port, the port talks to
    // the server, and a serial server has one end of the pair open. Stopping the server first
    // would cut the connection under a live port.
    void TearDown() override {
        client_.reset();
        clientPort_.reset();
        peer_.reset();
        pty_.reset();
    }

    // A non-blocking port must be seen returning before the reply, so its server answers late
    // enough that the reply cannot already be there when the request has just been written.
    std::vector<std::string> peerArguments(std::vector<std::string> arguments) const {
        arguments.insert(arguments.end(), {"--unit", std::to_string(Unit)});
        // Only non-blocking cases pay for the delay; blocking ones keep the server's normal speed.
        if (!GetParam().blocking) arguments.insert(arguments.end(), {"--delay-ms", "30"});
        return arguments;
    }

    // The status of a finished call; a non-blocking call is repeated until it finishes. Counts
    // the processing answers, so that a non-blocking port is seen to return before the reply.
    template <typename Call>
    ModbusStatus done(Call call) {
        // untilDone repeats the call about every 200 microseconds, so a reply held back for 30 ms
        // is met by many processing answers. If its limit of five seconds runs out, the processing
        // status itself comes back and fails the caller's comparison.
        return untilDone([&] {
            const ModbusStatus status = call();
            if (ModbusIsProcessing(status)) ++processingAnswers_;
            return status;
        });
    }

    // A blocking port finishes every request inside the call; a non-blocking one must have
    // answered processing while the peer was still working.
    void expectModeKept() {
        // The count runs over all calls of the test so far, so this belongs at the end of a test.
        if (GetParam().blocking)
            EXPECT_EQ(processingAnswers_, 0);
        else
            EXPECT_GT(processingAnswers_, 0);
    }

    // Both accessors lend pointers that the fixture owns. Calls through the port name the unit
    // each time; calls through the client use the one given at construction.
    ModbusClientPort* cp() { return clientPort_.get(); }
    ModbusClient* client() { return client_.get(); }

    // Members are destroyed in reverse order of declaration, which repeats the order of TearDown:
    // client, port, server, pair.
    std::unique_ptr<PtyPair> pty_;
    std::unique_ptr<PymodbusPeer> peer_;
    std::unique_ptr<ModbusClientPort> clientPort_;
    std::unique_ptr<ModbusClient> client_;
    // GoogleTest builds a new fixture object for each test, so the count starts at 0 every time.
    int processingAnswers_ = 0;
};

TEST_P(PymodbusPeerTest, ReadsTheServersImage) {
    // Sized for the later request of 127 registers, not for the 125 that succeed.
    uint16_t holding[127] = {};
    ASSERT_EQ(done([&] { return client()->readHoldingRegisters(0, 125, holding); }), StatusGood)
        << client()->lastErrorText();
    // In the server's image holding register n starts as 1000 + n, so the last one read here, 124,
    // holds 1124.
    for (uint16_t i = 0; i < 125; ++i) EXPECT_EQ(holding[i], 1000 + i) << i;
    // The library sends up to 127 registers; this server refuses more than 125 (illegal value).
    EXPECT_EQ(done([&] { return client()->readHoldingRegisters(0, 127, holding); }), StatusBad | 0x03);
    // The exception code appears twice: in the low bits of the status and in the error text.
    EXPECT_STREQ(client()->lastErrorText(), "Returned Modbus-exception with code 0x3");

    uint16_t input[3] = {};
    // Input register n holds 2000 + n, so a mix-up with the holding registers would show: address
    // 5 gives 2005 here and 1005 there.
    ASSERT_EQ(done([&] { return client()->readInputRegisters(5, 3, input); }), StatusGood) << client()->lastErrorText();
    EXPECT_EQ(input[0], 2005);
    EXPECT_EQ(input[2], 2007);

    uint8_t coils[10];
    // The unpacked calls fill one byte per coil, so ten coils need ten bytes. Coils whose number
    // divides by 3 start as 1.
    ASSERT_EQ(done([&] { return client()->readCoilsUnpacked(0, 10, coils); }), StatusGood) << client()->lastErrorText();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(coils[i], i % 3 == 0 ? 1 : 0) << i;

    uint8_t inputs[9];
    // Starts at address 1 to show that the offset is honoured: element i is input 1 + i, and the
    // even inputs are set, so inputs[0] is 0 and inputs[1] is 1.
    ASSERT_EQ(done([&] { return client()->readDiscreteInputsUnpacked(1, 9, inputs); }), StatusGood)
        << client()->lastErrorText();
    for (int i = 0; i < 9; ++i) EXPECT_EQ(inputs[i], (1 + i) % 2 == 0 ? 1 : 0) << i;

    // The packed form holds eight coils to a byte with the lowest address in the lowest bit, so 16
    // coils fill exactly these two bytes.
    uint8_t packed[2] = {};
    ASSERT_EQ(done([&] { return cp()->readCoils(Unit, 0, 16, packed); }), StatusGood) << cp()->lastErrorText();
    EXPECT_EQ(packed[0], 0b01001001);  // coils 0, 3, 6
    EXPECT_EQ(packed[1], 0b10010010);  // coils 9, 12, 15
    ASSERT_EQ(done([&] { return cp()->readDiscreteInputs(Unit, 0, 8, packed); }), StatusGood);
    // Inputs 0, 2, 4 and 6 are set; this read of eight inputs replaces only the first byte.
    EXPECT_EQ(packed[0], 0b01010101);
    expectModeKept();
}

// Does its first round of writes before reading anything back, so a write that spilled into
// another one's range would show in the later reads.
TEST_P(PymodbusPeerTest, WritesAreReadBack) {
    ASSERT_EQ(done([&] { return client()->writeSingleRegister(20, 0xBEEF); }), StatusGood) << client()->lastErrorText();
    // 0xFFFF and 0x8000 have the top bit set, so a sign or byte-order slip on the way would change
    // them.
    const uint16_t written[5] = {1, 2, 0xFFFF, 0x8000, 5};
    ASSERT_EQ(done([&] { return client()->writeMultipleRegisters(30, 5, written); }), StatusGood)
        << client()->lastErrorText();
    // Coil 40 starts as 0 and coil 42 as 1, so both writes change a value and neither can pass by
    // doing nothing.
    ASSERT_EQ(done([&] { return client()->writeSingleCoil(40, true); }), StatusGood) << client()->lastErrorText();
    ASSERT_EQ(done([&] { return client()->writeSingleCoil(42, false); }), StatusGood) << client()->lastErrorText();
    const uint8_t bits[2] = {0b10100101, 0b00000011};  // coils 50..59
    ASSERT_EQ(done([&] { return cp()->writeMultipleCoils(Unit, 50, 10, bits); }), StatusGood) << cp()->lastErrorText();
    // 1060 & 0x00F2 | 0x0025 & ~0x00F2
    ASSERT_EQ(done([&] { return cp()->maskWriteRegister(Unit, 60, 0x00F2, 0x0025); }), StatusGood)
        << cp()->lastErrorText();

    uint16_t registers[6] = {};
    ASSERT_EQ(done([&] { return client()->readHoldingRegisters(20, 1, registers); }), StatusGood);
    EXPECT_EQ(registers[0], 0xBEEF);
    // Reads one register more than was written: number 35 must still hold its 1035, which shows
    // that the write stopped after five.
    ASSERT_EQ(done([&] { return client()->readHoldingRegisters(30, 6, registers); }), StatusGood);
    EXPECT_EQ(std::vector<uint16_t>(registers, registers + 6), std::vector<uint16_t>({1, 2, 0xFFFF, 0x8000, 5, 1035}));
    ASSERT_EQ(done([&] { return client()->readHoldingRegisters(60, 1, registers); }), StatusGood);
    EXPECT_EQ(registers[0], (1060 & 0x00F2) | (0x0025 & ~0x00F2));

    uint8_t coils[20];
    // One read covers coils 40 to 59, so coils[2] is coil 42 and coils[10] is coil 50.
    ASSERT_EQ(done([&] { return client()->readCoilsUnpacked(40, 20, coils); }), StatusGood);
    EXPECT_EQ(coils[0], 1);
    EXPECT_EQ(coils[2], 0);  // was 1 (42 % 3 == 0)
    // The two packed bytes spelled out from the lowest bit up: 0b10100101 sets coils 50, 52, 55
    // and 57, and 0b00000011 sets 58 and 59.
    const uint8_t expected[10] = {1, 0, 1, 0, 0, 1, 0, 1, 1, 1};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(coils[10 + i], expected[i]) << 50 + i;

    const uint16_t swapped[3] = {7, 8, 9};
    uint16_t readBack[3] = {};
    // Modbus performs the write of this function before its read. Both ranges start at 70, so the
    // reply must carry 7, 8, 9 and not the starting values 1070 to 1072.
    ASSERT_EQ(done([&] { return cp()->readWriteMultipleRegisters(Unit, 70, 3, readBack, 70, 3, swapped); }), StatusGood)
        << cp()->lastErrorText();
    EXPECT_EQ(std::vector<uint16_t>(readBack, readBack + 3), std::vector<uint16_t>({7, 8, 9}));
    expectModeKept();
}

// This server keeps its counters at 0 (it counts nothing it serves), its status words say
// "ready" (0) and it reports its identity joined by '-' followed by the run indicator 0xFF.
TEST_P(PymodbusPeerTest, DiagnosticsAndServerInformation) {
    // The outputs in this test start with values the server does not send, so an expected 0 proves
    // that the call stored something.
    uint8_t exceptionStatus = 0xAA;
    ASSERT_EQ(done([&] { return cp()->readExceptionStatus(Unit, &exceptionStatus); }), StatusGood)
        << cp()->lastErrorText();
    EXPECT_EQ(exceptionStatus, 0);

    // This server takes exactly one data word with the query.
    const uint8_t query[2] = {0xBE, 0xEF};
    uint8_t echoed[2] = {};
    uint8_t echoedLength = 0;
    ASSERT_EQ(done([&] { return cp()->diagnosticsReturnQueryData(Unit, query, 2, echoed, &echoedLength); }), StatusGood)
        << cp()->lastErrorText();
    EXPECT_EQ(echoedLength, 2);
    EXPECT_EQ(std::vector<uint8_t>(echoed, echoed + 2), std::vector<uint8_t>(query, query + 2));

    EXPECT_EQ(done([&] { return cp()->diagnosticsRestartCommunicationsOption(Unit, true); }), StatusGood)
        << cp()->lastErrorText();
    uint16_t value = 0xFFFF;
    EXPECT_EQ(done([&] { return cp()->diagnosticsReturnDiagnosticRegister(Unit, &value); }), StatusGood)
        << cp()->lastErrorText();
    EXPECT_EQ(value, 0);
    // A line feed is already the usual end of an ASCII frame, so the request changes nothing for
    // the ASCII cases that go on using the connection.
    EXPECT_EQ(done([&] { return cp()->diagnosticsChangeAsciiInputDelimiter(Unit, '\n'); }), StatusGood)
        << cp()->lastErrorText();
    EXPECT_EQ(done([&] { return cp()->diagnosticsClearCountersAndDiagnosticRegister(Unit); }), StatusGood)
        << cp()->lastErrorText();
    using Counter = ModbusStatus (ModbusClientPort::*)(uint8_t, uint16_t*);
    // One table serves because these calls share a signature; a call with other parameters would
    // not compile here.
    const Counter counters[] = {&ModbusClientPort::diagnosticsReturnBusMessageCount,
                                &ModbusClientPort::diagnosticsReturnBusCommunicationErrorCount,
                                &ModbusClientPort::diagnosticsReturnBusExceptionErrorCount,
                                &ModbusClientPort::diagnosticsReturnServerMessageCount,
                                &ModbusClientPort::diagnosticsReturnServerNoResponseCount,
                                &ModbusClientPort::diagnosticsReturnServerNAKCount,
                                &ModbusClientPort::diagnosticsReturnServerBusyCount,
                                &ModbusClientPort::diagnosticsReturnBusCharacterOverrunCount};
    for (const Counter counter : counters) {
        // Set again in each round, or the 0 left by the previous counter would pass for an answer.
        value = 0xFFFF;
        // The parentheses around cp()->*counter are required, since a call binds tighter than the
        // member-pointer operator.
        EXPECT_EQ(done([&] { return (cp()->*counter)(Unit, &value); }), StatusGood) << cp()->lastErrorText();
        EXPECT_EQ(value, 0);
    }
    EXPECT_EQ(done([&] { return cp()->diagnosticsClearOverrunCounterAndFlag(Unit); }), StatusGood)
        << cp()->lastErrorText();

    uint16_t status = 0xAAAA, events = 0xAAAA, messages = 0xAAAA;
    EXPECT_EQ(done([&] { return cp()->getCommEventCounter(Unit, &status, &events); }), StatusGood)
        << cp()->lastErrorText();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(events, 0);
    uint8_t eventLog[64];
    uint8_t eventLogLength = 0xAA;
    // The previous call left zeros in both, so they are spoiled again; messages has not been used
    // yet and still holds 0xAAAA.
    status = events = 0xAAAA;
    EXPECT_EQ(done([&] { return cp()->getCommEventLog(Unit, &status, &events, &messages, eventLog, &eventLogLength); }),
              StatusGood)
        << cp()->lastErrorText();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(events, 0);
    EXPECT_EQ(messages, 0);
    EXPECT_EQ(eventLogLength, 0);

    uint8_t serverId[255];
    uint8_t serverIdLength = 0;
    EXPECT_EQ(done([&] { return cp()->reportServerID(Unit, serverId, &serverIdLength); }), StatusGood)
        << cp()->lastErrorText();
    const std::string identity = "Rididod Test-RT-1-1.0";
    // Fatal on a mismatch, because the next lines index by the length of the identity: 21
    // characters, then the run indicator as byte 22.
    ASSERT_EQ(serverIdLength, identity.size() + 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(serverId), identity.size()), identity);
    EXPECT_EQ(serverId[identity.size()], 0xFF);

    uint8_t objects[255];
    // more and nextObject start as the opposite of what is expected, so both have to be written by
    // the call.
    uint8_t objectsLength = 0, objectCount = 0, conformity = 0, nextObject = 0xAA;
    bool more = true;
    // Code 1 asks for the basic objects, starting at object 0. The three of them fit into one
    // reply, so nothing is left to continue with.
    ASSERT_EQ(done([&] {
                  return cp()->readDeviceIdentification(Unit, 1, 0, objects, &objectsLength, &objectCount, &conformity,
                                                        &more, &nextObject);
              }),
              StatusGood)
        << cp()->lastErrorText();
    EXPECT_EQ(objectCount, 3);
    EXPECT_FALSE(more);
    EXPECT_EQ(nextObject, 0);
    // VendorName, ProductCode and MajorMinorRevision, each as id, length and text.
    const std::string expected = std::string("\x00\x0C", 2) + "Rididod Test" + "\x01\x04" + "RT-1" + "\x02\x03" + "1.0";
    // The length is passed explicitly because the first object id is 0, which would end a C
    // string. The objects take 14, 6 and 5 bytes, 25 in all.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(objects), objectsLength), expected);
    // Code 4 asks for one object by its id.
    ASSERT_EQ(done([&] {
                  // The last three outputs are of no interest for a single object, and the call
                  // takes null for them.
                  return cp()->readDeviceIdentification(Unit, 4, 1, objects, &objectsLength, &objectCount, nullptr,
                                                        nullptr, nullptr);
              }),
              StatusGood)
        << cp()->lastErrorText();
    EXPECT_EQ(objectCount, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(objects), objectsLength), std::string("\x01\x04", 2) + "RT-1");
    expectModeKept();
}

TEST_P(PymodbusPeerTest, FileRecordsFifoAndListenOnly) {
    // This server keeps no files and no FIFO: it answers with no records and an empty queue.
    const ModbusFileRecord records[2] = {{4, 1, 2}, {3, 9, 1}};
    uint8_t data[255];
    uint8_t dataLength = 0xAA;
    EXPECT_EQ(done([&] { return cp()->readFileRecord(Unit, records, 2, data, &dataLength); }), StatusGood)
        << cp()->lastErrorText();
    EXPECT_EQ(dataLength, 0);
    // The two records ask for 2 and 1 registers, so exactly three values have to be supplied.
    const uint16_t values[3] = {0x1234, 0x5678, 0x9ABC};
    EXPECT_EQ(done([&] { return cp()->writeFileRecord(Unit, records, 2, values, &dataLength); }), StatusGood)
        << cp()->lastErrorText();
    // Three registers of two bytes each.
    EXPECT_EQ(dataLength, 6);
    // 31 is the most registers that a Modbus FIFO reply can carry.
    uint16_t fifo[31];
    uint16_t fifoCount = 0xAAAA;
    EXPECT_EQ(done([&] { return cp()->readFIFOQueue(Unit, 5, fifo, &fifoCount); }), StatusGood)
        << cp()->lastErrorText();
    EXPECT_EQ(fifoCount, 0);

    // Listen-only mode is never answered, so the request times out the transport's way; the
    // port serves the next one.
    EXPECT_EQ(done([&] { return cp()->diagnosticsForceListenOnlyMode(Unit); }), silenceStatus(GetParam()))
        << cp()->lastErrorText();
    // Starts as 0, so 1099 can only come from a reply that arrived after the time-out.
    uint16_t value = 0;
    EXPECT_EQ(done([&] { return client()->readHoldingRegisters(99, 1, &value); }), StatusGood)
        << client()->lastErrorText();
    EXPECT_EQ(value, 1099);
}

// Each port type appears once per mode. The names become part of the test names, so they must be
// unique and keep to letters, digits and underscores.
const PeerCase cases[] = {
    {"TcpBlocking", ModbusPortType::Tcp, "tcp", "socket", true},
    {"TcpNonBlocking", ModbusPortType::Tcp, "tcp", "socket", false},
    {"UdpBlocking", ModbusPortType::Udp, "udp", "socket", true},
    {"UdpNonBlocking", ModbusPortType::Udp, "udp", "socket", false},
    {"RtuOverTcpBlocking", ModbusPortType::RtuOverTcp, "tcp", "rtu", true},
    {"RtuOverTcpNonBlocking", ModbusPortType::RtuOverTcp, "tcp", "rtu", false},
    {"AscOverTcpBlocking", ModbusPortType::AscOverTcp, "tcp", "ascii", true},
    {"AscOverTcpNonBlocking", ModbusPortType::AscOverTcp, "tcp", "ascii", false},
    {"RtuOverUdpBlocking", ModbusPortType::RtuOverUdp, "udp", "rtu", true},
    {"RtuOverUdpNonBlocking", ModbusPortType::RtuOverUdp, "udp", "rtu", false},
    {"AscOverUdpBlocking", ModbusPortType::AscOverUdp, "udp", "ascii", true},
    {"AscOverUdpNonBlocking", ModbusPortType::AscOverUdp, "udp", "ascii", false},
    {"RtuSerialBlocking", ModbusPortType::Rtu, "serial", "rtu", true},
    {"RtuSerialNonBlocking", ModbusPortType::Rtu, "serial", "rtu", false},
    {"AscSerialBlocking", ModbusPortType::Asc, "serial", "ascii", true},
    {"AscSerialNonBlocking", ModbusPortType::Asc, "serial", "ascii", false},
};

// The lambda replaces GoogleTest's running index by the row's name, giving for instance
// Peers/PymodbusPeerTest.WritesAreReadBack/TcpBlocking, which can be filtered by transport.
INSTANTIATE_TEST_SUITE_P(Peers, PymodbusPeerTest, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<PeerCase>& info) { return std::string(info.param.name); });

}  // namespace
