/*
 * Tests the replacement of a project's serial port for the current run. ApplyRuntimeSerialOverride
 * looks for an enabled Modbus RTU device, judges the port text and the device behind a path, and
 * on success writes the port to the model and to the override state. RestoreProjectSerialPort goes
 * back to the ports that CollectProjectSerialPorts took from the model before the first override.
 * The fixture uses a pseudo-terminal pair from socat as a real terminal device, so no serial
 * hardware is needed.
 */
#include "shell/actions/runtime_serial_override.h"

#include <gtest/gtest.h>

#include "action_fixture.h"
#include "model/project/project_model_test_support.h"
#include "platform/serial_terminal_device.h"
#include "socat_pty_pair.h"

namespace {

class RuntimeSerialOverrideTest : public ::testing::Test {
protected:
    // One socat pair serves the whole suite. The pair lives in the folder, so the folder is
    // created first and deleted last.
    static void SetUpTestSuite() {
        folder = new TempFolder;
        pair = new SocatPtyPair(folder->path());
    }
    static void TearDownTestSuite() {
        delete pair;
        delete folder;
    }

    void SetUp() override {
        // A failed assertion here ends SetUp and keeps the test body from running, so no test
        // works with an empty port.
        ASSERT_TRUE(pair->started()) << "socat did not create its pseudo-terminal pair";
        port = pair->first_device();
        ASSERT_EQ(port.rfind("/dev/pts/", 0), 0u) << port;

        // The ids 1, 2, 5 and 7 differ from the vector positions 0 to 3, so a mix-up of id and
        // index shows.
        HmiDevice tcp = MakeDevice(1, "网口PLC", kHmiTransportModbusTcp);
        HmiDevice disabled_rtu = MakeDevice(2, "停用RTU", kHmiTransportModbusRtu, false);
        HmiDevice first_rtu = MakeDevice(5, "RTU一号", kHmiTransportModbusRtu);
        first_rtu.serial_port = "COM3";
        HmiDevice second_rtu = MakeDevice(7, "RTU二号", kHmiTransportModbusRtu);
        second_rtu.serial_port = "COM4";
        model.devices = {tcp, disabled_rtu, first_rtu, second_rtu};
        // Must run before an override: it records the ports that restoring relies on.
        state.project_ports = CollectProjectSerialPorts(model);
        ClearRecentLog();
    }

    std::vector<std::string> SerialPorts() const {
        std::vector<std::string> ports;
        for (const HmiDevice& device : model.devices) ports.push_back(device.serial_port);
        return ports;
    }

