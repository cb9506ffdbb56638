/*
 * Tests the device window by drawing it in a headless ImGui context, together with the rules
 * beneath it: field acceptance, pack and protocol choice, adding and deleting devices. Window
 * tests put devices into the model, select one in `panel`, then press, type and read text through
 * a pointer driver; the effects are checked in the model, the panel state and the window's text.
 * Frame() draws inside an editing frame, while the driver draws with no edit open, as in the
 * runtime view. Rule tests call the functions directly.
 */
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../comm/private_config_folder.h"
#include "comm/device_packs.h"
#include "comm/field_write_approval.h"
#include "editor/device_panel_state.h"
#include "editor/devices/device_deletion.h"
#include "editor/devices/device_panel_rules.h"
#include "editor/devices/device_window.h"
#include "editor/devices/field_write_acceptance.h"
#include "editor/editing_frame.h"
#include "editor/editor_windows_test_host.h"
#include "model/project/project_model_test_support.h"
#include "model/records/enumerations.h"
#include "model/text/strict_utf8.h"
#include "support/pointer_driver.h"
#include "window/string_input.h"
#include "window/typed_characters.h"

namespace {

// A private protection key for the acceptance proofs and a headless GUI context.
class DevicePanelTest : public PrivateConfigFolder {
protected:
    // The base class goes first, so that its private configuration is in place before anything is
    // accepted or sealed. ImGui needs a display size, a positive time step and a built font atlas
    // before a frame can start; asking for the texture data builds the atlas without a renderer. A
    // null IniFilename keeps window layouts from passing between tests through a file, and the
    // tall display leaves space for long device pages.
    void SetUp() override {
        PrivateConfigFolder::SetUp();
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1280.0f, 2400.0f);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    // Undoes SetUp in reverse order: the GUI context goes before the configuration folder.
    void TearDown() override {
        ImGui::DestroyContext(context_);
        PrivateConfigFolder::TearDown();
    }

    bool Frame() {
        return EditingFrame(*model, [this](bool& modified) { Draw(modified); });
    }

    void Draw(bool& modified) { hmi::DrawDevices(*model, panel, tag_import_device, host, open, modified); }

    // The callback draws without EditingFrame and drops `modified`, so a click made through the
    // driver happens with no edit open. It captures the fixture, so a driver must stay within its
    // test.
    PointerDriver Driver() {
        return PointerDriver("通信设备管理", [this] {
            bool modified = false;
            Draw(modified);
        });
    }

    // Works on a copy and overwrites model, firmware and record, which the acceptance demands; the
    // other settings are accepted as the caller passed them. The toggle's message is dropped, so
    // tests that depend on success check the returned device.
    static HmiDevice Accepted(HmiDevice device) {
        device.model = "XD5E-30T-E";
        device.firmware = "V3.7";
        device.field_validation_record = "2026-12-01 单号 A-17";
        std::string message;
        ToggleFieldWriteAcceptance(device, true, message);
        return device;
    }

