#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct HmiDevice;
struct HmiTag;

// Writes to a PLC stay locked until an engineer has recorded an on-site acceptance for exactly
// the device's current communication settings, sealed with a key this user holds (the machine's
// production key, shared by the engineer and the operator). Reads are never locked.
namespace hmi {

// One FNV-1a step per byte of the value, least significant byte first.
void FieldWriteMix(uint64_t& hash, int64_t value);
// FNV-1a 64 over the settings a write depends on, as 16 lower-case hex digits.
std::string FieldWriteFingerprint(const HmiDevice& device);

// Text sealed for this user as lower-case hex; at most 4096 bytes of plain text.
bool ProtectForUser(std::string_view plain, std::string& hex);
// The plain text of a ProtectForUser result; the empty text opens to the empty text. Upper-case
// hex, an odd length, more than 32768 digits or a blob of another user are refused.
bool UnprotectForUser(std::string_view hex, std::string& plain);
// The same, saying in `refusal` why not (which kind of key sealed it and what to do) when refused.
bool UnprotectForUser(std::string_view hex, std::string& plain, std::string* refusal);

// The proof that this user accepted the device as it is now: its fingerprint with a fixed
// marker, sealed for the user. `proof` is empty when sealing failed.
bool MakeFieldWriteProof(const HmiDevice& device, std::string& proof);
// The stored proof opens for this user to what the device's current settings give.
bool VerifyFieldWriteProof(const HmiDevice& device);
// The same, saying in `refusal` why the proof did not open, when that is why it failed.
bool VerifyFieldWriteProof(const HmiDevice& device, std::string* refusal);
// Why writes to the device stay locked, naming only what is really missing or wrong; empty when
// its acceptance holds.
std::string FieldWriteLockReason(const HmiDevice& device);

class IDeviceDriver;
using DriverResolver = const IDeviceDriver* (*)(const HmiDevice&);

// Empty when the write to the tag may go ahead, else the refusal for the operator. A pack whose
// own verification covers the field passes without the device's approval.
std::string CheckPlcWriteLock(const std::vector<HmiDevice>& devices, const HmiTag& tag);
// The same with the device's pack found by `resolve` instead of the built-in catalogue.
std::string CheckPlcWriteLock(const std::vector<HmiDevice>& devices, const HmiTag& tag, DriverResolver resolve);

}  // namespace hmi
