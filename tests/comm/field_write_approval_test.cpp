/*
 * Exercises the approval that unlocks writing to a PLC: a device's settings are hashed into a
 * fingerprint, a proof is sealed for them, and the write lock answers with an empty reason or with
 * the text of what is wrong. Accepted() builds a device that passes; the tests then change such a
 * device and look at the verdict. Order matters throughout: settings first, then the fingerprint,
 * then the proof, because a later change to a covered setting leaves the other two stale. The hash
 * itself is compared with a separate Python computation run as a child process.
 */
#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "comm/device_packs.h"
#include "comm/field_write_approval.h"
#include "comm/private_config_folder.h"
#include "model/records/device_records.h"
#include "model/records/tag_record.h"
#include "support/test_programs.h"

namespace fs = std::filesystem;

namespace {

// FNV-1a 64 written from the rule, not from our code: strings as UTF-8 bytes plus 0xFF,
// integers as 8 little-endian bytes of their 64-bit two's complement.
constexpr const char* kPythonFingerprint = R"(
import json, struct, sys
d = json.load(open(sys.argv[1], encoding='utf-8'))
h = 0xcbf29ce484222325
def byte(b):
    global h
    h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
def text(s):
    for b in s.encode('utf-8'): byte(b)
    byte(0xFF)
def integer(v):
    for b in struct.pack('<q', v): byte(b)
integer(d['profile']); text(d['driver_id'])
for k, v in sorted((k.encode('utf-8'), v.encode('utf-8')) for k, v in d['vendor_options']):
    text(k.decode('utf-8')); text(v.decode('utf-8'))
byte(0xFE)
integer(d['transport'])
for k in ['model', 'firmware', 'field_validation_record', 'host']: text(d[k])
integer(d['tcp_port']); text(d['serial_port'])
for k in ['baud', 'data_bits', 'parity', 'stop_bits', 'station']: integer(d[k])
integer(1 if d['opc_allow_unsecured'] else 0); integer(d['opc_security_mode'])
for k in ['opc_certificate', 'opc_private_key', 'opc_trusted_server', 'opc_application_uri', 'opc_username',
          'opc_password_protected']: text(d[k])
for k in ['s7_rack', 's7_slot', 'native_network', 'native_node', 'native_unit', 'local_network', 'local_node',
          'local_unit']: integer(d[k])
print('%016x' % h)
)";

// Gets the expected fingerprint by writing the settings and the script into the folder, running
// the script on them and returning the first line it prints. If Python can't run or fails before
// printing, the result is empty and can't equal a 16-digit fingerprint.
std::string PythonFingerprint(const HmiDevice& d, const fs::path& folder) {
    // Made an array explicitly: a default json value is null, and for a device without options the
    // script would then fail when it loops over it. Each option becomes a pair such as ["series",
    // "XD"].
    nlohmann::json options = nlohmann::json::array();
    for (const HmiVendorOption& option : d.vendor_options) options.push_back({option.key, option.value});
    // The keys here are the ones the script looks up, and the script alone fixes the hashing
    // order. A new covered setting needs an entry here and a step in the script at the same place
    // as in the real hash.
    const nlohmann::json fields = {{"profile", d.profile},
                                   {"driver_id", d.driver_id},
                                   {"vendor_options", options},
                                   {"transport", d.transport},
                                   {"model", d.model},
                                   {"firmware", d.firmware},
                                   {"field_validation_record", d.field_validation_record},
                                   {"host", d.host},
                                   {"tcp_port", d.tcp_port},
                                   {"serial_port", d.serial_port},
                                   {"baud", d.baud},
                                   {"data_bits", d.data_bits},
                                   {"parity", d.parity},
                                   {"stop_bits", d.stop_bits},
                                   {"station", d.station},
                                   {"opc_allow_unsecured", d.opc_allow_unsecured},
                                   {"opc_security_mode", d.opc_security_mode},
                                   {"opc_certificate", d.opc_certificate},
                                   {"opc_private_key", d.opc_private_key},
                                   {"opc_trusted_server", d.opc_trusted_server},
                                   {"opc_application_uri", d.opc_application_uri},
                                   {"opc_username", d.opc_username},
                                   {"opc_password_protected", d.opc_password_protected},
                                   {"s7_rack", d.s7_rack},
                                   {"s7_slot", d.s7_slot},
                                   {"native_network", d.native_network},
                                   {"native_node", d.native_node},
                                   {"native_unit", d.native_unit},
                                   {"local_network", d.local_network},
                                   {"local_node", d.local_node},
                                   {"local_unit", d.local_unit}};
    // Each stream is a temporary, closed and flushed at the end of its statement, so both files
    // are complete before Python opens them.
    std::ofstream(folder / "device.json") << fields.dump();
    std::ofstream(folder / "fingerprint.py") << kPythonFingerprint;
    const std::string command =
        "/usr/bin/python3 '" + (folder / "fingerprint.py").string() + "' '" + (folder / "device.json").string() + "'";
    // The deleter runs pclose on return, which waits for the child to end; a failed popen leaves
    // the pointer null, so the deleter is skipped and the loop below reads nothing.
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(MarkedCommand(command).c_str(), "r"), pclose);
    std::string out;
    char buffer[64];
    while (pipe && fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
    // Cuts off the newline that print adds; without one, find gives npos and the whole text is
    // kept.
    return out.substr(0, out.find('\n'));
}