    static TempFolder* folder;
    static SocatPtyPair* pair;
    std::string port;
    TestProjectModel model;
    RuntimeSerialOverride state;
};

TempFolder* RuntimeSerialOverrideTest::folder = nullptr;
SocatPtyPair* RuntimeSerialOverrideTest::pair = nullptr;

TEST_F(RuntimeSerialOverrideTest, FindsTheFirstEnabledModbusRtuDevice) {
    EXPECT_EQ(state.project_ports.size(), 2u);
    EXPECT_EQ(state.project_ports[0].device_id, 5);
    EXPECT_EQ(state.project_ports[0].port, "COM3");

    struct Case {
        int id;
        int found;
    };
    // Id 0 means the first enabled RTU device, here 5 and not the disabled 2. A given id must
    // match exactly: 2 is disabled, 1 is TCP and 99 is unknown, and none of them falls back to 5.
    for (const Case& c : {Case{0, 5}, Case{7, 7}, Case{5, 5}, Case{2, 0}, Case{1, 0}, Case{99, 0}}) {
        const HmiDevice* device = FindRuntimeSerialDevice(model, c.id);
        EXPECT_EQ(device == nullptr ? 0 : device->id, c.found) << "id " << c.id;
    }
    model.devices[2].enabled = false;
    model.devices[3].enabled = false;
    EXPECT_EQ(FindRuntimeSerialDevice(model, 0), nullptr);
}

TEST_F(RuntimeSerialOverrideTest, PseudoTerminalDeviceBecomesTheTargetsPortInMemoryOnly) {
    ASSERT_TRUE(ApplyRuntimeSerialOverride(model, state, 7, port));
    // COM1 is the port the first two devices came with; COM3 stays because device 7 was named.
    EXPECT_EQ(SerialPorts(), (std::vector<std::string>{"COM1", "COM1", "COM3", port}));
    EXPECT_EQ(state.device_id, 7);
    EXPECT_EQ(state.port, port);
    EXPECT_EQ(LogMessages("HMI-Runtime"), std::vector<std::string>{"runtime serial override device=7 port=" + port +
                                                                   " (source project unchanged)"});

    ASSERT_TRUE(ApplyRuntimeSerialOverride(model, state, 0, port));
    EXPECT_EQ(state.device_id, 5) << "id 0 picks the first enabled Modbus RTU device";
    EXPECT_EQ(model.devices[2].serial_port, port);
}

TEST_F(RuntimeSerialOverrideTest, RefusedOverridesLeaveTheModelAndSayWhy) {
    struct Case {
        int id;
        std::string port;
        std::string reason;
    };
    // The first two rows use a good port so that the id is what fails. Then come paths of the
    // right form that are no terminal line, and last texts of the wrong form. For a port of
    // /dev/pts/3, substr(5) is pts/3 and the tested path is /dev/../pts/3, which begins with /dev/
    // but leaves it.
    const std::vector<Case> cases = {
        {99, port, "no enabled Modbus RTU device with id 99"},
        {2, port, "no enabled Modbus RTU device with id 2"},
        {0, "/dev/null", "port /dev/null is not a serial terminal device"},
        {0, "/dev/ptmx", "port /dev/ptmx is not a serial terminal device"},
        {0, "/dev/pts/999999", "port /dev/pts/999999 is not a serial terminal device"},
        {0, "/dev/../" + port.substr(5),
         "port \"/dev/../" + port.substr(5) + "\" is neither COM followed by digits nor a device path below /dev/"},
        {0, pair->first_link().string(),
         "port \"" + pair->first_link().string() +
             "\" is neither COM followed by digits nor a device path below /dev/"},
        {0, "COM", "port \"COM\" is neither COM followed by digits nor a device path below /dev/"},
        {0, "com3", "port \"com3\" is neither COM followed by digits nor a device path below /dev/"},
        {0, "COM3A", "port \"COM3A\" is neither COM followed by digits nor a device path below /dev/"},
        {0, "COMX", "port \"COMX\" is neither COM followed by digits nor a device path below /dev/"},
        {0, "未发现 COM 端口",
         "port \"未发现 COM 端口\" is neither COM followed by digits nor a device path below /dev/"},
    };
    const std::vector<std::string> before = SerialPorts();
    for (const Case& c : cases) {
        ClearRecentLog();
        EXPECT_FALSE(ApplyRuntimeSerialOverride(model, state, c.id, c.port)) << c.port;
        EXPECT_EQ(SerialPorts(), before) << c.port;
        EXPECT_EQ(state.device_id, 0) << c.port;
        EXPECT_TRUE(state.port.empty()) << c.port;
        EXPECT_EQ(LogMessages("HMI-Runtime"), std::vector<std::string>{"runtime serial override refused: " + c.reason});
    }
}

TEST_F(RuntimeSerialOverrideTest, ComNamesWithDigitsAreAccepted) {
    for (const char* name : {"COM1", "COM12"}) {
        EXPECT_TRUE(ApplyRuntimeSerialOverride(model, state, 5, name)) << name;
        EXPECT_EQ(model.devices[2].serial_port, name);
    }
}

TEST_F(RuntimeSerialOverrideTest, EmptyPortMeansNoOverrideEvenWithoutAnRtuDevice) {
    model.devices = {MakeDevice(1, "网口PLC", kHmiTransportModbusTcp)};
    // Returns true though no target exists: an empty text asks for nothing, so the lack of a
    // device is no error.
    EXPECT_TRUE(ApplyRuntimeSerialOverride(model, state, 0, ""));
    EXPECT_EQ(state.device_id, 0);
    EXPECT_TRUE(LogMessages("HMI-Runtime").empty());
}

TEST_F(RuntimeSerialOverrideTest, RestoreBringsBackTheProjectPort) {
    ASSERT_TRUE(ApplyRuntimeSerialOverride(model, state, 7, port));
    // Unlike in ApplyRuntimeSerialOverride, id 0 does not stand for the first device here.
    EXPECT_FALSE(RestoreProjectSerialPort(model, state, 0)) << "no project port entry has id 0";
    EXPECT_FALSE(RestoreProjectSerialPort(model, state, 2)) << "a disabled device is no target";
    EXPECT_EQ(model.devices[3].serial_port, port);

    ASSERT_TRUE(RestoreProjectSerialPort(model, state, 7));
    EXPECT_EQ(model.devices[3].serial_port, "COM4");
    EXPECT_TRUE(state.port.empty());
}

TEST_F(RuntimeSerialOverrideTest, TerminalCheckFollowsLinksAndNeverTakesTheMasterSide) {
    EXPECT_TRUE(hmi::platform::IsSerialTerminalDevice(port));
    // The link lies outside /dev, so ApplyRuntimeSerialOverride refuses it by its form; this check
    // follows it to the terminal and accepts.
    EXPECT_TRUE(hmi::platform::IsSerialTerminalDevice(pair->first_link()));
    EXPECT_FALSE(hmi::platform::IsSerialTerminalDevice("/dev/ptmx"));
    EXPECT_FALSE(hmi::platform::IsSerialTerminalDevice("/dev/null"));
    EXPECT_FALSE(hmi::platform::IsSerialTerminalDevice(folder->path()));
}

TEST(NormalizeRuntimeSerialPortTextTest, UpperCasesComNamesOnly) {
    EXPECT_EQ(NormalizeRuntimeSerialPortText("com3"), "COM3");
    EXPECT_EQ(NormalizeRuntimeSerialPortText("/dev/ttyUSB0"), "/dev/ttyUSB0");
    // Linux paths are case-sensitive, so a device path with mixed case must come back unchanged.
    EXPECT_EQ(NormalizeRuntimeSerialPortText("/dev/serial/by-id/usb-Ftdi_a-port0"),
              "/dev/serial/by-id/usb-Ftdi_a-port0");
    EXPECT_EQ(NormalizeRuntimeSerialPortText(""), "");
}

}  // namespace