    bool open = true;
    // Declared before `host`, which is initialised from the model and must not outlive it.
    std::unique_ptr<TestProjectModel> model = MakeModel();
    HmiDevicePanelState panel;
    int tag_import_device = 0;
    TestEditorWindowsHost host{*model};

private:
    ImGuiContext* context_ = nullptr;
};

TEST_F(DevicePanelTest, TheGuardWithdrawsTheAcceptanceForEachCoveredSetting) {
    HmiDevice device;
    device.driver_id = "xinje.xd5e.modbus";
    const HmiDevice accepted = Accepted(device);
    ASSERT_TRUE(accepted.field_write_validated);
    ASSERT_TRUE(accepted.IsFieldWriteApproved());
    // `counts` tells whether a change must withdraw the acceptance. Identity, connection, security
    // and addressing settings do. The name, the enabled flag, timing, online and offline actions
    // and live status do not, so they can be changed without a new acceptance on site.
    const struct {
        const char* what;
        std::function<void(HmiDevice&)> change;
        bool counts;
    } cases[] = {
        {"profile", [](HmiDevice& d) { d.profile = 2; }, true},
        {"pack", [](HmiDevice& d) { d.driver_id = "modbus.standard"; }, true},
        {"vendor option",
         [](HmiDevice& d) {
             d.vendor_options.push_back({"series", "XL"});
         },
         true},
        {"transport", [](HmiDevice& d) { d.transport = 1; }, true},
        {"model", [](HmiDevice& d) { d.model += "x"; }, true},
        {"firmware", [](HmiDevice& d) { d.firmware += "x"; }, true},
        {"record", [](HmiDevice& d) { d.field_validation_record += "x"; }, true},
        {"host", [](HmiDevice& d) { d.host = "127.0.0.1"; }, true},
        {"port", [](HmiDevice& d) { d.tcp_port = 503; }, true},
        {"serial port", [](HmiDevice& d) { d.serial_port = "/dev/ttyUSB0"; }, true},
        {"baud", [](HmiDevice& d) { d.baud = 9600; }, true},
        {"data bits", [](HmiDevice& d) { d.data_bits = 7; }, true},
        {"parity", [](HmiDevice& d) { d.parity = 0; }, true},
        {"stop bits", [](HmiDevice& d) { d.stop_bits = 2; }, true},
        {"station", [](HmiDevice& d) { d.station = 2; }, true},
        {"unsecured", [](HmiDevice& d) { d.opc_allow_unsecured = true; }, true},
        {"security", [](HmiDevice& d) { d.opc_security_mode = 1; }, true},
        {"certificate", [](HmiDevice& d) { d.opc_certificate = "c"; }, true},
        {"private key", [](HmiDevice& d) { d.opc_private_key = "k"; }, true},
        {"trusted server", [](HmiDevice& d) { d.opc_trusted_server = "t"; }, true},
        {"application uri", [](HmiDevice& d) { d.opc_application_uri = "urn:x"; }, true},
        {"user", [](HmiDevice& d) { d.opc_username = "u"; }, true},
        {"password", [](HmiDevice& d) { d.opc_password_protected = "ab"; }, true},
        {"rack", [](HmiDevice& d) { d.s7_rack = 1; }, true},
        {"slot", [](HmiDevice& d) { d.s7_slot = 2; }, true},
        {"network", [](HmiDevice& d) { d.native_network = 1; }, true},
        {"node", [](HmiDevice& d) { d.native_node = 1; }, true},
        {"unit", [](HmiDevice& d) { d.native_unit = 1; }, true},
        {"local network", [](HmiDevice& d) { d.local_network = 1; }, true},
        {"local node", [](HmiDevice& d) { d.local_node = 1; }, true},
        {"local unit", [](HmiDevice& d) { d.local_unit = 1; }, true},
        {"name", [](HmiDevice& d) { d.name = "other"; }, false},
        {"enabled", [](HmiDevice& d) { d.enabled = false; }, false},
        {"timeout", [](HmiDevice& d) { d.timeout_ms = 900; }, false},
        {"poll", [](HmiDevice& d) { d.poll_ms = 900; }, false},
        {"online action", [](HmiDevice& d) { d.on_online.action = 7; }, false},
        {"offline role", [](HmiDevice& d) { d.on_offline.required_role = 3; }, false},
        {"status",
         [](HmiDevice& d) {
             d.status_text = "在线";
             d.online = true;
         },
         false},
    };
    for (const auto& c : cases) {
        // Starts again from the accepted device, so that each change is judged alone.
        HmiDevice changed = accepted;
        c.change(changed);
        // The comparison has to run before the guard: the guard empties the record in `changed`,
        // and a comparison made afterwards would see that edit instead of the case's own change.
        EXPECT_EQ(CriticalCommSettingsChanged(accepted, changed), c.counts) << c.what;
        EXPECT_EQ(GuardFieldWriteAcceptance(accepted, changed), c.counts) << c.what;
        if (c.counts) {
            EXPECT_FALSE(changed.field_write_validated) << c.what;
            EXPECT_TRUE(changed.field_validation_record.empty()) << c.what;
            EXPECT_TRUE(changed.field_validation_fingerprint.empty()) << c.what;
            EXPECT_TRUE(changed.field_validation_machine_proof.empty()) << c.what;
        } else {
            EXPECT_TRUE(changed.IsFieldWriteApproved()) << c.what;
        }
    }
    // Nothing to withdraw from a device that was never accepted.
    HmiDevice plain = device;
    // The host is a covered setting, yet without an acceptance the guard reports nothing and
    // leaves the record alone. An engineer can thus write the record first and still correct the
    // connection.
    plain.field_validation_record = "2026-12-01 记录";
    HmiDevice moved = plain;
    moved.host = "10.0.0.9";
    EXPECT_FALSE(GuardFieldWriteAcceptance(plain, moved));
    EXPECT_EQ(moved.field_validation_record, "2026-12-01 记录");
}

TEST_F(DevicePanelTest, TheAcceptanceNeedsModelFirmwareAndAPrintableRecord) {
    // Each refused row breaks one condition. "7 bytes" is seven bytes long and too short, while "8
    // bytes!" is just long enough. "bad\tbyte" also has eight bytes, so it is the tab that gets it
    // refused and not its length.
    const struct {
        const char* model;
        const char* firmware;
        const char* record;
        bool accepted;
    } cases[] = {
        {"XD5E", "", "2026-12-01 A", false}, {"XD5E", "V1", "7 bytes", false},   {"XD5E", "V1", "8 bytes!", true},
        {"", "V1", "8 bytes!", false},       {"XD5E", "V1", "bad\tbyte", false},
    };
    for (const auto& c : cases) {
        HmiDevice device;
        device.model = c.model;
        device.firmware = c.firmware;
        device.field_validation_record = c.record;
        std::string message;
        ToggleFieldWriteAcceptance(device, true, message);
        EXPECT_EQ(device.field_write_validated, c.accepted) << c.record;
        EXPECT_EQ(device.IsFieldWriteApproved(), c.accepted) << c.record;
        // The message is empty exactly when the acceptance succeeds, so a refusal always gives a
        // reason here.
        EXPECT_EQ(message.empty(), c.accepted) << c.record;
        // Compares one byte, the first of the character's UTF-8 form, and not the whole character.
        EXPECT_EQ(FieldWriteAcceptanceStatus(device).text[0] == "已"[0], c.accepted) << c.record;
    }
    HmiDevice device = Accepted(HmiDevice());
    std::string message;
    // Withdrawing by hand clears the acceptance and its fingerprint but keeps the record text,
    // unlike the guard, which empties the record too.
    ToggleFieldWriteAcceptance(device, false, message);
    EXPECT_FALSE(device.field_write_validated);
    EXPECT_TRUE(device.field_validation_fingerprint.empty());
    EXPECT_EQ(device.field_validation_record, "2026-12-01 单号 A-17");
    EXPECT_TRUE(message.empty());
}

// Drawing a device is looking at it: no default filled in, no value clamped, and an accepted
// device keeps its acceptance record.
TEST_F(DevicePanelTest, DrawingAnAcceptedDeviceOfAnyTransportChangesNothing) {
    // Indexed by the transport number, so the order must follow transports 0 to 5.
    const char* packs[] = {"xinje.xd5e.modbus", "inovance.hu.modbus.legacy", "opcua.standard",
                           "siemens.s7.tcp",    "mitsubishi.mc3e.tcp",       "omron.fins.tcp"};
    for (int transport = 0; transport <= 5; ++transport) {
        HmiDevice device;
        device.id = 4;
        device.transport = transport;
        device.driver_id = packs[transport];
        // Unusual values, set so that a field which clamps or normalises on drawing would give
        // itself away. A baud rate of 12345, for instance, is shown as combo entry 0 (see
        // PackAndProtocolRules) and must still not be replaced by that entry's rate.
        device.station = 0;
        device.timeout_ms = 20;
        device.poll_ms = 100000;
        device.s7_rack = 9;
        device.native_node = 300;
        device.baud = 12345;
        model->devices = {Accepted(device)};
        panel.selected_device_id = 4;
        const HmiDevice before = model->devices.front();
        // Starting without vendor options makes the later comparison catch a pack whose defaults
        // are filled in merely by showing the device.
        ASSERT_TRUE(before.vendor_options.empty());
        // Several frames, because ImGui may spend a window's first frame on measuring, and a write
        // could come only once the fields are laid out.
        for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(Frame()) << transport;
        ASSERT_EQ(model->devices.size(), 1u);
        EXPECT_TRUE(model->devices.front() == before) << transport;
        EXPECT_TRUE(model->devices.front().IsFieldWriteApproved()) << transport;
        EXPECT_FALSE(panel.acceptance_withdrawn);
    }
    EXPECT_TRUE(model->undo_stack.empty());
}

TEST_F(DevicePanelTest, AddDeviceOnAnEmptyProjectSelectsItUnderTheStandardPack) {
    model->next_device_id = 1;
    // The window is drawn once before the driver looks for an item in it.
    Frame();
    PointerDriver driver = Driver();
    EXPECT_NE(driver.Text().find("尚未添加设备"), std::string::npos);
    const ImVec2 add = driver.Find(driver.Id("增加设备"));
    ASSERT_GE(add.x, 0.0f);
    // An ImGui button fires on the release, and press and release must be seen in separate frames.
    driver.Step(add, true);
    driver.Step(add, false);
    ASSERT_EQ(model->devices.size(), 1u);
    EXPECT_EQ(model->devices.front().name, "设备1");
    // The device took id 1, so the counter moves on to 2.
    EXPECT_EQ(model->next_device_id, 2);
    EXPECT_EQ(panel.selected_device_id, 1);
    const hmi::IDeviceDriver* pack = hmi::ResolveDeviceDriver(model->devices.front());
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(pack->Descriptor().id, 0);
}

// A new device's address and port are the first settings under its protocol, above the model's
// options and the field-acceptance section.
TEST_F(DevicePanelTest, ANewDeviceShowsItsAddressAndPortFirst) {
    Frame();
    PointerDriver driver = Driver();
    const ImVec2 add = driver.Find(driver.Id("增加设备"));
    ASSERT_GE(add.x, 0.0f);
    driver.Step(add, true);
    driver.Step(add, false);
    ASSERT_EQ(model->devices.size(), 1u);
    ASSERT_EQ(model->devices.front().transport, kHmiTransportModbusTcp);
    // The device was added during the frame of the click; one more frame draws its settings before
    // the text is read.
    driver.Step();
    const std::string text = driver.Text();
    const std::size_t acceptance = text.find("现场写入验收");
    ASSERT_NE(acceptance, std::string::npos) << "the standard pack asks for the acceptance";
    // Each searched after the one before it: the import note above the device names ports too.
    std::size_t at = 0;
    // As each search starts where the last label was found, this checks the order of the three
    // labels as well as their place above the acceptance section.
    for (const char* label : {"IP/主机", "端口", "从站号"}) {
        at = text.find(label, at);
        ASSERT_NE(at, std::string::npos) << label;
        EXPECT_LT(at, acceptance) << label << " lies below the acceptance section";
    }
}

TEST_F(DevicePanelTest, AddDeviceTakesAnIdAboveEveryDeviceAndNonePastTheCeiling) {
    // In the first row the counter lags behind: 3 is free, but device 9 exists, so the new id is 9
    // + 1 = 10. In the other two the highest device already holds kMaxId, so nothing lies above it
    // and the addition is refused, even where the counter still says 2.
    const struct {
        int highest;
        int counter;
        int added;  // 0: refused
    } cases[] = {
        {9, 3, 10},
        {HmiProjectModel::kMaxId, HmiProjectModel::kMaxId + 1, 0},
        {HmiProjectModel::kMaxId, 2, 0},
    };
    for (const auto& c : cases) {
        model->devices.clear();
        HmiDevice highest;
        highest.id = c.highest;
        model->devices.push_back(highest);
        model->next_device_id = c.counter;
        // Cleared for each case, so that a refusal text can't be left over from the one before.
        panel.message.clear();
        Frame();
        PointerDriver driver = Driver();
        ASSERT_TRUE(driver.Click(driver.Id("增加设备")));
        ASSERT_EQ(model->devices.size(), c.added != 0 ? 2u : 1u) << c.highest;
        if (c.added != 0) {
            EXPECT_EQ(model->devices.back().id, c.added);
        } else {
            // A refused addition must not use up an id.
            EXPECT_EQ(model->next_device_id, c.counter);
            EXPECT_EQ(panel.message, "设备数量（上限 1024）或编号已达上限，未增加设备。");
        }
    }
}

TEST_F(DevicePanelTest, PackAndProtocolRules) {
    HmiDevice device;
    device.vendor_options = {{"series", "XL"}};
    // A port that isn't the protocol's default shows whether choosing a pack overwrites it.
    device.tcp_port = 1502;
    ChooseDeviceVendor(device, "信捷");
    EXPECT_EQ(device.tcp_port, 1502);  // same protocol: the engineer's port stays
    EXPECT_EQ(device.driver_id, "xinje.xd.modbus.legacy");
    EXPECT_EQ(device.profile, 1);
    // The chosen pack brings its own options: the old series "XL" is replaced by "XD", and the
    // address base is added.
    EXPECT_EQ(device.vendor_options, (std::vector<HmiVendorOption>{{"series", "XD"}, {"address_base", "0"}}));
    // This choice changes the transport, so the hand-set 1502 gives way to 9600, the default port
    // of transport 5.
    ChooseDeviceVendor(device, "欧姆龙");
    EXPECT_EQ(device.transport, 5);
    EXPECT_EQ(device.tcp_port, 9600);
    EXPECT_EQ(device.driver_id, "omron.fins.tcp");
    EXPECT_EQ(device.profile, 1);  // a pack without a numeric id leaves it
    for (const auto& [transport, port] : {std::pair{0, 502}, {1, 502}, {2, 4840}, {3, 102}, {4, 5000}, {5, 9600}})
        EXPECT_EQ(DefaultTcpPort(transport), port);
    // 6 is one past the last transport and gets a fixed text.
    EXPECT_STREQ(TransportDisplayName(6), "未知协议");

    const hmi::DriverDescriptor& xd5e = hmi::FindDriverByKey("xinje.xd5e.modbus")->Descriptor();
    // An empty search matches, so the list isn't emptied before anything is typed. Part of a model
    // name in lower case or the maker's name finds the pack too.
    EXPECT_TRUE(MatchesDevicePackSearch(xd5e, ""));
    EXPECT_TRUE(MatchesDevicePackSearch(xd5e, "xd5e-30t"));
    EXPECT_TRUE(MatchesDevicePackSearch(xd5e, "信捷"));
    EXPECT_FALSE(MatchesDevicePackSearch(xd5e, "s7"));

    hmi::DriverOptionSpec spec;
    spec.min = 3;
    spec.max = 9;
    // With a range of 3 to 9, text without a number gives the lower bound 3, "7x" gives its
    // leading 7, and "99" is held to 9.
    EXPECT_EQ(IntegerOptionValue("abc", spec), 3);
    EXPECT_EQ(IntegerOptionValue("7x", spec), 7);
    EXPECT_EQ(IntegerOptionValue("99", spec), 9);
    // Values missing from the combo lists fall back to a fixed entry: index 0 for the baud rate,
    // index 3 for the data bits.
    EXPECT_EQ(BaudComboIndex(12345), 0);
    EXPECT_EQ(DataBitsComboIndex(9), 3);
}

TEST(DeviceDeletion, UnbindsItsTagsAndWidgetsAndForgetsTheImportDevice) {
    TestProjectModel model;
    // The second device, with a tag of its own, shows that the deletion leaves unrelated records
    // bound.
    HmiDevice kept;
    kept.id = 2;
    HmiDevice gone;
    gone.id = 5;
    model.devices = {kept, gone};
    HmiTag bound;
    bound.id = 1;
    bound.device_id = 5;
    bound.address = "D7";
    HmiTag other;
    other.id = 2;
    other.device_id = 2;
    model.tags = {bound, other};
    HmiWidget widget;
    widget.id = 1;
    widget.read_device = 5;
    widget.write_device = 5;
    model.widgets = {widget};
    // Passed by reference: the deletion resets it to 0 when it names the deleted device, so a
    // later tag import can't aim at a device that is gone.
    int import_device = 5;

    std::string message;
    TestEditorWindowsHost host(model);
    host.communication_running = true;
    EXPECT_FALSE(DeleteDeviceAsUndoStep(model, host, import_device, 5, message));
    EXPECT_EQ(message, "通信运行中不能删除设备，请先停止通信。");
    EXPECT_EQ(model.devices.size(), 2u);

    host.communication_running = false;
    message.clear();
    ASSERT_TRUE(DeleteDeviceAsUndoStep(model, host, import_device, 5, message));
    ASSERT_EQ(model.devices.size(), 1u);
    EXPECT_EQ(model.tags[0].device_id, 0);
    // The tag loses its device but keeps its address, so binding it to another device doesn't mean
    // typing the address again.
    EXPECT_EQ(model.tags[0].address, "D7");
    EXPECT_FALSE(model.tags[0].valid);
    EXPECT_EQ(model.tags[0].status, "关联设备已删除");
    EXPECT_EQ(model.tags[1].device_id, 2);
    EXPECT_EQ(model.widgets[0].read_device, 0);
    EXPECT_EQ(model.widgets[0].write_device, 0);
    EXPECT_EQ(import_device, 0);

    // Even without an open edit (the runtime view) the deletion is one undo step.
    ASSERT_TRUE(model.Undo());
    EXPECT_EQ(model.devices.size(), 2u);
    // The undo must bring back the bindings along with the device.
    EXPECT_EQ(model.tags[0].device_id, 5);
}

// The runtime view has no edit open: the deletion asks first, is refused while communication
// runs, and once confirmed is one undo step.
TEST_F(DevicePanelTest, DeleteDeviceAsksFirstAndIsRefusedWhileCommunicationRuns) {
    HmiDevice device;
    device.id = 3;
    model->devices = {device};
    panel.selected_device_id = 3;
    PointerDriver driver = Driver();
    driver.Step();
    driver.Step();
    const ImGuiWindow* window = ImGui::FindWindowByName("通信设备管理");
    ASSERT_NE(window, nullptr);
    // An int on purpose: its raw bytes are hashed below, so its type and size must match the id
    // the window pushes for the device.
    const int id = 3;
    // Rebuilds the id ImGui gives a nested item: the window's id seeds the hash of the device id,
    // which seeds "##device", which seeds the button's label. If the window's id scopes change,
    // this chain must change with them, or the button won't be found.
    const ImGuiID scope = ImHashStr("##device", 0, ImHashData(&id, sizeof(id), window->ID));
    const ImGuiID button = ImHashStr("删除设备", 0, scope);
    // The step after the release gives a popup opened by the click a frame in which to be drawn.
    const auto press = [&driver](ImVec2 at) {
        driver.Step(at, true);
        driver.Step(at, false);
        driver.Step();
    };

    host.communication_running = true;
    const ImVec2 at = driver.Find(button);
    ASSERT_GE(at.x, 0.0f);
    press(at);
    EXPECT_EQ(panel.message, "通信运行中不能删除设备，请先停止通信。");
    // ImGui keeps windows it has once created, so finding one by name isn't proof that it is
    // shown; it must also be active.
    EXPECT_EQ(ImGui::FindWindowByName("确认删除设备") != nullptr && ImGui::FindWindowByName("确认删除设备")->Active,
              false);

    host.communication_running = false;
    // Looked up again, since the refusal message may have moved the rows.
    press(driver.Find(button));
    ASSERT_EQ(model->devices.size(), 1u) << "nothing goes before the confirmation";
    const ImVec2 confirm = driver.NthItem("确认删除设备", 0);
    ASSERT_GE(confirm.x, 0.0f);
    press(confirm);
    EXPECT_TRUE(model->devices.empty());
    ASSERT_TRUE(model->Undo());
    EXPECT_EQ(model->devices.size(), 1u);
}

TEST_F(DevicePanelTest, AHalfTypedPasswordIsWipedWhenAnotherOpcUaDeviceIsShown) {
    HmiDevice first;
    first.id = 1;
    first.transport = 2;
    first.opc_security_mode = 1;
    // Copied from the first, so the two differ in id alone and the wipe must follow from the
    // change of device, not of protocol or security mode.
    HmiDevice second = first;
    second.id = 2;
    model->devices = {first, second};
    panel.selected_device_id = 1;
    // Lets the panel show device 1 before the text is put in, so the next frame is a repeat and
    // not a change of device.
    Frame();
    panel.password = "half";
    Frame();
    EXPECT_EQ(panel.password, "half") << "kept while the same device is shown";
    panel.selected_device_id = 2;
    Frame();
    EXPECT_EQ(panel.password_device, 2);
    EXPECT_EQ(panel.password, "");
    // The half-typed text must not be sealed into the device being left either.
    EXPECT_TRUE(model->devices[0].opc_password_protected.empty());
}

// A password of any plane typed and confirmed with Enter is sealed as typed, byte for byte, and the
// field is emptied; one past the field's bound is refused whole.
TEST_F(DevicePanelTest, ATypedPasswordIsSealedByteForByte) {
    // Four bytes short of the bound, which is just what the emoji takes: (max - 4) + 4 = max is
    // accepted. With one more "p" it comes to (max - 3) + 4 = max + 1, and the emoji must be
    // refused whole, not cut inside its bytes.
    const std::string at_bound(HmiDevicePanelState::kMaxPasswordBytes - 4, 'p');
    const struct {
        const char* name;
        std::string typed;
        std::string then_typed;
        std::string sealed;
    } cases[] = {
        {"BMP Chinese", "密码", "pass", "密码pass"},
        {"Extension B", "\xF0\xA0\xAE\xB7野家", "", "\xF0\xA0\xAE\xB7野家"},
        {"emoji up to the bound", at_bound, "\xF0\x9F\x98\x80", at_bound + "\xF0\x9F\x98\x80"},
        {"past the bound", at_bound + "p", "\xF0\x9F\x98\x80", at_bound + "p"},
    };
    ImGuiIO& io = ImGui::GetIO();
    // The headless context has no key bindings, so Enter is tied to a slot in KeysDown that the
    // test sets itself.
    io.KeyMap[ImGuiKey_Enter] = 13;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HmiDevice device;
        device.id = 3;
        device.transport = 2;
        device.opc_security_mode = 1;
        model->devices = {device};
        panel.selected_device_id = 3;
        PointerDriver driver = Driver();
        driver.Step();
        // Makes the window tall enough for the password row to be reached without scrolling.
        ImGui::SetWindowSize("通信设备管理", ImVec2(720.0f, 2300.0f));
        const int id = 3;
        const ImGuiID scope =
            ImHashStr("##device", 0, ImHashData(&id, sizeof(id), ImGui::FindWindowByName("通信设备管理")->ID));
        ASSERT_TRUE(driver.Click(ImHashStr("##opc_password", 0, scope)));
        // The two parts are typed in separate frames, so the second meets a field that already
        // holds the first.
        for (const std::string& text : {c.typed, c.then_typed}) {
            std::u32string typed;
            ASSERT_TRUE(DecodeStrictUtf8(text, &typed));
            // Queued as whole code points, so a character beyond the Basic Multilingual Plane goes
            // in as one.
            for (const char32_t character : typed) QueueTypedCharacter(character);
            driver.Step();
        }
        // Held for one frame and released in the next, so that the following case sees a new key
        // press.
        io.KeysDown[13] = true;
        Frame();
        io.KeysDown[13] = false;
        Frame();
        std::string plain;
        // The stored form is sealed, so it is opened again to compare the bytes.
        ASSERT_TRUE(hmi::UnprotectForUser(model->devices[0].opc_password_protected, plain));
        EXPECT_TRUE(plain == c.sealed) << plain.size() << " bytes";
        EXPECT_EQ(panel.password, "");
        // Takes the focus from the field, so its editing state isn't carried into the next case.
        ImGui::ClearActiveID();
    }
}

