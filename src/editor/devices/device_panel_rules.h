#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "comm/device_packs.h"

struct HmiDevice;
struct HmiTag;
struct HmiWidget;
struct HmiVendorOption;

// The rules of the device window that do not draw.

// "Modbus TCP", "Modbus RTU（RS485/232）", ... ; "未知协议" for any other value.
const char* TransportDisplayName(int transport);
// The usual port of a protocol: 502 for Modbus, 4840 OPC UA, 102 S7, 5000 MC, 9600 FINS.
int DefaultTcpPort(int transport);

// True when `search` is empty or occurs, ASCII letters lowered, in the pack's vendor, name, key
// and verified models.
bool MatchesDevicePackSearch(const hmi::DriverDescriptor& pack, std::string_view search);
// The distinct vendors of the catalogue in catalogue order.
std::vector<std::string> PackVendors();
// The vendor's first pack that supports the transport, else its first pack; null for an
// unknown vendor.
const hmi::IDeviceDriver* FirstPackOfVendor(const std::string& vendor, int transport);
// The pack becomes the device's: numeric profile (when it has one), key and option defaults.
void ApplyDevicePack(HmiDevice& device, const hmi::DriverDescriptor& pack);
// The vendor's pack for the device: the transport moves to the pack's first one, and the port to
// that protocol's usual one, when the pack lacks it.
void ChooseDeviceVendor(HmiDevice& device, const std::string& vendor);

// The option's stored text, or the spec's default when the device has none yet.
std::string VendorOptionValue(const HmiDevice& device, const hmi::DriverOptionSpec& spec);
// True for a pack option whose setting the device keeps in a field of its own, which the
// connection uses and the window edits with its range (S7 rack and slot, MC and FINS routing):
// the option's text is not shown as a second place to type it.
bool OptionKeptInDeviceField(int transport, const std::string& key);
// Stores the option's text, adding the entry when the device has none.
void SetVendorOption(HmiDevice& device, const std::string& key, const std::string& value);
// The shown number of an integer option: the leading decimal integer of the text (the minimum
// when there is none) clamped to the spec's range.
int IntegerOptionValue(const std::string& text, const hmi::DriverOptionSpec& spec);

// The serial combos' shown entries for values outside their lists.
int BaudComboIndex(int baud);
int DataBitsComboIndex(int data_bits);

// Removes every device with the id, unbinds the tags and widgets that used it (tags keep their
// settings with device 0 and say why) and forgets it as the import device. Nothing else.
void DeleteDevice(std::vector<HmiDevice>& devices, std::vector<HmiTag>& tags, std::vector<HmiWidget>& widgets,
                  int& import_device, int device_id);

inline constexpr int kBaudRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};
inline constexpr int kDataBits[] = {5, 6, 7, 8};
