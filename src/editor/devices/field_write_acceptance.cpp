/*
 * Ties a device's approval for PLC writes to the settings it was given for. The toggle stores a
 * flag, a fingerprint and a machine proof together, or none of them. The guard compares the device
 * before and after an edit and wipes the approval when a covered setting differs; the status
 * function only reads the device and picks the line to show. The toggle changes no covered
 * setting, so ticking the box does not set off the guard.
 */
#include "editor/devices/field_write_acceptance.h"

#include <tuple>

#include "comm/field_write_approval.h"
#include "model/records/device_records.h"
#include "model/records/device_text_rules.h"

namespace {

// The tuple holds references into `d`, so it must not outlive the device. A setting left out here
// can change without withdrawing the acceptance.
auto CriticalSettings(const HmiDevice& d) {
    return std::tie(d.profile, d.driver_id, d.vendor_options, d.transport, d.model, d.firmware,
                    d.field_validation_record, d.host, d.tcp_port, d.serial_port, d.baud, d.data_bits, d.parity,
                    d.stop_bits, d.station, d.opc_allow_unsecured, d.opc_security_mode, d.opc_certificate,
                    d.opc_private_key, d.opc_trusted_server, d.opc_application_uri, d.opc_username,
                    d.opc_password_protected, d.s7_rack, d.s7_slot, d.native_network, d.native_node, d.native_unit,
                    d.local_network, d.local_node, d.local_unit);
}

}  // namespace

bool CriticalCommSettingsChanged(const HmiDevice& before, const HmiDevice& after) {
    return CriticalSettings(before) != CriticalSettings(after);
}

bool GuardFieldWriteAcceptance(const HmiDevice& before, HmiDevice& after) {
    // Any remnant of an acceptance counts, so a device with the flag off but a fingerprint still
    // stored is wiped as well.
    const bool held = before.field_write_validated || !before.field_validation_fingerprint.empty() ||
                      !before.field_validation_machine_proof.empty();
    if (!held || !CriticalCommSettingsChanged(before, after)) return false;
    after.field_write_validated = false;
    // The record text goes too, so ticking the box again is refused until a new one is written.
    after.field_validation_record.clear();
    after.field_validation_fingerprint.clear();
    after.field_validation_machine_proof.clear();
    return true;
}

void ToggleFieldWriteAcceptance(HmiDevice& device, bool checked, std::string& message) {
    const bool complete = !device.model.empty() && !device.firmware.empty() &&
                          !device.field_validation_record.empty() &&
                          hmi::IsAcceptanceRecordText(device.field_validation_record);
    device.field_write_validated = checked && complete;
    device.field_validation_fingerprint =
        device.field_write_validated ? hmi::FieldWriteFingerprint(device) : std::string();
    device.field_validation_machine_proof.clear();
    if (checked && !complete) message = "先填写实际 PLC 型号、固件和 8～512 字符的现场验收记录；本次未开放写入。";
    // Runs once the flag and fingerprint are in the device that is handed over; a failure takes
    // both back.
    if (device.field_write_validated && !hmi::MakeFieldWriteProof(device, device.field_validation_machine_proof)) {
        device.field_write_validated = false;
        device.field_validation_fingerprint.clear();
        device.field_validation_machine_proof.clear();
        message = "无法为本机当前用户创建现场写入验收凭据；PLC 写入保持锁定。";
    }
}

AcceptanceStatus FieldWriteAcceptanceStatus(const HmiDevice& device) {
    if (!device.field_write_validated)
        return {ImVec4(1.0f, 0.65f, 0.2f, 1.0f), "未验收：PLC 只读监控和离线预览仍可使用；生产写入会保持锁定。"};
    if (device.IsFieldWriteApproved())
        return {ImVec4(0.25f, 0.9f, 0.45f, 1.0f), "已记录本工程现场验收；请在设备包报告中保留型号/固件与限制信息。"};
    // Reached with the flag set but the approval not confirmed: tells a complete description from
    // a missing one.
    const bool described = !device.model.empty() && !device.firmware.empty() &&
                           !device.field_validation_record.empty() &&
                           hmi::IsAcceptanceRecordText(device.field_validation_record);
    if (described)
        return {
            ImVec4(1.0f, 0.45f, 0.2f, 1.0f),
            "验收记录未与当前通信配置/本机用户绑定（可能是旧工程、配置被改动或工程已迁移）。请取消后重新确认现场验收；"
            "PLC 写入保持锁定。"};
    return {ImVec4(1.0f, 0.45f, 0.2f, 1.0f),
            "必须填写 PLC 型号、固件，以及8～512个可打印字符的验收记录，否则 PLC 写入会保持锁定。"};
}