// The browse start is never saved: a project file with no room left does not refuse it, its own
// bound does.
TEST_F(DevicePanelTest, TheBrowseStartIsBoundedByItselfNotByTheProjectFile) {
    FillProjectFileTo(*model, 0);
    // Not named again: it acts by existing while the fields are drawn, and answers requests for
    // growth from a project that is already full. It must therefore live until the end of the
    // test.
    const ProjectTextRoom room([this](std::uintmax_t added) { return ProjectFileGrowthRefusal(*model, added); });
    // The first start is 7 bytes and takes 3 + 4 more, far from its bound. The second is two bytes
    // short of the bound and is offered a character of three, one too many, so it stays unchanged.
    const struct {
        const char* name;
        std::string start;
        std::string typed;
        bool taken;
    } cases[] = {
        {"the file full", "ns=2;s=", "泵\xF0\x9F\x98\x80", true},
        {"past its bound", std::string(HmiDevicePanelState::kMaxBrowseStartBytes - 2, 's'), "泵", false},
    };
    HmiDevice device;
    device.id = 3;
    device.transport = 2;
    model->devices = {device};
    panel.selected_device_id = 3;
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_End] = 35;
    PointerDriver driver = Driver();
    driver.Step();
    ImGui::SetWindowSize("通信设备管理", ImVec2(720.0f, 2300.0f));
    const int id = 3;
    const ImGuiID scope =
        ImHashStr("##device", 0, ImHashData(&id, sizeof(id), ImGui::FindWindowByName("通信设备管理")->ID));
    // The start field is clicked only after this button, which brings up the browsing part of the
    // page.
    ASSERT_TRUE(driver.Click(ImHashStr("浏览服务器节点", 0, scope)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        panel.browse_start = c.start;
        ASSERT_TRUE(driver.Click(ImHashStr("起点 NodeId", 0, scope)));
        // The click leaves the cursor where it landed; End moves it behind the existing text,
        // since the expected result is the start followed by the typed characters.
        io.KeysDown[35] = true;
        driver.Step();
        io.KeysDown[35] = false;
        std::u32string typed;
        ASSERT_TRUE(DecodeStrictUtf8(c.typed, &typed));
        for (const char32_t character : typed) QueueTypedCharacter(character);
        driver.Step();
        EXPECT_TRUE(panel.browse_start == (c.taken ? c.start + c.typed : c.start)) << panel.browse_start.size();
        // An active ImGui text field edits its own copy, so the focus must go before the next case
        // assigns a new start.
        ImGui::ClearActiveID();
    }
}

