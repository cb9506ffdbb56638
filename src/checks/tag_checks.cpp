/*
 * Checks every tag's type, source and scaling, then for device tags that the device exists. Text
 * tags on Modbus devices go on to CheckStringTagAddress, which reports at most one problem per
 * tag. The general checks do not exclude each other, so one tag can collect several findings.
 */
#include <cmath>

#include "checks/checker_sections.h"
#include "comm/device_settings_rules.h"
#include "comm/modbus_address.h"
#include "model/records/enumerations.h"

namespace {

void CheckStringTagAddress(const HmiTag& tag, const HmiDevice& device, const std::string& scope,
                           std::vector<HmiCheckIssue>& issues) {
    if (std::string problem = hmi::ValidateStringTag(tag); !problem.empty()) {
        AddCheckIssue(issues, 0, scope, problem, 0);
        return;
    }
    const hmi::ModbusAddress address =
        hmi::ResolveModbusAddress(device, tag.address, static_cast<unsigned>(tag.function), tag.writable,
                                  static_cast<unsigned>(tag.string_registers));
    // Tested first, so a symbolic tag gets this finding alone, whatever came of resolving its
    // address. Functions 3 and 4 read 16-bit registers; 1 and 2 read single bits, which cannot
    // hold text.
    if (tag.symbolic)
        AddCheckIssue(issues, 0, scope, "Modbus文本须使用寄存器地址", 0);
    else if (address.ok && address.function != 3 && address.function != 4)
        AddCheckIssue(issues, 0, scope, "文本仅支持字寄存器", 0);
    else if (!address.ok)
        AddCheckIssue(issues, 0, scope, address.error, 0);
}

}  // namespace

void CheckTags(const HmiCheckContext& context, std::vector<HmiCheckIssue>& issues) {
    for (const HmiTag& tag : context.model.tags) {
        const std::string scope = "变量 #" + std::to_string(tag.id);
        // Relies on the enumerators' order: bool and string must stay the ends of the type range,
        // internal and device those of the source range.
        if (tag.value_type < kHmiValueBool || tag.value_type > kHmiValueString || tag.source < kHmiSourceInternal ||
            tag.source > kHmiSourceDevice)
            AddCheckIssue(issues, 0, scope, "数据来源或类型无效", 0);
        // isfinite is needed beside the zero test, because NaN compares unequal to 0.0 and would
        // pass it.
        if (!std::isfinite(tag.scale) || tag.scale == 0.0 || !std::isfinite(tag.offset))
            AddCheckIssue(issues, 0, scope, "倍率或偏移无效", 0);
        if (tag.source != kHmiSourceDevice) continue;
        const HmiDevice* device = context.FindDeviceById(tag.device_id);
        if (device == nullptr) {
            AddCheckIssue(issues, 0, scope, "引用的设备不存在", 0);
            continue;
        }
        if (tag.value_type == kHmiValueString &&
            (device->transport == kHmiTransportModbusTcp || device->transport == kHmiTransportModbusRtu))
            CheckStringTagAddress(tag, *device, scope, issues);
    }
}