// Builds a device that counts as approved. The id is not hashed, so two devices from here share
// one fingerprint until a covered setting such as the host differs.
HmiDevice Accepted(int id = 1) {
    HmiDevice device;
    device.id = id;
    device.model = "XD5E-30T-E";
    device.firmware = "V3.7";
    device.field_validation_record = "FAT-2026-117 line 3";
    device.field_write_validated = true;
    // Taken after the model, firmware and record are set, since all three are hashed; the proof
    // follows because it is made for the finished fingerprint.
    device.field_validation_fingerprint = hmi::FieldWriteFingerprint(device);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so won't compile in a
    // function that returns a device.
    EXPECT_TRUE(hmi::MakeFieldWriteProof(device, device.field_validation_machine_proof));
    return device;
}

HmiTag DeviceTag(int device_id) {
    HmiTag tag;
    // Source 3 is the kind that makes the write lock look up device_id; the WriteLock test shows 0
    // and 2 passing without a device.
    tag.source = 3;
    tag.device_id = device_id;
    return tag;
}

using FieldWriteApproval = PrivateConfigFolder;

TEST_F(FieldWriteApproval, FingerprintMatchesAnIndependentComputation) {
    HmiDevice device;
    EXPECT_EQ(hmi::FieldWriteFingerprint(device), PythonFingerprint(device, root_));
    // Negative numbers check the widening to 64 bits: -1 must be hashed as eight 0xFF bytes, not
    // as four followed by zeros.
    device.profile = -1;
    device.driver_id = "xinje.xd5e.modbus";
    // A repeated key checks that options are sorted by key and then by value, with duplicates
    // kept: address_base=0, series=XD, series=XD5E.
    device.vendor_options = {{"series", "XD5E"}, {"address_base", "0"}, {"series", "XD"}};
    device.model = "型号 XD5E";
    // An empty text still adds its closing 0xFF byte, so it can't simply be skipped.
    device.firmware = "";
    device.host = "opc.tcp://[::1]:4840";
    device.tcp_port = 65535;
    // The lowest int, written as a subtraction because 2147483648 does not fit in an int, so its
    // negation would have a wider type.
    device.station = -2147483647 - 1;
    device.opc_allow_unsecured = true;
    device.opc_password_protected = "00ff";
    device.local_unit = 255;
    const std::string fingerprint = hmi::FieldWriteFingerprint(device);
    EXPECT_EQ(fingerprint, PythonFingerprint(device, root_));
    EXPECT_EQ(fingerprint.size(), 16u);

    // The same three options in another order sort to the same list, so reordering them must not
    // cost the device its approval.
    HmiDevice reordered = device;
    reordered.vendor_options = {{"series", "XD"}, {"address_base", "0"}, {"series", "XD5E"}};
    EXPECT_EQ(hmi::FieldWriteFingerprint(reordered), fingerprint);
}

