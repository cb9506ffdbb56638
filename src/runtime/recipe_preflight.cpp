/*
 * Decides whether a whole recipe may be sent, before any of it is written. ValidateRecipeTransfer
 * finds the tags in one pass and takes the items in order through CheckItem, which tests the
 * record and its binding and then lets the tag's source pick the target check. Device items go on
 * by transport to a TargetKeys method, which works out where the write lands and claims it. One
 * TargetKeys serves the whole call, so an item is compared with the targets of those before it. A
 * check returns an empty string to pass, and the first refusal text ends the run.
 */
#include "runtime/recipe_preflight.h"

#include <cctype>
#include <charconv>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "comm/lane_key.h"
#include "comm/modbus_address.h"
#include "comm/native_address_rules.h"
#include "comm/s7_address.h"
#include "model/records/enumerations.h"
#include "runtime/tag_binding_signature.h"

namespace {

// Bits covered by one native write within one area of the device.
struct BitRange {
    std::string area;
    long long first = 0;
    int count = 0;
};

const HmiDevice* FirstDevice(const std::vector<HmiDevice>& devices, int id) {
    for (const HmiDevice& device : devices)
        if (device.id == id) return &device;
    return nullptr;
}

// The first tag of each id the recipe names, found in one pass over the tag list.
std::unordered_map<int, const HmiTag*> TagsOfRecipe(const std::vector<HmiTag>& tags, const HmiRecipe& recipe) {
    std::unordered_map<int, const HmiTag*> found;
    found.reserve(recipe.items.size() * 2);
    // Null marks an id as wanted. It stays null when no tag has that id, and CheckItem then
    // refuses the item.
    for (const HmiRecipeItem& item : recipe.items) found.emplace(item.tag, nullptr);
    for (const HmiTag& tag : tags) {
        const auto slot = found.find(tag.id);
        if (slot != found.end() && slot->second == nullptr) slot->second = &tag;
    }
    return found;
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Accepts the text only when it is a number from end to end: from_chars stops at the first foreign
// character, so "12A" in radix 10 is refused by the end test, and a negative number by the last
// test.
bool ParseWhole(std::string_view text, int radix, long long& value) {
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, radix);
    return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

// MC and FINS word addresses; the address check has accepted the text already, so a number that
// still does not parse is refused here rather than guessed.
std::string MeleFinsBits(const HmiDevice& device, const HmiTag& tag, BitRange& range) {
    const std::string address = Upper(tag.address);
    // CIO is the one area name of three letters taken here; otherwise the first letter is the
    // area. CIO100.05 gives area CIO, word 100 and bit 5.
    const std::size_t area_length = address.size() > 2 && address.rfind("CIO", 0) == 0 ? 3 : 1;
    range.area = address.substr(0, area_length);
    const std::size_t dot = address.find('.', area_length);
    const std::string_view word_text =
        std::string_view(address).substr(area_length, dot == std::string::npos ? std::string::npos : dot - area_length);
    // MC numbers X, Y, B and W devices in hexadecimal, so X1F is 31; a FINS W address is decimal,
    // and W10 stays 10.
    const bool hexadecimal = device.transport == kHmiTransportMc3eTcp &&
                             (range.area == "X" || range.area == "Y" || range.area == "B" || range.area == "W");
    long long word = 0;
    if (!ParseWhole(word_text, hexadecimal ? 16 : 10, word)) return "原生设备地址无法解析：" + tag.address;
    if (device.transport == kHmiTransportMc3eTcp && tag.value_type == kHmiValueBool) {
        range.first = word;
        range.count = 1;
        return {};
    }
    long long bit = 0;
    if (dot != std::string::npos && !ParseWhole(std::string_view(address).substr(dot + 1), 10, bit))
        return "原生设备地址无法解析：" + tag.address;
    // Sixteen bits to a word put D100.3 on FINS at 1603, inside the 1600 to 1615 of a 16-bit D100.
    // A 32-bit D100 runs to 1631 and so meets D101.
    range.first = word * 16 + bit;
    switch (tag.value_type) {
    case kHmiValueBool: range.count = 1; break;
    case kHmiValueInt16:
    case kHmiValueUInt16: range.count = 16; break;
    default: range.count = 32; break;
    }
    return {};
}

class TargetKeys {
public:
    TargetKeys() { keys_.reserve(kMaxRecipeItems); }

    // The approval proof reads the per-user key: checked once per device and call.
    bool Approved(const HmiDevice& device) {
        // Keyed by the device's address in the model's list, so the list must not move while this
        // object lives.
        const auto [entry, added] = approved_.try_emplace(&device, false);
        if (added) entry->second = device.IsFieldWriteApproved();
        return entry->second;
    }

    std::string AddOpcUa(const HmiDevice& device, const HmiTag& tag) {
        const std::string& node = tag.symbol_path.empty() ? tag.address : tag.symbol_path;
        if (node.empty() || (device.opc_security_mode == 0 && !device.opc_allow_unsecured))
            return "NodeId为空或未确认隔离网络连接";
        // The array index belongs to the key: elements 3 and 4 of one node are separate targets,
        // while element 3 twice is refused.
        std::string key = "opcua:" + device.host + ":" + std::to_string(device.tcp_port) + ":" + node + ":" +
                          std::to_string(tag.opc_array_index);
        if (!keys_.insert(std::move(key)).second) return "配方存在重复OPC UA节点/元素";
        return {};
    }

    std::string AddNative(const HmiDevice& device, const HmiTag& tag) {
        std::string refusal = hmi::ValidateNativeAddress(device, tag, true);
        if (!refusal.empty()) return refusal;
        BitRange range;
        if (device.transport == kHmiTransportS7Tcp) {
            const hmi::NativeAddress s7 = hmi::ParseS7Address(tag, true);
            if (!s7.error.empty()) return s7.error;
            range.area = std::to_string(s7.area) + ":" + std::to_string(s7.db);
            // A negative bit means a whole value. Offset 10 with size 2 covers bits 80 to 95, so
            // bit 2 of byte 11, number 90, overlaps it.
            range.first = static_cast<long long>(s7.offset) * 8 + (s7.bit < 0 ? 0 : s7.bit);
            range.count = s7.bit < 0 ? s7.size * 8 : 1;
        } else {
            refusal = MeleFinsBits(device, tag, range);
            if (!refusal.empty()) return refusal;
        }
        // Ranges are compared only under an equal prefix. It is built from the connection settings
        // and not the device id, so two device records for one endpoint still collide.
        const std::string prefix = "native:" + std::to_string(device.transport) + ":" + device.host + ":" +
                                   std::to_string(device.tcp_port) + ":" + std::to_string(device.s7_rack) + ":" +
                                   std::to_string(device.s7_slot) + ":" + std::to_string(device.native_network) + ":" +
                                   std::to_string(device.native_node) + ":" + std::to_string(device.native_unit) + ":" +
                                   range.area + ":";
        if (!Claim(prefix, range.first, range.count)) return "配方存在重叠原生设备地址";
        return {};
    }

    std::string AddModbus(const HmiDevice& device, const HmiTag& tag, const HmiRecipeItem& item) {
        if (tag.symbolic) return "Modbus不支持符号通信";
        // Relies on the 32-bit types being numbered from kHmiValueInt32 upwards. A 32-bit value at
        // offset 40 claims 40 and 41.
        const unsigned registers = item.type >= kHmiValueInt32 ? 2 : 1;
        const hmi::ModbusAddress resolved =
            hmi::ResolveModbusAddress(device, tag.address, static_cast<unsigned>(tag.function), true, registers);
        // Functions 1 and 3 stand for coils and holding registers, the Modbus tables that can be
        // written.
        if (!resolved.ok || !resolved.writable || (resolved.function != 1 && resolved.function != 3))
            return resolved.error.empty() ? "设备地址只读" : resolved.error;
        // Host names do not depend on case, so "PLC1" and "plc1" must give one key.
        const std::string base = device.transport == kHmiTransportModbusTcp
                                     ? "tcp:" + Lower(device.host) + ":" + std::to_string(device.tcp_port)
                                     : hmi::LaneKey(device);
        // The function keeps coil 10 apart from register 10, and the station keeps units on one
        // line or gateway apart.
        const std::string prefix =
            base + ":" + std::to_string(device.station) + ":" + std::to_string(resolved.function) + ":";
        if (!Claim(prefix, resolved.offset, registers)) return "配方存在重叠的设备地址";
        return {};
    }

    std::string AddVision(const HmiTag& tag) {
        if (!keys_.insert("vision:" + tag.address).second) return "配方存在重复视觉参数地址";
        return {};
    }

private:
    // Takes the numbers first..first+count-1 under `prefix`; false when one is taken already.
    // Kept as ranges: a recipe has at most 256 of them, and a word would cost 32 bit keys.
    bool Claim(const std::string& prefix, long long first, long long count) {
        std::vector<std::pair<long long, long long>>& taken = ranges_[prefix];
        // Ends are exclusive, so neighbours pass: against 1600 to 1616, a range starting at 1616
        // is free, while one bit at 1615 is refused.
        for (const auto& [begin, end] : taken)
            if (first < end && begin < first + count) return false;
        taken.emplace_back(first, first + count);
        return true;
    }

    std::unordered_set<std::string> keys_;
    std::unordered_map<std::string, std::vector<std::pair<long long, long long>>> ranges_;
    std::unordered_map<const HmiDevice*, bool> approved_;
};

std::string CheckDeviceTarget(const HmiRecipePreflightModel& model, const HmiTag& tag, const HmiRecipeItem& item,
                              TargetKeys& keys) {
    const HmiDevice* device = FirstDevice(model.devices, tag.device_id);
    if (device == nullptr || !device->enabled) return "设备未启用";
    if (!keys.Approved(*device))
        return "PLC写入已锁定：配方下发须填写型号、固件和现场验收记录，并与当前通信配置重新确认";
    switch (device->transport) {
    case kHmiTransportModbusTcp:
    case kHmiTransportModbusRtu: return keys.AddModbus(*device, tag, item);
    case kHmiTransportOpcUa: return keys.AddOpcUa(*device, tag);
    default: return keys.AddNative(*device, tag);
    }
}

std::string CheckItem(const HmiRecipePreflightModel& model, const HmiRecipeItem& item, const HmiTag* tag,
                      std::unordered_set<int>& tag_ids, TargetKeys& keys) {
    if (item.tag < 1) return "请为每一行选择变量";
    // The insert is the duplicate test: it fails for a tag id an earlier item has used.
    if (!item.IsValid() || !tag_ids.insert(item.tag).second) return "配方数值越界、类型不符或变量重复";
    // The null test must stay first, as the rest reads the tag. Comparing the stored signature
    // with a fresh one catches a tag bound elsewhere since the item was chosen.
    if (tag == nullptr || !tag->writable || tag->value_type != item.type ||
        TagBindingSignature(*tag, model.devices, model.bound_vision_project) != item.binding)
        return "变量缺失、只读或绑定已修改，请重新选择对应变量";
    const bool on_device = tag->source == kHmiSourceDevice;
    // For a tag that is not on a device the item must hold exactly 1 and 0.
    if (item.scale != (on_device ? tag->scale : 1.0) || item.offset != (on_device ? tag->offset : 0.0))
        return "配方倍率/偏移与变量不一致，请重新选择变量";
    switch (tag->source) {
    // No target to claim: two items on one internal tag already fail the tag id test.
    case kHmiSourceInternal: return {};
    case kHmiSourceVisionParameter:
        if (model.bound_vision_project.empty() || !tag->valid || !model.vision_write_installed ||
            !model.vision_parameter_values.contains(tag->address))
            return "视觉工程未绑定、参数不可写或数据无效";
        return keys.AddVision(*tag);
    case kHmiSourceDevice: return CheckDeviceTarget(model, *tag, item, keys);
    default: return "配方仅支持可写内部、PLC和视觉参数";
    }
}

}  // namespace

bool ValidateRecipeTransfer(const HmiRecipePreflightModel& model, const HmiRecipe& recipe, std::string& message) {
    if (recipe.items.empty() || recipe.items.size() > kMaxRecipeItems) {
        message = "配方需要1～256个参数";
        return false;
    }
    const std::unordered_map<int, const HmiTag*> tags = TagsOfRecipe(model.tags, recipe);
    std::unordered_set<int> tag_ids;
    tag_ids.reserve(recipe.items.size() * 2);
    TargetKeys keys;
    for (const HmiRecipeItem& item : recipe.items) {
        const auto tag = tags.find(item.tag);
        message = CheckItem(model, item, tag == tags.end() ? nullptr : tag->second, tag_ids, keys);
        if (!message.empty()) return false;
    }
    message.clear();
    return true;
}
