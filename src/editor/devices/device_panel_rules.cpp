/*
 * Answers the questions the device window asks while it draws and carries out its changes to the
 * records, without any drawing. Pack lookups walk the built-in driver catalogue and filter it by
 * vendor, transport or search text. A chosen pack is written into the device as a profile number,
 * a key and a fresh list of option texts, which are later read and stored by key. Stored values
 * outside a list or range are mapped to something that can be shown, and the record stays as it is
 * until an edit. No state is kept between calls.
 */
#include "editor/devices/device_panel_rules.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "model/records/device_records.h"
#include "model/records/enumerations.h"
#include "model/records/tag_record.h"
#include "model/records/widget_record.h"

namespace {

// Only A to Z are shifted, so the bytes of UTF-8 text such as Chinese vendor names pass unchanged
// and the locale plays no part.
std::string LoweredAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

const char* TransportDisplayName(int transport) {
    switch (transport) {
    case 0: return "Modbus TCP";
    case 1: return "Modbus RTU（RS485/232）";
    case 2: return "OPC UA（标签）";
    case 3: return "西门子 S7 TCP";
    case 4: return "三菱 MC 3E TCP";
    case 5: return "欧姆龙 FINS TCP（CS/CJ）";
    default: return "未知协议";
    }
}

int DefaultTcpPort(int transport) {
    // The transport number is the index, so the order must follow TransportDisplayName. The clamp
    // keeps a stray number inside the table: -1 gives 502 and 9 gives 9600.
    static constexpr int kPorts[] = {502, 502, 4840, 102, 5000, 9600};
    return kPorts[std::clamp(transport, 0, 5)];
}

bool MatchesDevicePackSearch(const hmi::DriverDescriptor& pack, std::string_view search) {
    if (search.empty()) return true;
    // The fields are joined with spaces into one text, so a search may run from the end of the
    // vendor into the start of the name.
    std::string text = pack.vendor + " " + pack.name + " " + pack.key;
    for (const std::string& model : pack.reference_models) text += " " + model;
    return LoweredAscii(text).find(LoweredAscii(search)) != std::string::npos;
}

std::vector<std::string> PackVendors() {
    std::vector<std::string> vendors;
    for (const auto& driver : hmi::BuiltInDrivers()) {
        const std::string& vendor = driver->Descriptor().vendor;
        if (std::find(vendors.begin(), vendors.end(), vendor) == vendors.end()) vendors.push_back(vendor);
    }
    return vendors;
}

const hmi::IDeviceDriver* FirstPackOfVendor(const std::string& vendor, int transport) {
    const hmi::IDeviceDriver* first = nullptr;
    for (const auto& driver : hmi::BuiltInDrivers()) {
        if (driver->Descriptor().vendor != vendor) continue;
        // A pack that supports the transport ends the search at once; the first pack of the vendor
        // is only remembered for when none does.
        if (hmi::DriverSupportsTransport(*driver, transport)) return driver.get();
        if (first == nullptr) first = driver.get();
    }
    return first;
}

void ApplyDevicePack(HmiDevice& device, const hmi::DriverDescriptor& pack) {
    // A pack with a negative id has no numeric profile, and the device then keeps the number it
    // had.
    if (pack.id >= 0) device.profile = pack.id;
    device.driver_id = pack.key;
    // Options are stored by key and belong to one pack, so the former pack's entries go, along
    // with the values typed for them.
    device.vendor_options.clear();
    for (const hmi::DriverOptionSpec& spec : pack.options)
        device.vendor_options.push_back({spec.key, spec.default_value});
}

void ChooseDeviceVendor(HmiDevice& device, const std::string& vendor) {
    const hmi::IDeviceDriver* pack = FirstPackOfVendor(vendor, device.transport);
    if (pack == nullptr) return;
    const hmi::DriverDescriptor& descriptor = pack->Descriptor();
    // A port left from another protocol would reach no server of the new one.
    if (!hmi::DriverSupportsTransport(*pack, device.transport) && !descriptor.transports.empty()) {
        // A device on transport 0 whose new pack lists only 3 moves to 3 and port 102. When the
        // pack supports the present transport, this is skipped and a port set by hand survives.
        device.transport = descriptor.transports.front();
        device.tcp_port = DefaultTcpPort(device.transport);
    }
    ApplyDevicePack(device, descriptor);
}

std::string VendorOptionValue(const HmiDevice& device, const hmi::DriverOptionSpec& spec) {
    for (const HmiVendorOption& option : device.vendor_options)
        if (option.key == spec.key) return option.value;
    return spec.default_value;
}

void SetVendorOption(HmiDevice& device, const std::string& key, const std::string& value) {
    for (HmiVendorOption& option : device.vendor_options) {
        if (option.key == key) {
            option.value = value;
            return;
        }
    }
    device.vendor_options.push_back({key, value});
}

int IntegerOptionValue(const std::string& text, const hmi::DriverOptionSpec& spec) {
    // from_chars leaves the number untouched when it finds no digits or the value overflows, so
    // the minimum set here is the answer in both cases. It also rejects a leading plus, which is
    // why that is stepped over.
    std::int64_t number = spec.min;
    const char* begin = text.data();
    if (!text.empty() && text.front() == '+') ++begin;
    std::from_chars(begin, text.data() + text.size(), number);
    // With a range of 0 to 100, "+250" gives 100, "12abc" gives 12 and "abc" gives 0. The inner
    // max keeps the bounds in order for a spec whose maximum is below its minimum, as clamp
    // requires.
    return static_cast<int>(std::clamp<std::int64_t>(number, spec.min, std::max(spec.min, spec.max)));
}

bool OptionKeptInDeviceField(int transport, const std::string& key) {
    switch (transport) {
    case kHmiTransportS7Tcp: return key == "rack" || key == "slot";
    case kHmiTransportMc3eTcp: return key == "network" || key == "station";
    case kHmiTransportFinsTcp: return key == "network" || key == "node";
    default: return false;
    }
}

int BaudComboIndex(int baud) {
    // 9600 gives index 3; a rate outside the list, such as 14400, gives 0 and so shows as 1200.
    const auto found = std::find(std::begin(kBaudRates), std::end(kBaudRates), baud);
    return found == std::end(kBaudRates) ? 0 : static_cast<int>(found - std::begin(kBaudRates));
}

int DataBitsComboIndex(int data_bits) {
    const auto found = std::find(std::begin(kDataBits), std::end(kDataBits), data_bits);
    // The fallback index 3 is the entry for 8 data bits.
    return found == std::end(kDataBits) ? 3 : static_cast<int>(found - std::begin(kDataBits));
}

void DeleteDevice(std::vector<HmiDevice>& devices, std::vector<HmiTag>& tags, std::vector<HmiWidget>& widgets,
                  int& import_device, int device_id) {
    std::erase_if(devices, [device_id](const HmiDevice& device) { return device.id == device_id; });
    for (HmiTag& tag : tags) {
        if (tag.device_id != device_id) continue;
        // Device 0 stands for no device here, for tags, widgets and the import choice alike. The
        // tag is also made invalid, so its last value does not pass for a current one.
        tag.device_id = 0;
        tag.valid = false;
        tag.status = "关联设备已删除";
    }
    for (HmiWidget& widget : widgets) {
        // Reading and writing are bound separately, so a widget may lose one device and keep the
        // other.
        if (widget.read_device == device_id) widget.read_device = 0;
        if (widget.write_device == device_id) widget.write_device = 0;
    }
    if (import_device == device_id) import_device = 0;
}