TEST_F(FieldWriteApproval, OnlyTheCoveredSettingsBreakIt) {
    const HmiDevice accepted = Accepted();
    ASSERT_TRUE(accepted.IsFieldWriteApproved());
    struct Case {
        const char* what;
        std::function<void(HmiDevice&)> change;
        bool approved;
    };
    // The first five cases change settings outside the hash and must keep the approval. The others
    // change a hashed setting, the tick, the fingerprint or the proof, and nothing is stamped
    // again, so each must lose it. The tampered case flips one bit of character 40, which needs a
    // proof longer than 40 characters.
    const std::vector<Case> cases = {
        {"poll", [](HmiDevice& d) { d.poll_ms = 1000; }, true},
        {"time-out", [](HmiDevice& d) { d.timeout_ms = 3000; }, true},
        {"name", [](HmiDevice& d) { d.name = "压机"; }, true},
        {"enabled", [](HmiDevice& d) { d.enabled = false; }, true},
        {"id", [](HmiDevice& d) { d.id = 9; }, true},
        {"host", [](HmiDevice& d) { d.host = "192.168.1.11"; }, false},
        {"station", [](HmiDevice& d) { d.station = 2; }, false},
        {"vendor option",
         [](HmiDevice& d) {
             d.vendor_options = {{"series", "XD"}};
         },
         false},
        {"record", [](HmiDevice& d) { d.field_validation_record += "."; }, false},
        {"not ticked", [](HmiDevice& d) { d.field_write_validated = false; }, false},
        {"no model", [](HmiDevice& d) { d.model.clear(); }, false},
        {"record of 7 bytes", [](HmiDevice& d) { d.field_validation_record = "1234567"; }, false},
        {"record with a line break", [](HmiDevice& d) { d.field_validation_record = "FAT-2026\n117"; }, false},
        {"upper-case fingerprint",
         [](HmiDevice& d) {
             for (char& c : d.field_validation_fingerprint) c = static_cast<char>(std::toupper(c));
         },
         false},
        {"upper-case proof",
         [](HmiDevice& d) {
             for (char& c : d.field_validation_machine_proof) c = static_cast<char>(std::toupper(c));
         },
         false},
        {"no proof", [](HmiDevice& d) { d.field_validation_machine_proof.clear(); }, false},
        {"tampered proof", [](HmiDevice& d) { d.field_validation_machine_proof[40] ^= 1; }, false},
    };
    for (const Case& c : cases) {
        // A fresh copy per case, so that one change can't hide the effect of the next.
        HmiDevice device = accepted;
        c.change(device);
        EXPECT_EQ(device.IsFieldWriteApproved(), c.approved) << c.what;
    }
}

