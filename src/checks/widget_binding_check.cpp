/*
 * Checks one direction, read or write, of a widget's binding and appends the findings to the issue
 * list. CheckWidgetBinding first settles on one HmiTag, looked up by id or built from the widget's
 * direct address, then tests its type, access and scaling and branches on its source. Device tags
 * go on to CheckDeviceBinding, which picks the address rules by the device's transport. The
 * helpers share one BindingCheck, so their messages carry the same widget id and direction.
 */
#include <cmath>

#include "checks/checker_sections.h"
#include "comm/device_settings_rules.h"
#include "comm/modbus_address.h"
#include "comm/native_address_rules.h"
#include "comm/opc_security_files.h"
#include "model/records/enumerations.h"

namespace {

// Holds references to the caller's list and widget, so it must not outlive the call that builds
// it.
struct BindingCheck {
    std::vector<HmiCheckIssue>& issues;
    const HmiWidget& widget;
    bool write;

    void Add(const std::string& message, int severity = 0) const {
        AddCheckIssue(issues, widget.id, write ? "写入" : "读取", message, severity);
    }
};

// A direct PLC address stands for a tag with the defaults of a new one and that address.
HmiTag DirectAddressTag(const HmiWidget& widget, bool write) {
    // The separate write address counts only when same_rw is off; otherwise both directions check
    // the read address. Area "D" with number 100 gives "D100".
    const bool own_write = write && !widget.same_rw;
    HmiTag tag;
    tag.source = kHmiSourceDevice;
    tag.device_id = own_write ? widget.write_device : widget.read_device;
    tag.address = own_write ? widget.write_area + std::to_string(widget.write_address)
                            : widget.read_area + std::to_string(widget.read_address);
    tag.value_type = widget.direct_type;
    // Lets a direct address pass the writable test in CheckWidgetBinding; the address rules get
    // the direction and judge the area themselves.
    tag.writable = true;
    return tag;
}

// A 32-bit integer or a float spans two 16-bit registers and falls through to the last return.
unsigned ModbusRegisterCount(const HmiTag& tag) {
    if (tag.value_type == kHmiValueString) return static_cast<unsigned>(tag.string_registers);
    if (tag.value_type == kHmiValueBool || tag.value_type == kHmiValueInt16 || tag.value_type == kHmiValueUInt16)
        return 1;
    return 2;
}

// These tests do not return early, so one binding can collect several messages.
void CheckOpcUaBinding(const BindingCheck& check, const HmiTag& tag, const HmiDevice& device) {
    if (check.widget.direct_address) check.Add("OPC UA请使用变量绑定和NodeId，不使用D/M直接地址");
    if (device.opc_security_mode == 0 && !device.opc_allow_unsecured) check.Add("未允许隔离网络匿名连接");
    if (device.opc_security_mode == 1) {
        if (device.opc_certificate.empty() || device.opc_private_key.empty() || device.opc_trusted_server.empty())
            check.Add("加密连接证书配置不完整");
        // The check runs as the account production runs as: what it cannot read, production cannot.
        else if (const std::string problem = hmi::OpcSecurityFilesProblem(device); !problem.empty())
            check.Add(problem);
    }
    if (tag.symbol_path.empty() && tag.address.empty()) check.Add("NodeId未配置");
}

// Stops at the first problem, because each later step needs the result of the one before.
void CheckModbusBinding(const BindingCheck& check, const HmiTag& tag, const HmiDevice& device) {
    if (tag.symbolic) {
        check.Add("当前通信内核不支持符号标签传输，请使用已实现的地址驱动");
        return;
    }
    if (tag.value_type == kHmiValueString) {
        // Must precede ModbusRegisterCount, which casts string_registers to unsigned without
        // testing it.
        if (std::string problem = hmi::ValidateStringTag(tag); !problem.empty()) {
            check.Add(problem);
            return;
        }
    }
    const unsigned count = ModbusRegisterCount(tag);
    const auto function = static_cast<unsigned>(tag.function);
    const hmi::ModbusAddress address = hmi::ResolveModbusAddress(device, tag.address, function, check.write, count);
    if (!address.ok) {
        check.Add(address.error);
        return;
    }
    if (std::string problem = hmi::ValidateTagDataType(device, tag.address, static_cast<unsigned>(tag.value_type),
                                                       function, check.write, count);
        !problem.empty())
        check.Add(problem);
}

void CheckDeviceBinding(const BindingCheck& check, const HmiTag& tag, const HmiCheckContext& context) {
    const HmiDevice* device = context.FindDeviceById(tag.device_id);
    if (device == nullptr) {
        check.Add("设备不存在，请先建立或重新选择设备");
        return;
    }
    // A disabled device is reported, but its address is still checked.
    if (!device->enabled) check.Add("设备未启用");
    switch (device->transport) {
    case kHmiTransportOpcUa: CheckOpcUaBinding(check, tag, *device); return;
    case kHmiTransportModbusTcp:
    case kHmiTransportModbusRtu: CheckModbusBinding(check, tag, *device); return;
    case kHmiTransportS7Tcp:
    case kHmiTransportMc3eTcp:
    case kHmiTransportFinsTcp:
        if (check.widget.direct_address) check.Add("原生协议请先建立完整地址变量，再选择变量绑定");
        if (std::string problem = hmi::ValidateNativeAddress(*device, tag, check.write); !problem.empty())
            check.Add(problem);
        return;
    default: return;
    }
}

}  // namespace

void CheckWidgetBinding(std::vector<HmiCheckIssue>& issues, const HmiWidget& widget, const HmiCheckContext& context,
                        bool write) {
    const BindingCheck check{issues, widget, write};
    // Declared outside the branch because tag points to it until the function ends.
    HmiTag direct;
    const HmiTag* tag = nullptr;
    if (widget.direct_address) {
        direct = DirectAddressTag(widget, write);
        tag = &direct;
    } else {
        tag = context.FindTag(write && !widget.same_rw ? widget.write_tag_id : widget.tag_id);
        if (tag == nullptr) {
            check.Add("未绑定变量，或引用的变量已删除");
            return;
        }
    }
    // Returning here keeps an unknown type from being counted as two registers further on.
    if (tag->value_type < kHmiValueBool || tag->value_type > kHmiValueString) {
        check.Add("数据类型无效");
        return;
    }
    if (tag->value_type == kHmiValueString && widget.type != kHmiWidgetNumericDisplay &&
        widget.type != kHmiWidgetNumericInput) {
        check.Add("字符串须绑定输入输出框");
        return;
    }
    // Vision results count as read-only even if the tag is marked writable.
    if (write && (!tag->writable || tag->source == kHmiSourceVisionResult)) check.Add("变量只读，不能用于控制或输入");
    if (!std::isfinite(tag->scale) || tag->scale == 0.0 || !std::isfinite(tag->offset)) check.Add("倍率或偏移无效");
    switch (tag->source) {
    case kHmiSourceVisionResult:
    case kHmiSourceVisionParameter:
        if (context.vision.Offers(tag->source, tag->address)) return;
        // A missing key is an error only once vision data has arrived; before that it cannot be
        // judged, so severity 1 is used.
        if (context.vision.received)
            check.Add("当前未提供该参数键；请检查流程与算子，或连接数据提供者后复核");
        else
            check.Add("未收到视觉程序数据，无法离线核对该视觉键；连接视觉程序后复核", 1);
        return;
    case kHmiSourceDevice: CheckDeviceBinding(check, *tag, context); return;
    default: return;
    }
}