// While the acceptance record is being typed its length is not judged: an error line coming
// and going with each keystroke would move the rows being filled in. Left, it is judged.
TEST_F(DevicePanelTest, TheRecordIsJudgedOnceTheEngineerLeavesItsField) {
    HmiDevice device;
    device.id = 6;
    device.driver_id = "modbus.standard";
    // Four bytes, below the eight that an acceptance asks for.
    device.field_validation_record = "A-17";
    model->devices = {device};
    panel.selected_device_id = 6;
    PointerDriver driver = Driver();
    driver.Step();
    ImGui::SetWindowSize("通信设备管理", ImVec2(720.0f, 2300.0f));
    EXPECT_NE(driver.Text().find("配置错误"), std::string::npos) << "a short record is reported";
    const int id = 6;
    const ImGuiID scope =
        ImHashStr("##device", 0, ImHashData(&id, sizeof(id), ImGui::FindWindowByName("通信设备管理")->ID));
    // The field sits three scopes deeper than the device: the row's label, then "property", then
    // "##value", each hash seeding the next.
    const ImGuiID record = ImHashStr("##value", 0, ImHashStr("property", 0, ImHashStr("验收记录", 0, scope)));
    const ImVec2 at = driver.Find(record);
    ASSERT_GE(at.x, 0.0f);
    driver.Step(at, true);
    driver.Step(at, false);
    // Makes sure the field really has the focus; otherwise a missing error line would prove
    // nothing about typing.
    ASSERT_EQ(ImGui::GetActiveID(), record);
    EXPECT_EQ(driver.Text().find("配置错误"), std::string::npos) << "not while it is typed";
    // A click near the display's corner, away from the field, takes the focus off it.
    driver.Step(ImVec2(5.0f, 5.0f), true);
    driver.Step(ImVec2(5.0f, 5.0f), false);
    EXPECT_NE(driver.Text().find("配置错误"), std::string::npos) << "judged once left";
}

