/*
 * Builds a preview of replacing one direct address by another in the widgets of a project, without
 * changing the model. The request is parsed and checked first; then each widget in scope is
 * matched on its read and write side. A match becomes an entry with a copy of the widget before
 * and after, and Judge either fills in the new address or gives the reason for refusing it.
 */
#include "editor/address_replace.h"

#include <algorithm>
#include <unordered_map>

#include "comm/modbus_address.h"
#include "editor/direct_address.h"
#include "model/project/project_model.h"
#include "model/records/enumerations.h"

namespace {

// An address split as ParseDirectAddress returns it: D10 is area "D" and number 10. Joining the
// two gives the text again.
struct DirectAddress {
    std::string area;
    int number = 0;
};

// Lives only during one preview: it refers to the caller's request and points at the model's own
// tags and devices, which must not move meanwhile.
struct ReplaceContext {
    const HmiAddressReplaceRequest& request;
    DirectAddress find;
    DirectAddress replace;
    std::unordered_map<int, const HmiTag*> tags;
    std::unordered_map<int, const HmiDevice*> devices;
};

// A stored address is joined and parsed again so that it is compared in the same form as the
// parsed search text; one that does not parse matches nothing. A device filter of 0 admits every
// device.
bool AddressMatches(const ReplaceContext& context, int device_id, const std::string& area, int number) {
    if (context.request.device_filter != 0 && context.request.device_filter != device_id) return false;
    DirectAddress address;
    return ParseDirectAddress(area + std::to_string(number), address.area, address.number) &&
           address.area == context.find.area && address.number == context.find.number;
}

// Tags that are not from a device, or whose address is not a direct one, such as a symbolic path,
// never match.
bool TagMatches(const ReplaceContext& context, int tag_id) {
    const auto found = context.tags.find(tag_id);
    if (found == context.tags.end() || found->second->source != kHmiSourceDevice) return false;
    DirectAddress address;
    return ParseDirectAddress(found->second->address, address.area, address.number) &&
           AddressMatches(context, found->second->device_id, address.area, address.number);
}

// Decides whether the write side counts at all. A plain display may hold a write address too, but
// it is not matched unless input or an access mode makes the widget write.
bool WidgetWrites(const HmiWidget& widget) {
    return widget.type == kHmiWidgetNumericInput || widget.type == kHmiWidgetButton ||
           widget.type == kHmiWidgetToggleSwitch || widget.input_enabled || widget.access_mode != 0;
}

// Scope 2 takes every page, 1 the current page, and 0 the selected widgets of the current page; a
// selected widget elsewhere is left out. The type test relies on the order of the enumerators.
bool Considered(const HmiWidget& widget, const HmiProjectModel& model, const std::vector<int>& selected, int scope) {
    if (widget.type < kHmiWidgetNumericDisplay || widget.type > kHmiWidgetProgressBar) return false;
    if (widget.type == kHmiWidgetButton && widget.button_action >= 4) return false;
    if (scope == 2) return true;
    if (widget.page_id != model.current_page_id) return false;
    return scope == 1 || std::find(selected.begin(), selected.end(), widget.id) != selected.end();
}

// Empty when the replacement address suits the device for the widget's data type.
std::string CheckEndpoint(const ReplaceContext& context, const HmiWidget& widget, int device_id, bool for_write) {
    const auto found = context.devices.find(device_id);
    if (found == context.devices.end()) return "设备不存在";
    const HmiDevice& device = *found->second;
    if (device.transport != kHmiTransportModbusTcp && device.transport != kHmiTransportModbusRtu)
        return "此协议须通过变量绑定配置完整地址";
    if (widget.direct_type > kHmiValueFloat32) return "直接地址数据类型不支持";
    // From Int32 up a value needs two registers, so the address is resolved for both and not just
    // for the first.
    const unsigned registers = widget.direct_type >= kHmiValueInt32 ? 2u : 1u;
    const hmi::ModbusAddress resolved = hmi::ResolveModbusAddress(
        device, context.replace.area + std::to_string(context.replace.number), 3, for_write, registers);
    if (!resolved.ok) return resolved.error;
    // Modbus functions 1 and 2 read coils and discrete inputs, which hold one bit each.
    if ((resolved.function == 1 || resolved.function == 2) && widget.direct_type != kHmiValueBool)
        return "位地址必须使用BOOL类型";
    return {};
}

// Every refusal returns before `after` is touched, so a refused entry keeps `after` equal to
// `before`. The checks run from the binding to the address itself, and the first that fails gives
// the message.
void Judge(const ReplaceContext& context, bool read_match, bool write_match, HmiAddressReplaceEntry& entry) {
    const HmiWidget& widget = entry.before;
    const auto fail = [&](int status, std::string message) {
        entry.status = status;
        entry.message = std::move(message);
    };
    if (!widget.direct_address)
        return fail(HmiAddressReplaceEntry::kSkipped, "公共变量绑定：请在变量管理修改，避免影响其它引用");
    if (widget.locked) return fail(HmiAddressReplaceEntry::kSkipped, "已固定：跳过");
    // With a shared address, a change asked for reading alone would move the writes as well, so
    // one-sided requests are refused for widgets that write.
    if (widget.same_rw && WidgetWrites(widget) && context.request.endpoint != 0)
        return fail(HmiAddressReplaceEntry::kInvalid, "读写共用地址，请选“读取和写入”或先分离地址");
    if (read_match) {
        std::string problem = CheckEndpoint(context, widget, widget.read_device, false);
        if (!problem.empty()) return fail(HmiAddressReplaceEntry::kInvalid, std::move(problem));
    }
    if (write_match) {
        // A widget with `same_rw` writes to its read device, so that is the device whose write
        // access is checked.
        std::string problem =
            CheckEndpoint(context, widget, widget.same_rw ? widget.read_device : widget.write_device, true);
        if (!problem.empty()) return fail(HmiAddressReplaceEntry::kInvalid, std::move(problem));
    }
    HmiWidget& after = entry.after;
    // A shared address is kept in the read fields, so a match on the write side changes those and
    // leaves the write fields alone.
    if (read_match || (write_match && widget.same_rw)) {
        after.read_area = context.replace.area;
        after.read_address = context.replace.number;
    }
    if (write_match && !widget.same_rw) {
        after.write_area = context.replace.area;
        after.write_address = context.replace.number;
    }
    after.input_open = false;
    after.input_ready = false;
    entry.message = "通过 · " + context.replace.area + std::to_string(context.replace.number);
}

}  // namespace

