/*
 * Checks what the port factories build and how settings, statuses, error texts and signals behave,
 * without opening a port. Ports are made from a full record or from none and are then read back
 * through their getters. The remaining tests cover the change mark, the class of a status and the
 * receivers of a signal.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "modbus/modbus_client_port.h"
#include "modbus/modbus_factory.h"
#include "modbus/modbus_object.h"
#include "modbus/modbus_object_p.h"
#include "modbus/modbus_serial_port.h"
#include "modbus/modbus_settings.h"
#include "modbus/modbus_status.h"
#include "modbus/modbus_system.h"
#include "modbus/modbus_tcp_port.h"
#include "modbus/modbus_udp_port.h"

namespace {

// Good, bad, processing and uncertain are separate classes: 0x01000002, with 1 in its top byte, is
// bad, while StatusProcessing and StatusUncertain are neither good nor bad. A caller therefore
// cannot take "not good" to mean "failed".
TEST(ModbusStatusClasses, TopByteTellsTheClass) {
    EXPECT_TRUE(ModbusIsGood(StatusGood));
    EXPECT_TRUE(ModbusIsBad(0x01000002));
    EXPECT_FALSE(ModbusIsGood(0x01000002));
    EXPECT_FALSE(ModbusIsBad(StatusProcessing));
    EXPECT_FALSE(ModbusIsGood(StatusProcessing));
    EXPECT_TRUE(ModbusIsProcessing(StatusProcessing));
    EXPECT_FALSE(ModbusIsBad(StatusUncertain));
    EXPECT_FALSE(ModbusIsGood(StatusUncertain));
}

TEST(ModbusFactory, SerialPortCarriesTheRecord) {
    // Name, rate, data bits and both time-outs differ from the defaults checked further down
    // (COM1, 9600, 8, 1000 and 50), so a field that the factory failed to pass on would show.
    const ModbusSerialSettings settings{"/dev/ttyUSB3",
                                        19200,
                                        7,
                                        ModbusParity::OddParity,
                                        ModbusStopBits::TwoStop,
                                        ModbusFlowControl::HardwareControl,
                                        700,
                                        20};
    std::unique_ptr<ModbusPort> port(ModbusMakePort(ModbusPortType::Rtu, &settings, true));
    ASSERT_NE(port, nullptr);
    // The factory returns the base type. The cast shows that the RTU class was built and also
    // gives access to the serial getters.
    auto* serial = dynamic_cast<ModbusRtuPort*>(port.get());
    ASSERT_NE(serial, nullptr);
    EXPECT_EQ(serial->type(), ModbusPortType::Rtu);
    EXPECT_STREQ(serial->portName(), "/dev/ttyUSB3");
    EXPECT_EQ(serial->baudRate(), 19200);
    EXPECT_EQ(serial->dataBits(), 7);
    EXPECT_EQ(serial->parity(), ModbusParity::OddParity);
    EXPECT_EQ(serial->stopBits(), ModbusStopBits::TwoStop);
    EXPECT_EQ(serial->flowControl(), ModbusFlowControl::HardwareControl);
    EXPECT_EQ(serial->timeout(), 700u);
    EXPECT_EQ(serial->timeoutInterByte(), 20u);
    EXPECT_TRUE(serial->isBlocking());
    EXPECT_FALSE(serial->isOpen());
    EXPECT_STREQ(serial->lastErrorText(), "");
}

TEST(ModbusFactory, EveryNetworkTypeAndNothingElse) {
    const ModbusNetSettings settings{"10.1.2.3", 1502, 250};
    // The loop relies on the network types having consecutive values from Tcp to RtuOverUdp. A
    // type added between them is tested without a change here.
    for (int type = ModbusPortType::Tcp; type <= ModbusPortType::RtuOverUdp; ++type) {
        std::unique_ptr<ModbusPort> port(ModbusMakePort(type, &settings, false));
        ASSERT_NE(port, nullptr);
        auto* net = dynamic_cast<ModbusNetPort*>(port.get());
        ASSERT_NE(net, nullptr);
        EXPECT_EQ(net->type(), type);
        EXPECT_STREQ(net->host(), "10.1.2.3");
        EXPECT_EQ(net->port(), 1502);
        EXPECT_EQ(net->timeout(), 250u);
        EXPECT_TRUE(net->isNonBlocking());
    }
    // An unknown type gives null from all three factories, with a record or without one. Nothing
    // is allocated for the caller, so the raw results need no owner.
    EXPECT_EQ(ModbusMakePort(8, &settings, true), nullptr);
    EXPECT_EQ(ModbusMakePort(-1, nullptr, true), nullptr);
    EXPECT_EQ(ModbusMakeClientPort(8, nullptr, true), nullptr);
    EXPECT_EQ(ModbusMakeClient(1, 8, nullptr, true), nullptr);
}

TEST(ModbusFactory, DefaultsBeforeTheRecordIsApplied) {
    ModbusRtuPort serial(true);
    EXPECT_STREQ(serial.portName(), "COM1");
    EXPECT_EQ(serial.baudRate(), 9600);
    EXPECT_EQ(serial.dataBits(), 8);
    EXPECT_EQ(serial.timeout(), 1000u);
    EXPECT_EQ(serial.timeoutInterByte(), 50u);
    ModbusTcpPort tcp(true);
    EXPECT_STREQ(tcp.host(), "localhost");
    EXPECT_EQ(tcp.port(), 502);
    EXPECT_EQ(tcp.timeout(), 3000u);
    // Equal addresses on two calls mean that the defaults are one shared object and not a fresh
    // copy each time.
    EXPECT_EQ(&ModbusDefaultSerialSettings(), &ModbusDefaultSerialSettings());

    // A factory given no record builds the port with these defaults instead of reading nothing.
    std::unique_ptr<ModbusPort> bare(ModbusMakePort(ModbusPortType::Asc, nullptr, true));
    auto* bareSerial = dynamic_cast<ModbusSerialPort*>(bare.get());
    ASSERT_NE(bareSerial, nullptr);
    EXPECT_STREQ(bareSerial->portName(), "COM1");
    EXPECT_EQ(bareSerial->timeout(), 1000u);
    std::unique_ptr<ModbusClientPort> bareNet(ModbusMakeClientPort(ModbusPortType::Udp, nullptr, false));
    ASSERT_NE(bareNet, nullptr);
    // The network port is reached through the client port and is only borrowed here; bareNet must
    // outlive this pointer.
    auto* net = dynamic_cast<ModbusNetPort*>(bareNet->port());
    ASSERT_NE(net, nullptr);
    EXPECT_STREQ(net->host(), "localhost");
    EXPECT_EQ(net->port(), 502);
    EXPECT_EQ(net->timeout(), 3000u);
}

// The change mark decides whether a later open has to reopen the device. The name, rate, host and
// port set first equal the defaults, so they leave it clear. The time-out is a new value, 5000
// instead of 1000, and still leaves it clear, whereas a new parity or host sets it.
TEST(ModbusSettings, OnlyANewValueMarksThePortChanged) {
    ModbusRtuPort serial(true);
    serial.setPortName("COM1");
    serial.setBaudRate(9600);
    serial.setTimeout(5000);
    EXPECT_FALSE(serial.isChanged());
    serial.setParity(ModbusParity::EvenParity);
    EXPECT_TRUE(serial.isChanged());

    ModbusUdpPort udp(true);
    udp.setHost("localhost");
    udp.setPort(502);
    EXPECT_FALSE(udp.isChanged());
    udp.setHost("127.0.0.1");
    EXPECT_TRUE(udp.isChanged());
}

// Code 0 stands for no error and gives an empty text, and an unknown code still gives a readable
// one. The message form puts the number in front of the system's text.
TEST(ModbusSystem, ErrorTexts) {
    EXPECT_EQ(ModbusErrorCodeText(0), "");
    EXPECT_EQ(ModbusErrorCodeText(987654), "Unknown error");
    EXPECT_EQ(ModbusErrorCodeMessage(2), "Error code: 2. No such file or directory");
}

// A minimal object with one signal, to exercise the receiver table.
class Announcer : public ModbusObject {
public:
    Announcer() : ModbusObject(new ModbusObjectPrivate) {}
    // The signal's own member address is the key for its receivers: connect must name the same
    // member, or emitSignal finds nothing to call.
    void signalValue(int value) { emitSignal<&Announcer::signalValue>(value); }
};

// Receivers run in the order they were connected. One that is connected while a signal is being
// emitted joins the end of the list and runs in that same emission, so the table has to withstand
// growth during the walk.
TEST(ModbusObjectSignals, ReceiversRunInOrderAndLateOnesStillRun) {
    Announcer announcer;
    EXPECT_STREQ(announcer.objectName(), "");
    announcer.signalValue(1);  // no receiver: nothing happens

    std::vector<std::string> calls;
    // The receivers hold references to calls and announcer, so no signal may be emitted once
    // either is gone.
    announcer.connect<&Announcer::signalValue>([&](int v) { calls.push_back("first " + std::to_string(v)); });
    announcer.connect<&Announcer::signalValue>([&](int v) {
        calls.push_back("second " + std::to_string(v));
        // Only the value 2 adds the late receiver. The emission of 1 came before any connection,
        // so it leaves no entry in calls.
        if (v == 2)
            announcer.connect<&Announcer::signalValue>([&](int w) { calls.push_back("late " + std::to_string(w)); });
    });
    announcer.signalValue(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 2", "second 2", "late 2"}));
}

}  // namespace
