/*
 * Checks the port dialog's functions against one fixture: saving a choice, confirming without an
 * RTU device, building rows and labels, and drawing the popup. Each call gets a context tied to
 * the fixture's members, so a test sets those first and reads the outcome from them afterwards.
 * What reached the disk is checked apart from that, by reading the settings file back.
 */
#include <fstream>
#include <string>
#include <vector>

#include "runtime_serial_window_test.h"
#include "shell/actions/socat_pty_pair.h"

namespace {

class RuntimePortDialog : public RuntimeSerialWindowTest {
protected:
    RuntimePortDialogContext Context() { return PortDialogContext(open); }

    bool open = true;
};

}  // namespace

// A pseudo-terminal is used because a path under /dev must be a real serial terminal: the next
// test shows /dev/null being refused.
TEST_F(RuntimePortDialog, SavingAPseudoTerminalPortWritesTheRuntimeSettings) {
    SocatPtyPair pty(folder.path());
    ASSERT_TRUE(pty.started()) << "socat did not start";
    const std::string port = pty.first_device();
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    ASSERT_EQ(port.rfind("/dev/pts/", 0), 0u) << "socat gave no pseudo-terminal: " << port;

    ASSERT_TRUE(SaveRuntimePortChoice(Context(), 5, port)) << notice;
    EXPECT_EQ(Stored("PortConfigured"), "1");
    EXPECT_EQ(Stored("SerialDeviceId"), "5");
    EXPECT_EQ(Stored("SerialPort"), port);
    EXPECT_EQ(Device(5).serial_port, port);
    // Station 3 was the override's target before the save; moving the target to 5 leaves it on its
    // project port.
    EXPECT_EQ(Device(3).serial_port, "COM1");
    EXPECT_EQ(serial.device_id, 5);
    EXPECT_FALSE(open);
    EXPECT_TRUE(auto_start_pending) << "a process started with --auto-start arms its start";
    EXPECT_TRUE(notice.empty());

    // The next start-up reads back exactly what was stored.
    const HmiRuntimeSerialSettings read = ReadRuntimeSerialSettings(runtime_file);
    EXPECT_EQ(read.device_id, 5);
    EXPECT_EQ(read.port, port);

    // Back to the project's own port: an empty SerialPort, the project's port in the device.
    use_project_port = true;
    // The first save closed the dialog. The port is passed again below, but use_project_port takes
    // precedence over it.
    open = true;
    ASSERT_TRUE(SaveRuntimePortChoice(Context(), 5, port));
    EXPECT_EQ(Stored("SerialPort"), "");
    EXPECT_EQ(Stored("SerialDeviceId"), "5");
    EXPECT_EQ(Device(5).serial_port, "COM2");
    EXPECT_TRUE(serial.port.empty());
}

TEST_F(RuntimePortDialog, InvalidChoiceWritesNothingAndKeepsTheDialogOpen) {
    struct Case {
        int device_id;
        std::string port;
    };
    // Three rows name a valid RTU station, so the port alone is at fault; the TCP row has a usable
    // port name, so the device alone is.
    const Case cases[] = {
        {3, kNoSerialPortRow},
        {3, "/dev/null"},  // a device, but no serial terminal
        {2, "COM4"},       // the TCP device is no Modbus RTU target
        {3, ""},
    };
    for (const Case& test : cases) {
        // Cleared so that each case has to set the notice itself.
        notice.clear();
        EXPECT_FALSE(SaveRuntimePortChoice(Context(), test.device_id, test.port)) << test.port;
        EXPECT_EQ(notice, kInvalidPortNotice);
        EXPECT_TRUE(open);
        EXPECT_FALSE(std::filesystem::exists(runtime_file)) << "nothing written for " << test.port;
        EXPECT_EQ(Device(3).serial_port, "COM1");
        EXPECT_FALSE(auto_start_pending);
    }
}

TEST_F(RuntimePortDialog, ProjectWithoutRtuDeviceOnlyConfirms) {
    // Keeps only the TCP station, id 2. The port list was collected in SetUp and does not follow
    // the model, so it is emptied by hand.
    model.devices.resize(1);
    serial.project_ports.clear();
    running = true;
    ConfirmWithoutRtuDevice(Context());
    EXPECT_EQ(Stored("PortConfigured"), "1");
    EXPECT_EQ(Stored("SerialDeviceId"), kAbsentRuntimeKey);
    EXPECT_EQ(Stored("SerialPort"), kAbsentRuntimeKey);
    EXPECT_FALSE(open);
    EXPECT_FALSE(auto_start_pending) << "communication already runs";
}