TEST_F(FieldWriteApproval, AProofBelongsToOneSetOfSettings) {
    const HmiDevice first = Accepted();
    HmiDevice second = Accepted(2);
    // Without another host, second would have the same fingerprint as first, and the swapped proof
    // below would prove nothing.
    second.host = "192.168.1.20";
    second.field_validation_fingerprint = hmi::FieldWriteFingerprint(second);
    ASSERT_TRUE(hmi::MakeFieldWriteProof(second, second.field_validation_machine_proof));
    ASSERT_TRUE(second.IsFieldWriteApproved());

    // Both proofs were made by the same account, so only the settings they were made for tell them
    // apart.
    HmiDevice copied = second;
    copied.field_validation_machine_proof = first.field_validation_machine_proof;
    EXPECT_FALSE(hmi::VerifyFieldWriteProof(copied)) << "a proof copied from another device";

    HmiDevice any_text = first;
    // Seals the bare fingerprint for the same user: a text that carries the right fingerprint must
    // still be refused when it was not made as a proof.
    ASSERT_TRUE(hmi::ProtectForUser(first.field_validation_fingerprint, any_text.field_validation_machine_proof));
    EXPECT_FALSE(hmi::VerifyFieldWriteProof(any_text)) << "a sealed text that is not a proof";

    // Here the fingerprint agrees with the new host, so the refusal must come from the proof,
    // which still belongs to the old one.
    HmiDevice restamped = first;
    restamped.host = "10.0.0.1";
    restamped.field_validation_fingerprint = hmi::FieldWriteFingerprint(restamped);
    EXPECT_FALSE(restamped.IsFieldWriteApproved()) << "a new fingerprint without a new proof";
    EXPECT_FALSE(hmi::VerifyFieldWriteProof(HmiDevice{}));
}

TEST_F(FieldWriteApproval, WriteLock) {
    constexpr const char* kLocked =
        "PLC写入已锁定：须填写PLC型号、固件和现场验收记录，并与当前通信配置重新确认；只读通信可正常运行";
    constexpr const char* kChanged =
        "PLC写入已锁定：通信配置在现场验收后已改变，须与当前通信配置重新确认；只读通信可正常运行";
    HmiDevice approved = Accepted(1);
    HmiDevice plain;
    plain.id = 2;
    HmiDevice changed = Accepted(3);
    changed.host = "192.168.1.99";
    HmiDevice unknown_pack = Accepted(4);
    // Profile 7 has no built-in pack. Stamping and sealing again keeps the approval valid, so the
    // missing driver is the only thing left to lock on.
    unknown_pack.profile = 7;
    unknown_pack.field_validation_fingerprint = hmi::FieldWriteFingerprint(unknown_pack);
    ASSERT_TRUE(hmi::MakeFieldWriteProof(unknown_pack, unknown_pack.field_validation_machine_proof));
    ASSERT_TRUE(unknown_pack.IsFieldWriteApproved());
    const std::vector<HmiDevice> devices = {approved, plain, changed, unknown_pack};

    // Device 99 is not in the list; these two tags must pass because their source is not a device,
    // whatever device_id says.
    HmiTag internal = DeviceTag(99);
    internal.source = 0;
    HmiTag vision = DeviceTag(99);
    vision.source = 2;

    struct Case {
        const char* what;
        HmiTag tag;
        const char* builtin;       // with the built-in packs (all software-verified)
        const char* field_packed;  // with a pack that records its own field verification
    };
    // A pack with its own field verification unlocks devices 2 to 4 whatever their approval, but a
    // tag whose device is missing stays locked, as there is no device to find a pack for.
    const std::vector<Case> cases = {
        {"internal tag, no device", internal, "", ""},
        {"vision tag, no device", vision, "", ""},
        {"missing device", DeviceTag(99), "PLC写入已锁定：绑定设备不存在", "PLC写入已锁定：绑定设备不存在"},
        {"approved", DeviceTag(1), "", ""},
        {"never approved", DeviceTag(2), kLocked, ""},
        {"settings changed", DeviceTag(3), kChanged, ""},
        {"pack missing", DeviceTag(4), "PLC写入已锁定：设备驱动不可用", ""},
    };
    // Static, so the pack outlives the raw pointers the resolver hands out and the lambda needs no
    // capture.
    static const std::shared_ptr<hmi::IDeviceDriver> field_pack = [] {
        hmi::DriverDescriptor descriptor;
        descriptor.key = "field.recorded";
        descriptor.verification = hmi::kDriverFieldVerified;
        descriptor.transports = {0, 1};
        return hmi::MakeModbusProfile(std::move(descriptor));
    }();
    // Answers with the same pack for any device, so even the one with profile 7 gets a driver.
    const hmi::DriverResolver field_resolver = [](const HmiDevice&) -> const hmi::IDeviceDriver* {
        return field_pack.get();
    };
    const hmi::DriverResolver development_resolver = [](const HmiDevice&) -> const hmi::IDeviceDriver* {
        static const std::shared_ptr<hmi::IDeviceDriver> development = [] {
            hmi::DriverDescriptor descriptor;
            descriptor.key = "in.development";
            descriptor.verification = hmi::kDriverDevelopmentOnly;
            return hmi::MakeModbusProfile(std::move(descriptor));
        }();
        return development.get();
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hmi::CheckPlcWriteLock(devices, c.tag), c.builtin) << c.what;
        EXPECT_EQ(hmi::CheckPlcWriteLock(devices, c.tag, field_resolver), c.field_packed) << c.what;
    }
    // A pack still in development neither blocks nor unlocks by itself: the device's own approval
    // decides, so device 1 passes and device 2 gets the usual reason.
    EXPECT_EQ(hmi::CheckPlcWriteLock(devices, DeviceTag(1), development_resolver), "");
    EXPECT_EQ(hmi::CheckPlcWriteLock(devices, DeviceTag(2), development_resolver), kLocked);
}

