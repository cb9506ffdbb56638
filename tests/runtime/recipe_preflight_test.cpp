/*
 * Runs ValidateRecipeTransfer over small projects held in memory and compares the refusal text,
 * where an empty text means the recipe was accepted. A test fills the fixture's devices, tags and
 * vision fields, binds items with Bound, and passes them to Check, which builds the model from the
 * fixture as it stands at that moment. Order matters: an item carries the signature of its tag and
 * device from when Bound ran, so a later edit to either can make it stale. The first two tests pin
 * the signature text that this comparison rests on.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "comm/field_write_approval.h"
#include "comm/private_config_folder.h"
#include "model/records/enumerations.h"
#include "runtime/recipe_preflight.h"
#include "runtime/tag_binding_signature.h"

namespace {

// Derives from PrivateConfigFolder because approving a device makes a proof that depends on a key
// in the user's config folder. The members at the bottom are the whole project a check sees, and
// tests edit them directly between checks.
class RecipePreflight : public PrivateConfigFolder {
protected:
    // Tests call this again after changing opc_allow_unsecured or tcp_port on a device that
    // AddDevice has already approved. A failed ASSERT_TRUE leaves only this function, so the
    // calling test would carry on with an unapproved device.
    static void Approve(HmiDevice& device) {
        device.model = "XD5E-30T-E";
        device.firmware = "V3.7";
        device.field_validation_record = "FAT-2026-117 line 3";
        device.field_write_validated = true;
        // The fingerprint is computed from the device as it is now, so the fields above must be
        // filled first, and the proof on the next line is made only after the fingerprint is
        // stored.
        device.field_validation_fingerprint = hmi::FieldWriteFingerprint(device);
        ASSERT_TRUE(hmi::MakeFieldWriteProof(device, device.field_validation_machine_proof));
    }

    // The returned reference points into the devices vector and may dangle after the next
    // AddDevice, so callers use it within the same statement.
    HmiDevice& AddDevice(int id, int transport, const std::string& host = "127.0.0.1", int port = 502) {
        HmiDevice device;
        device.id = id;
        device.transport = transport;
        device.host = host;
        device.tcp_port = port;
        // OPC UA devices get port 4840 whatever port was passed. This has to come before Approve,
        // which fingerprints the finished device.
        if (transport == kHmiTransportOpcUa) device.tcp_port = 4840;
        Approve(device);
        devices.push_back(device);
        return devices.back();
    }

    // The reference returned is good only until the next AddTag, as the vector may move. Tests add
    // tags with ids from 1 upwards, so the tag with id n sits at tags[n - 1].
    HmiTag& AddTag(int id, int source, int device_id, const std::string& address, int type) {
        HmiTag tag;
        tag.id = id;
        tag.source = source;
        tag.device_id = device_id;
        tag.address = address;
        tag.value_type = type;
        tag.writable = true;
        tags.push_back(tag);
        return tags.back();
    }

    // An item bound to the tag as the recipe page binds it.
    HmiRecipeItem Bound(int tag_id, double value = 1) {
        HmiRecipeItem item;
        // An id that matches no tag leaves the item unbound, with just its value and limits set.
        for (const HmiTag& tag : tags) {
            if (tag.id != tag_id) continue;
            item.tag = tag.id;
            item.type = tag.value_type;
            item.binding = TagBindingSignature(tag, devices, vision_project);
            // Only device tags hand their scale and offset to the item. Items on internal and
            // vision tags keep the record's defaults, a rule the scaled case further down depends
            // on.
            if (tag.source == kHmiSourceDevice) {
                item.scale = tag.scale;
                item.offset = tag.offset;
            }
        }
        item.value = value;
        // The limits are the same for each bound item, so Bound(1, 101) is out of range by one
        // while the default value of 1 fits.
        item.min = 0;
        item.max = 100;
        return item;
    }

    std::string Check(const std::vector<HmiRecipeItem>& items) {
        HmiRecipe recipe;
        recipe.items = items;
        const HmiRecipePreflightModel model{tags, devices, vision_project, vision_installed, vision_parameters};
        // Seeded with text so that a successful check must clear the message itself. The
        // expectation below then ties the two results together: true goes with an empty message,
        // false with a reason.
        std::string message = "stale";
        const bool ok = ValidateRecipeTransfer(model, recipe, message);
        EXPECT_EQ(ok, message.empty()) << message;
        return message;
    }

    std::vector<HmiTag> tags;
    std::vector<HmiDevice> devices;
    std::string vision_project;
    bool vision_installed = false;
    std::map<std::string, double> vision_parameters;
};

TEST(TagBindingSignature, WritesTheFieldsInTheirOrder) {
    HmiTag internal;
    // An untouched tag gives eight fields. The seventh is the scale, 1 here and
    // 0.10000000000000001 in the device case below, where 17 significant digits keep the exact
    // double.
    EXPECT_EQ(TagBindingSignature(internal, {}, ""), "0 0 \"D0\" 1 3 0 1 0");

    HmiTag tag;
    tag.source = kHmiSourceDevice;
    tag.device_id = 7;
    // The address is DB1."a\b" in memory. The signature puts a backslash before each inner quote
    // and doubles the backslash, so text inside a field cannot be taken for the end of that field.
    tag.address = "DB1.\"a\\b\"";
    tag.scale = 0.1;
    tag.symbol_path = "ns=2;s=x";
    tag.opc_array_index = 2;
    HmiDevice device;
    device.id = 7;
    device.transport = kHmiTransportS7Tcp;
    device.host = "10.0.0.5";
    device.tcp_port = 102;
    device.s7_slot = 1;
    device.serial_port = "";
    device.baud = 9600;
    device.parity = 0;
    EXPECT_EQ(TagBindingSignature(tag, {device}, "vision.vp"),
              "3 7 \"DB1.\\\"a\\\\b\\\"\" 1 3 0 0.10000000000000001 0 0 3 \"10.0.0.5\" 102 \"\" 1 9600 8 0 1"
              " \"ns=2;s=x\" 0 array-index=2 native-route=0:1:0:0:0:0:0:0");

    HmiTag parameter;
    parameter.source = kHmiSourceVisionParameter;
    // A vision parameter gets the quoted project path in place of a device part, even though a
    // device is in the list.
    EXPECT_EQ(TagBindingSignature(parameter, {device}, "a\"b"), "2 0 \"D0\" 1 3 0 1 0 \"a\\\"b\"");
}

TEST(TagBindingSignature, FollowsTheDeviceRouteButNotItsName) {
    HmiTag tag;
    tag.source = kHmiSourceDevice;
    tag.device_id = 1;
    HmiDevice device;
    device.id = 1;
    const std::string bound = TagBindingSignature(tag, {device}, "");

    // Name, timeout and poll interval do not decide where a write lands, so changing them must
    // leave existing recipe bindings intact.
    HmiDevice renamed = device;
    renamed.name = "另一台";
    renamed.timeout_ms += 100;
    renamed.poll_ms += 100;
    EXPECT_EQ(TagBindingSignature(tag, {renamed}, ""), bound);
    // The unary plus turns each lambda into a plain function pointer. Without it the four lambdas
    // would have four types and the braced list could not be deduced.
    for (auto change : {+[](HmiDevice& d) { d.station = 2; }, +[](HmiDevice& d) { d.baud = 38400; },
                        +[](HmiDevice& d) { d.tcp_port = 503; }, +[](HmiDevice& d) { d.host = "10.0.0.2"; }}) {
        HmiDevice changed = device;
        change(changed);
        EXPECT_NE(TagBindingSignature(tag, {changed}, ""), bound);
    }
}

TEST_F(RecipePreflight, AcceptsDistinctTargetsOnEveryTransport) {
    AddDevice(1, kHmiTransportModbusTcp);
    AddDevice(2, kHmiTransportS7Tcp, "127.0.0.1", 102);
    // The flag is set after AddDevice has approved the device, hence the second approval on the
    // next line.
    AddDevice(3, kHmiTransportOpcUa).opc_allow_unsecured = true;
    Approve(devices.back());
    AddTag(1, kHmiSourceInternal, 0, "", kHmiValueInt16);
    // A 32-bit value takes two registers, 40001 and 40002, so 40003 is the first one free for the
    // next tag.
    AddTag(2, kHmiSourceDevice, 1, "40001", kHmiValueInt32);
    AddTag(3, kHmiSourceDevice, 1, "40003", kHmiValueInt16);
    AddTag(4, kHmiSourceDevice, 2, "DB1.DBX0.0", kHmiValueBool);
    AddTag(5, kHmiSourceDevice, 2, "DB1.DBX1.0", kHmiValueBool);
    // Both tags name the same node and differ only in array element, which is enough to make them
    // separate targets.
    AddTag(6, kHmiSourceDevice, 3, "ns=2;s=Speed", kHmiValueInt16).opc_array_index = 0;
    AddTag(7, kHmiSourceDevice, 3, "ns=2;s=Speed", kHmiValueInt16).opc_array_index = 1;
    std::vector<HmiRecipeItem> items;
    for (int id = 1; id <= 7; ++id) items.push_back(Bound(id));
    EXPECT_EQ(Check(items), "");
}

TEST_F(RecipePreflight, RefusesOverlappingTargets) {
    // Devices 1 and 2 have hosts that differ only in letter case and must count as one endpoint.
    // Tag 1 covers 40001 and 40002 through the first, so tag 3 at 40002 through the second
    // collides with it.
    AddDevice(1, kHmiTransportModbusTcp, "PLC.local");
    AddDevice(2, kHmiTransportModbusTcp, "plc.LOCAL");
    AddDevice(3, kHmiTransportS7Tcp, "127.0.0.1", 102);
    AddDevice(4, kHmiTransportOpcUa);
    AddDevice(5, kHmiTransportOpcUa).opc_allow_unsecured = true;
    Approve(devices.back());
    AddTag(1, kHmiSourceDevice, 1, "40001", kHmiValueInt32);
    AddTag(2, kHmiSourceDevice, 1, "40002", kHmiValueInt32);
    AddTag(3, kHmiSourceDevice, 2, "40002", kHmiValueInt16);
    // DBW0 spans bytes 0 and 1, and DBX1.3 is a bit of byte 1, so the pair {4, 5} overlaps
    // although the addresses look different.
    AddTag(4, kHmiSourceDevice, 3, "DB1.DBW0", kHmiValueInt16);
    AddTag(5, kHmiSourceDevice, 3, "DB1.DBX1.3", kHmiValueBool);
    // Device 4 never has opc_allow_unsecured set, so this tag is refused on its own, without a
    // second item.
    AddTag(6, kHmiSourceDevice, 4, "ns=2;s=A", kHmiValueInt16);
    AddTag(7, kHmiSourceDevice, 5, "ns=2;s=A", kHmiValueInt16).opc_array_index = 1;
    AddTag(8, kHmiSourceDevice, 5, "ns=2;s=A", kHmiValueInt16).opc_array_index = 1;
    struct Case {
        std::vector<int> tag_ids;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{1, 2}, "配方存在重叠的设备地址"},      {{1, 3}, "配方存在重叠的设备地址"},
        {{4, 5}, "配方存在重叠原生设备地址"},    {{6}, "NodeId为空或未确认隔离网络连接"},
        {{7, 8}, "配方存在重复OPC UA节点/元素"},
    };
    for (const Case& c : cases) {
        std::vector<HmiRecipeItem> items;
        for (int id : c.tag_ids) items.push_back(Bound(id));
        EXPECT_EQ(Check(items), c.message) << c.tag_ids.front();
    }
}

TEST_F(RecipePreflight, RefusesInvalidItemsAndChangedBindings) {
    AddDevice(1, kHmiTransportModbusTcp);
    AddTag(1, kHmiSourceInternal, 0, "", kHmiValueInt16);
    AddTag(2, kHmiSourceDevice, 1, "40001", kHmiValueInt16);
    AddTag(3, kHmiSourceVisionResult, 0, "flow.result", kHmiValueInt16);
    AddTag(4, kHmiSourceVisionParameter, 0, "flow.gain", kHmiValueInt16);

    EXPECT_EQ(Check({}), "配方需要1～256个参数");
    // All 257 items name the same tag, yet the count is what gets reported, so the size is checked
    // ahead of duplicates.
    EXPECT_EQ(Check(std::vector<HmiRecipeItem>(257, Bound(1))), "配方需要1～256个参数");
    EXPECT_EQ(Check({Bound(1), HmiRecipeItem{}}), "请为每一行选择变量");
    EXPECT_EQ(Check({Bound(1), Bound(1)}), "配方数值越界、类型不符或变量重复");
    EXPECT_EQ(Check({Bound(1, 101)}), "配方数值越界、类型不符或变量重复");
    EXPECT_EQ(Check({Bound(3)}), "配方仅支持可写内部、PLC和视觉参数");
    EXPECT_EQ(Check({Bound(4)}), "视觉工程未绑定、参数不可写或数据无效");

    // Tag and item agree on a scale of 2 and the binding is renewed, which rules out a stale
    // signature as the cause. The item is still refused because an internal tag's item has to keep
    // the default scale.
    HmiRecipeItem scaled = Bound(1, 2);
    tags[0].scale = 2;
    scaled.binding = TagBindingSignature(tags[0], devices, vision_project);
    scaled.scale = 2;
    EXPECT_EQ(Check({scaled}), "配方倍率/偏移与变量不一致，请重新选择变量");
    tags[0].scale = 1;

    // Kept with its original signature while the address and then the port change under it. The
    // address is put back before the port is touched, so each refusal has a single cause.
    const HmiRecipeItem device_item = Bound(2);
    ASSERT_EQ(Check({device_item}), "");
    const std::string changed = "变量缺失、只读或绑定已修改，请重新选择对应变量";
    tags[1].address = "40002";
    EXPECT_EQ(Check({device_item}), changed);
    tags[1].address = "40001";
    devices[0].tcp_port = 1502;
    EXPECT_EQ(Check({device_item}), changed);
    // A new port needs both steps: the device approved again and the item bound again.
    Approve(devices[0]);
    EXPECT_EQ(Check({Bound(2)}), "");
    tags[1].writable = false;
    // Bound afresh, so the refusal comes from the tag being read-only and not from an old
    // signature.
    EXPECT_EQ(Check({Bound(2)}), changed);
    tags[1].writable = true;

    devices[0].enabled = false;
    EXPECT_EQ(Check({Bound(2)}), "设备未启用");
    devices[0].enabled = true;
    devices[0].field_write_validated = false;
    EXPECT_EQ(Check({Bound(2)}), "PLC写入已锁定：配方下发须填写型号、固件和现场验收记录，并与当前通信配置重新确认");
}

TEST_F(RecipePreflight, VisionParametersNeedTheLinkAndDistinctAddresses) {
    // Set before Bound is called, since the project path is part of a vision parameter's
    // signature.
    vision_project = "line.vproj";
    vision_installed = true;
    vision_parameters = {{"flow.gain", 1.0}};
    AddTag(1, kHmiSourceVisionParameter, 0, "flow.gain", kHmiValueInt16);
    // A second tag id on the same parameter key: the duplicate has to be found by address, as the
    // ids differ.
    AddTag(2, kHmiSourceVisionParameter, 0, "flow.gain", kHmiValueInt16);
    EXPECT_EQ(Check({Bound(1)}), "");
    EXPECT_EQ(Check({Bound(1), Bound(2)}), "配方存在重复视觉参数地址");
    tags[0].valid = false;
    EXPECT_EQ(Check({Bound(1)}), "视觉工程未绑定、参数不可写或数据无效");
}

TEST_F(RecipePreflight, MelsecAndFinsWordsCoverTheirBits) {
    AddDevice(1, kHmiTransportMc3eTcp, "127.0.0.1", 5007);
    AddDevice(2, kHmiTransportFinsTcp, "127.0.0.1", 9600);
    // Covers D100 and D101 as a 32-bit value, so D102 is free to use while D101 collides.
    AddTag(1, kHmiSourceDevice, 1, "D100", kHmiValueInt32);
    AddTag(2, kHmiSourceDevice, 1, "D101", kHmiValueInt16);
    AddTag(3, kHmiSourceDevice, 1, "D102", kHmiValueInt16);
    // Bit 15 lies inside word CIO10, so writing the whole word through tag 5 would also write this
    // bit.
    AddTag(4, kHmiSourceDevice, 2, "CIO10.15", kHmiValueBool);
    AddTag(5, kHmiSourceDevice, 2, "CIO10", kHmiValueInt16);
    AddTag(6, kHmiSourceDevice, 2, "D10", kHmiValueInt16);
    EXPECT_EQ(Check({Bound(1), Bound(3), Bound(6)}), "");
    EXPECT_EQ(Check({Bound(1), Bound(2)}), "配方存在重叠原生设备地址");
    EXPECT_EQ(Check({Bound(4), Bound(5)}), "配方存在重叠原生设备地址");

    // A word number too large for any integer is a refusal, not an exception.
    AddTag(7, kHmiSourceDevice, 1, "D99999999999999999999999", kHmiValueInt16);
    EXPECT_EQ(Check({Bound(7)}), "MC地址无效或跨越边界");
}

}  // namespace