TEST_F(RuntimePortDialog, SaveWithoutAutoStartOptionStartsNothing) {
    // The fixture has this option on, which is what arms the start in the first test.
    auto_start_option = false;
    ASSERT_TRUE(SaveRuntimePortChoice(Context(), 3, "COM7"));
    EXPECT_EQ(Stored("SerialPort"), "COM7");
    EXPECT_FALSE(auto_start_pending);
}

TEST_F(RuntimePortDialog, UnwritableSettingsFileIsReportedButTheRunGoesOn) {
    // A plain file in the middle of the path makes the write fail whatever rights the user has,
    // which permission bits would not ensure.
    std::ofstream(folder.path() / "blocker") << "a file where the folder should be";
    runtime_file = folder.path() / "blocker" / "hmi_runtime.ini";
    ASSERT_TRUE(SaveRuntimePortChoice(Context(), 3, "COM7"));
    EXPECT_EQ(Device(3).serial_port, "COM7");
    EXPECT_FALSE(open);
    EXPECT_NE(notice.find("hmi_runtime.ini"), std::string::npos) << notice;

    // Without this the notice of the failed save would satisfy the last check.
    notice.clear();
    open = true;
    ConfirmWithoutRtuDevice(Context());
    EXPECT_NE(notice.find("hmi_runtime.ini"), std::string::npos);
}

TEST_F(RuntimePortDialog, RowsLabelsAndShownSelection) {
    EXPECT_EQ(PortDialogRows({}, ""), std::vector<std::string>{kNoSerialPortRow});
    const std::vector<std::string> rows = PortDialogRows({"/dev/ttyUSB0", "/dev/ttyS0"}, "COM12");
    // The listed ports come back sorted, S before U, although they were passed the other way
    // round.
    EXPECT_EQ(rows, (std::vector<std::string>{"/dev/ttyS0", "/dev/ttyUSB0", "COM12"}))
        << "a port given on the command line stays a row";
    EXPECT_EQ(ShownPortRow(rows, "COM12"), "COM12");
    EXPECT_EQ(ShownPortRow(rows, ""), "/dev/ttyS0");
    // A current port that is already listed gets no second row.
    EXPECT_EQ(PortDialogRows({"/dev/ttyS0"}, "/dev/ttyS0").size(), 1u);

    EXPECT_EQ(ShownTargetDeviceId(serial), 3);
    serial.device_id = 0;
    EXPECT_EQ(ShownTargetDeviceId(serial), 3) << "no match shows the first RTU device";
    EXPECT_EQ(TargetDeviceLabel(model, 5), "备用PLC (5)");
    EXPECT_EQ(TargetDeviceLabel(model, 2), "PLC 2") << "not a Modbus RTU device";
    // Index 2 is station 5, as the fixture adds 2, 3 and 5 in that order. Once disabled, it loses
    // its name in the label.
    model.devices[2].enabled = false;
    EXPECT_EQ(TargetDeviceLabel(model, 5), "PLC 5");
}

TEST_F(RuntimePortDialog, DialogListsPortsOnceAndOpensModal) {
    RuntimePortDialogState state;
    int listings = 0;
    state.list_ports = [&] {
        ++listings;
        return std::vector<std::string>{"/dev/ttyS3"};
    };
    for (int frame = 0; frame < 3; ++frame) Frame([&] { DrawRuntimePortDialog(state, Context()); });
    // The popup's id depends on the current window, so the question is asked inside a frame.
    Frame([&] { EXPECT_TRUE(ImGui::IsPopupOpen("现场运行设置 · PLC 串口")); });
    EXPECT_EQ(listings, 1);
    // One frame drawn while closed separates the two appearances; the next open frame takes the
    // count from 1 to 2.
    open = false;
    Frame([&] { DrawRuntimePortDialog(state, Context()); });
    open = true;
    Frame([&] { DrawRuntimePortDialog(state, Context()); });
    EXPECT_EQ(listings, 2) << "the list is read afresh each time the dialog appears";
}
