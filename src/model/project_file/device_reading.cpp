/*
 * Reads the device list of a project document. ReadDevice fills one record and reports an
 * unacceptable value as a message, which ReadDevices hands to its caller while ending the loop. A
 * vendor option block of the wrong shape goes through Fail instead, so callers have to handle both
 * ways of stopping.
 */
#include "model/project_file/block_readers.h"
#include "model/project_file/reading_support.h"
#include "model/project_file/record_readers.h"
#include "model/records/device_text_rules.h"

using project_reading::Fail;
using project_reading::ForEachRecord;

namespace {

// These limits count bytes, and a text of exactly the limit is accepted.
constexpr std::size_t kMaxOptionKey = 80;
constexpr std::size_t kMaxOptionValue = 1024;
constexpr std::size_t kMaxProtectedPassword = 32768;

// Returns the stop message, or nullptr when the device was read.
const char* ReadDevice(const FileNode& n, HmiDevice& d) {
    ReadAlways(n["id"], d.id);
    ReadAlways(n["name"], d.name);
    ReadAlways(n["enabled"], d.enabled);
    ReadAlways(n["profile"], d.profile);
    ReadIfPresent(n["driver_id"], d.driver_id);
    ReadIfPresent(n["model"], d.model);
    ReadIfPresent(n["firmware"], d.firmware);
    if (!hmi::IsPrintableUpTo128(d.model) || !hmi::IsPrintableUpTo128(d.firmware)) {
        return "PLC型号或固件版本无效";
    }
    const FileNode options = n["vendor_options"];
    if (!options.empty() && !options.IsSeq()) Fail("vendor_options is not a sequence");
    // Absent options have size 0 and skip the loop. An option needs a key, but its value may be
    // empty; repeated keys are all kept, in file order.
    for (std::size_t i = 0; i < options.size(); ++i) {
        HmiVendorOption option;
        ReadAlways(options.at(i)["key"], option.key);
        ReadAlways(options.at(i)["value"], option.value);
        if (option.key.empty() || option.key.size() > kMaxOptionKey || option.value.size() > kMaxOptionValue) {
            return "厂商参数无效";
        }
        d.vendor_options.push_back(std::move(option));
    }
    if (!n["field_write_validated"].empty()) {
        const int validated = n["field_write_validated"].ToInt();
        // Converted as a number so that a 2 is refused instead of counting as validated. Without
        // the key the default of HmiDevice stands.
        if (validated != 0 && validated != 1) return "现场写入验收状态无效";
        d.field_write_validated = validated == 1;
    }
    ReadIfPresent(n["field_validation_record"], d.field_validation_record);
    // This check and the two after it run even when the key is absent. They then see the default
    // of HmiDevice, which has to pass or devices without these keys could not be loaded.
    if (!hmi::IsAcceptanceRecordText(d.field_validation_record)) {
        return "现场写入验收记录须为8～512个可打印字符";
    }
    ReadIfPresent(n["field_validation_fingerprint"], d.field_validation_fingerprint);
    if (!hmi::IsFingerprintHex(d.field_validation_fingerprint)) return "现场写入验收配置指纹无效";
    ReadIfPresent(n["field_validation_machine_proof"], d.field_validation_machine_proof);
    if (!hmi::IsProofHex(d.field_validation_machine_proof)) return "现场写入验收本机凭据无效";
    // The connection settings from here on are stored without range checks, apart from the
    // security mode and the password length tested at the end.
    ReadAlways(n["transport"], d.transport);
    ReadAlways(n["host"], d.host);
    ReadAlways(n["tcp_port"], d.tcp_port);
    ReadAlways(n["serial_port"], d.serial_port);
    ReadAlways(n["baud"], d.baud);
    ReadAlways(n["data_bits"], d.data_bits);
    ReadAlways(n["parity"], d.parity);
    ReadAlways(n["stop_bits"], d.stop_bits);
    ReadAlways(n["station"], d.station);
    ReadAlways(n["timeout_ms"], d.timeout_ms);
    ReadAlways(n["poll_ms"], d.poll_ms);
    ReadIfPresent(n["opc_allow_unsecured"], d.opc_allow_unsecured);
    ReadIfPresent(n["opc_security_mode"], d.opc_security_mode);
    ReadAlways(n["opc_certificate"], d.opc_certificate);
    ReadAlways(n["opc_private_key"], d.opc_private_key);
    ReadAlways(n["opc_trusted_server"], d.opc_trusted_server);
    ReadIfPresent(n["opc_application_uri"], d.opc_application_uri);
    ReadAlways(n["opc_username"], d.opc_username);
    ReadAlways(n["opc_password_protected"], d.opc_password_protected);
    ReadIfPresent(n["s7_rack"], d.s7_rack);
    ReadIfPresent(n["s7_slot"], d.s7_slot);
    ReadIfPresent(n["native_network"], d.native_network);
    ReadIfPresent(n["native_node"], d.native_node);
    ReadIfPresent(n["native_unit"], d.native_unit);
    ReadIfPresent(n["local_network"], d.local_network);
    ReadIfPresent(n["local_node"], d.local_node);
    ReadIfPresent(n["local_unit"], d.local_unit);
    ReadDeviceEventBinding(n, "on_online", d.on_online);
    ReadDeviceEventBinding(n, "on_offline", d.on_offline);
    // The mode may come from the default, so it is tested whether or not the key was present. The
    // length is that of the protected text as stored, not of the password inside it.
    if ((d.opc_security_mode != 0 && d.opc_security_mode != 1) ||
        d.opc_password_protected.size() > kMaxProtectedPassword) {
        return "OPC UA安全配置无效";
    }
    return nullptr;
}

}  // namespace

// Returns false at the first refused device, with its message in `error`. That device is not
// appended, but those before it remain in `devices`; `error` is left alone on success.
bool ReadDevices(const FileNode& node, std::vector<HmiDevice>& devices, std::string& error) {
    return ForEachRecord(node, [&](const FileNode& element) {
        HmiDevice device;
        if (const char* stop = ReadDevice(element, device)) {
            error = stop;
            return false;
        }
        devices.push_back(std::move(device));
        return true;
    });
}