namespace hmi {

// The generation and the device list are stored with the result, recording which state of the
// model it was judged against. An unusable request, or one whose two addresses are equal, returns
// with `error` set and no entries.
HmiAddressReplacePreview PreviewAddressReplace(const HmiProjectModel& model, const std::vector<int>& selected,
                                               const HmiAddressReplaceRequest& request) {
    HmiAddressReplacePreview preview;
    preview.request = request;
    preview.generation = model.edit_generation;
    preview.devices = model.devices;
    ReplaceContext context{request, {}, {}, {}, {}};
    const bool usable = request.scope >= 0 && request.scope <= 2 && request.endpoint >= 0 && request.endpoint <= 2 &&
                        request.device_filter >= 0 &&
                        ParseDirectAddress(request.find_text, context.find.area, context.find.number) &&
                        ParseDirectAddress(request.replace_text, context.replace.area, context.replace.number);
    if (!usable) {
        preview.error = "请输入完整直接地址，例如 D10、HD20、M0、4X0；不支持通配符或符号路径";
        return preview;
    }
    if (context.find.area == context.replace.area && context.find.number == context.replace.number) {
        preview.error = "新旧地址相同，无须替换";
        return preview;
    }
    // emplace keeps the first tag or device if an id occurs twice.
    for (const HmiTag& tag : model.tags) context.tags.emplace(tag.id, &tag);
    for (const HmiDevice& device : model.devices) context.devices.emplace(device.id, &device);

    for (const HmiWidget& widget : model.widgets) {
        if (!Considered(widget, model, selected, request.scope)) continue;
        const bool writes = WidgetWrites(widget);
        bool read_match = false;
        bool write_match = false;
        if (widget.direct_address) {
            // Endpoint 0 asks for both sides, 1 for reading only and 2 for writing only.
            read_match = request.endpoint != 2 &&
                         AddressMatches(context, widget.read_device, widget.read_area, widget.read_address);
            write_match = request.endpoint != 1 && writes &&
                          (widget.same_rw
                               ? AddressMatches(context, widget.read_device, widget.read_area, widget.read_address)
                               : AddressMatches(context, widget.write_device, widget.write_area, widget.write_address));
        } else {
            // Widgets bound to tags are matched too, although Judge skips them: the user then sees
            // where the address is used and that it must be changed in the tag.
            read_match = request.endpoint != 2 && TagMatches(context, widget.tag_id);
            write_match = request.endpoint != 1 && writes &&
                          TagMatches(context, widget.same_rw ? widget.tag_id : widget.write_tag_id);
        }
        if (!read_match && !write_match) continue;
        HmiAddressReplaceEntry entry;
        entry.before = widget;
        entry.after = widget;
        entry.endpoint_label = read_match && write_match ? "读 / 写" : read_match ? "读取" : "写入";
        Judge(context, read_match, write_match, entry);
        preview.entries.push_back(std::move(entry));
    }
    return preview;
}

int CountAddressReplaceEntries(const HmiAddressReplacePreview& preview, int status) {
    return static_cast<int>(
        std::count_if(preview.entries.begin(), preview.entries.end(),
                      [status](const HmiAddressReplaceEntry& entry) { return entry.status == status; }));
}

}  // namespace hmi