// A new device takes a serial port this machine has, or none when it has none (the panel then
// asks for an adapter); never a name from another system.
TEST_F(DevicePanelTest, NewDeviceTakesTheFirstSerialPortOfThisMachine) {
    Frame();
    PointerDriver driver = Driver();
    for (const std::vector<std::string>& ports :
         {std::vector<std::string>{"/dev/ttyUSB3", "/dev/ttyUSB4"}, std::vector<std::string>{}}) {
        // Set directly, so the result doesn't depend on the ports of the machine running the test.
        panel.serial_ports = ports;
        const ImVec2 add = driver.Find(driver.Id("增加设备"));
        ASSERT_GE(add.x, 0.0f);
        driver.Step(add, true);
        driver.Step(add, false);
        // The devices of both passes stay in the model, so the newest is at the back.
        EXPECT_EQ(model->devices.back().serial_port, ports.empty() ? std::string() : ports.front());
    }
}

// Each setting has one place to type it: the connection's own fields, not the pack's copy of
// them; the Modbus makers' address note shows for Modbus devices only.
TEST_F(DevicePanelTest, EachProtocolShowsItsSettingsOnceAndOnlyItsOwnNotes) {
    // `once` lists labels that must appear exactly one time in the window. It is empty for the
    // Modbus row, where the address note alone is checked.
    const struct {
        int transport;
        const char* pack;
        std::vector<const char*> once;
        bool maker_note;
    } cases[] = {
        {3, "siemens.s7.tcp", {"机架 Rack", "槽位 Slot"}, false},
        {4, "mitsubishi.mc3e.tcp", {"目标网络号", "目标站号"}, false},
        {5, "omron.fins.tcp", {"目标网络号"}, false},
        {0, "xinje.xd5e.modbus", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pack);
        HmiDevice device;
        device.id = 2;
        device.transport = c.transport;
        device.driver_id = c.pack;
        model->devices = {device};
        panel.selected_device_id = 2;
        PointerDriver driver = Driver();
        const std::string text = driver.Text();
        for (const char* label : c.once) {
            const std::size_t first = text.find(label);
            ASSERT_NE(first, std::string::npos) << label;
            // Searching on from just behind the first hit's start finds a second copy anywhere
            // further down.
            EXPECT_EQ(text.find(label, first + 1), std::string::npos) << label << " shown twice";
        }
        EXPECT_EQ(text.find("信捷/汇川的地址范围") != std::string::npos, c.maker_note);
    }
}

}  // namespace