// The lock's reason names only what is really missing or wrong, so that the operator is not sent
// to fill in fields that are filled.
TEST_F(FieldWriteApproval, TheLockNamesOnlyWhatIsWrong) {
    constexpr const char* kReads = "；只读通信可正常运行";
    const HmiDevice other_device = [] {
        HmiDevice device = Accepted(9);
        device.host = "10.9.9.9";
        device.field_validation_fingerprint = hmi::FieldWriteFingerprint(device);
        EXPECT_TRUE(hmi::MakeFieldWriteProof(device, device.field_validation_machine_proof));
        return device;
    }();
    struct Case {
        const char* what;
        std::function<void(HmiDevice&)> change;
        std::string reason;
    };
    // Missing fields take precedence: clearing the firmware also makes the fingerprint stale, yet
    // the reason names the firmware. With every field filled and only the tick missing, it asks
    // for the confirmation alone.
    const std::vector<Case> cases = {
        {"accepted", [](HmiDevice&) {}, ""},
        {"no firmware", [](HmiDevice& d) { d.firmware.clear(); },
         std::string("PLC写入已锁定：须填写固件，并与当前通信配置重新确认") + kReads},
        {"no model nor record",
         [](HmiDevice& d) {
             d.model.clear();
             d.field_validation_record.clear();
         },
         std::string("PLC写入已锁定：须填写PLC型号和现场验收记录，并与当前通信配置重新确认") + kReads},
        {"never confirmed", [](HmiDevice& d) { d.field_write_validated = false; },
         std::string("PLC写入已锁定：尚未确认现场验收，请在设备设置中确认") + kReads},
        {"a proof of another device",
         [&](HmiDevice& d) { d.field_validation_machine_proof = other_device.field_validation_machine_proof; },
         std::string("PLC写入已锁定：现场验收凭证与当前通信配置不符，须重新确认") + kReads},
    };
    for (const Case& c : cases) {
        HmiDevice device = Accepted();
        c.change(device);
        EXPECT_EQ(hmi::FieldWriteLockReason(device), c.reason) << c.what;
        // The reason and the verdict must agree: empty exactly when the device is approved.
        EXPECT_EQ(device.IsFieldWriteApproved(), c.reason.empty()) << c.what;
    }
    // A proof sealed under a user key this account does not hold says which key and what to do.
    HmiDevice sealed_elsewhere = Accepted();
    // Removed only after Accepted() has sealed its proof, so the proof is intact but the key that
    // opens it is gone. The reason must then speak of the key, not of changed settings.
    fs::remove(KeyFile());
    const std::string reason = hmi::FieldWriteLockReason(sealed_elsewhere);
    EXPECT_NE(reason.find("现场验收凭证无法在当前系统用户下打开，由加密者自己的用户密钥加密"), std::string::npos)
        << reason;
}

}  // namespace
