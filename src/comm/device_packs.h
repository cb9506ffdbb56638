#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "comm/modbus_address.h"

struct HmiDevice;

namespace hmi {

enum DriverVerification : uint8_t {
    kDriverDevelopmentOnly = 0,
    kDriverSoftwareVerified = 1,
    kDriverFieldVerified = 2,
};

enum DriverOptionType : uint8_t {
    kDriverOptionText = 0,
    kDriverOptionInteger = 1,
    kDriverOptionChoice = 2,
};

struct DriverOptionSpec {
    std::string key;
    std::string label;
    std::string default_value;
    std::string hint;
    bool hidden = false;
    uint8_t type = kDriverOptionText;
    int min = 0;
    int max = 0;
    std::vector<std::string> choices;
};

struct DriverAddressArea {
    std::string name;
    std::string hint;
    int min = 0;
    int max = 0;
    bool readable = true;
    bool writable = true;
    std::vector<int> value_types;
};

struct DriverDescriptor {
    int id = -1;
    std::string key;
    std::string vendor;
    std::string name;
    std::string version;
    std::vector<std::string> area_prefixes;
    std::string verification_scope;
    std::vector<DriverOptionSpec> options;
    std::vector<std::string> capabilities;
    std::vector<std::string> reference_models;
    uint8_t verification = kDriverDevelopmentOnly;
    std::vector<int> transports;
    std::vector<DriverAddressArea> areas;
    int default_word_order = 0;  // index into "ABCD", "CDAB", "BADC", "DCBA"
};

// One family of field devices. The built-in packs are the only ones; they never change.
class IDeviceDriver {
public:
    virtual ~IDeviceDriver() = default;
    virtual const DriverDescriptor& Descriptor() const = 0;
    virtual ModbusAddress ConvertAddress(std::string_view text, int default_function) const = 0;
};

// Packs addressed through Modbus and packs of native protocols. Both complete the area table
// from the prefixes when the descriptor brings none.
std::shared_ptr<IDeviceDriver> MakeModbusProfile(DriverDescriptor&& descriptor);
std::shared_ptr<IDeviceDriver> MakeProtocolProfile(DriverDescriptor&& descriptor);

// The eight built-in packs in catalogue order, built on the first call. Every lookup below
// returns a pointer into it and allocates nothing.
const std::vector<std::shared_ptr<IDeviceDriver>>& BuiltInDrivers();

const IDeviceDriver* FindDriverById(int id);
const IDeviceDriver* FindDriverByKey(std::string_view key);
const IDeviceDriver* FindDriverByTransport(int transport);
// The pack a device uses: its driver_id alone when set; else the numeric profile for the Modbus
// transports; else the first pack of its transport.
const IDeviceDriver* ResolveDeviceDriver(const HmiDevice& device);
bool DriverSupportsTransport(const IDeviceDriver& driver, int transport);
const char* DriverVerificationText(uint8_t verification);
const DriverAddressArea* FindDriverAreaByName(const IDeviceDriver& driver, std::string_view name);
// The area whose name is the longest case-insensitive prefix of the address text.
const DriverAddressArea* FindDriverAreaByPrefix(const IDeviceDriver& driver, std::string_view text);

// The refusal for a device whose pack was not found: names the missing driver_id when there is one.
std::string MissingDriverText(const HmiDevice& device);
inline constexpr const char* kDriverTransportMismatchText = "设备包与当前通信方式不匹配";

}  // namespace hmi
