/*
 * Decides whether a write to a device's tag may go ahead, and makes and checks the sealed proof
 * behind that decision. The settings are hashed to a fingerprint, the fingerprint is put behind a
 * fixed marker, and that text is sealed by the platform layer and held on the device as hex.
 * Checking rebuilds the text from the present settings and compares it with the opened proof, so a
 * changed setting shows up as a mismatch. IsFieldWriteApproved gives the yes or no, while
 * FieldWriteLockReason tests the same conditions to word the refusal, so the two must change
 * together.
 */
#include "comm/field_write_approval.h"

#include <openssl/crypto.h>

#include <algorithm>

#include "comm/device_packs.h"
#include "model/records/device_records.h"
#include "model/records/device_text_rules.h"
#include "model/records/enumerations.h"
#include "model/records/tag_record.h"
#include "platform/user_protection.h"

namespace hmi {
namespace {

// The standard 64-bit FNV-1a start value and prime. Other values would give fingerprints that no
// longer match those stored on devices.
constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr uint64_t kFnvPrime = 0x100000001b3ULL;
constexpr std::size_t kLargestPlainText = 4096;
constexpr std::size_t kLongestHex = 32768;
// Without a marker any text sealed for this user would pass as a proof.
constexpr std::string_view kProofMarker = "rididod field write accepted for settings ";

void MixByte(uint64_t& hash, unsigned char byte) {
    hash ^= byte;
    hash *= kFnvPrime;
}

void MixText(uint64_t& hash, std::string_view text) {
    for (char c : text) MixByte(hash, static_cast<unsigned char>(c));
    // Ends the text with a byte that UTF-8 never contains, so that "ab" then "c" hashes
    // differently from "a" then "bc".
    MixByte(hash, 0xFF);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string ToHex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (char c : bytes) {
        // A negative char would shift to a negative index into kDigits, so the byte is made
        // unsigned first.
        const auto byte = static_cast<unsigned char>(c);
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 15]);
    }
    return hex;
}

// OPENSSL_cleanse is not optimised away, as a plain fill before clear() might be. It covers size()
// bytes, so it has to run before the string is shortened.
void Wipe(std::string& secret) {
    OPENSSL_cleanse(secret.data(), secret.size());
    secret.clear();
}

std::string ProofText(const HmiDevice& device) { return std::string(kProofMarker) + FieldWriteFingerprint(device); }

const HmiDevice* FindDevice(const std::vector<HmiDevice>& devices, int id) {
    const auto found = std::find_if(devices.begin(), devices.end(), [id](const HmiDevice& d) { return d.id == id; });
    return found == devices.end() ? nullptr : &*found;
}

}  // namespace

// Each value takes eight bytes, so numbers need no end mark; -1 is mixed as eight 0xFF bytes.
void FieldWriteMix(uint64_t& hash, int64_t value) {
    const auto bits = static_cast<uint64_t>(value);
    for (int shift = 0; shift < 64; shift += 8) MixByte(hash, static_cast<unsigned char>(bits >> shift));
}

// The choice and order of the fields are part of the stored format: adding or moving one makes
// earlier acceptances fail until they are confirmed again. The stored fingerprint and proof cannot
// be mixed in, as both derive from this result.
std::string FieldWriteFingerprint(const HmiDevice& device) {
    uint64_t hash = kFnvOffsetBasis;
    FieldWriteMix(hash, device.profile);
    MixText(hash, device.driver_id);
    std::vector<HmiVendorOption> options = device.vendor_options;
    // Sorting a copy makes the order of the list irrelevant; comparing values too settles the
    // order of options with the same key.
    std::sort(options.begin(), options.end(), [](const HmiVendorOption& a, const HmiVendorOption& b) {
        return a.key != b.key ? a.key < b.key : a.value < b.value;
    });
    for (const HmiVendorOption& option : options) {
        MixText(hash, option.key);
        MixText(hash, option.value);
    }
    MixByte(hash, 0xFE);
    FieldWriteMix(hash, device.transport);
    for (const std::string* text : {&device.model, &device.firmware, &device.field_validation_record, &device.host}) {
        MixText(hash, *text);
    }
    FieldWriteMix(hash, device.tcp_port);
    MixText(hash, device.serial_port);
    for (int number : {device.baud, device.data_bits, device.parity, device.stop_bits, device.station}) {
        FieldWriteMix(hash, number);
    }
    FieldWriteMix(hash, device.opc_allow_unsecured ? 1 : 0);
    FieldWriteMix(hash, device.opc_security_mode);
    for (const std::string* text :
         {&device.opc_certificate, &device.opc_private_key, &device.opc_trusted_server, &device.opc_application_uri,
          &device.opc_username, &device.opc_password_protected}) {
        MixText(hash, *text);
    }
    for (int number : {device.s7_rack, device.s7_slot, device.native_network, device.native_node, device.native_unit,
                       device.local_network, device.local_node, device.local_unit}) {
        FieldWriteMix(hash, number);
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex(16, '0');
    // Fills from the last digit back, so leading zeros stay: 0x2f ends as fourteen zeros and "2f".
    for (int i = 15; i >= 0; --i, hash >>= 4) hex[static_cast<std::size_t>(i)] = kDigits[hash & 15];
    return hex;
}

// On failure `hex` keeps what it held, which is why MakeFieldWriteProof clears its result first.
bool ProtectForUser(std::string_view plain, std::string& hex) {
    if (plain.size() > kLargestPlainText) return false;
    std::string blob;
    if (!platform::ProtectForCurrentUser(plain, blob)) return false;
    hex = ToHex(blob);
    Wipe(blob);
    return true;
}

bool UnprotectForUser(std::string_view hex, std::string& plain) { return UnprotectForUser(hex, plain, nullptr); }

bool UnprotectForUser(std::string_view hex, std::string& plain, std::string* refusal) {
    plain.clear();
    if (hex.empty()) return true;
    platform::Unsealed unsealed;
    // Reads `unsealed` when called: before the platform was asked it words the default outcome,
    // afterwards the one returned.
    const auto refuse = [&] {
        if (refusal != nullptr) *refusal = platform::UnsealRefusal(unsealed);
        return false;
    };
    if (hex.size() > kLongestHex || hex.size() % 2 != 0) return refuse();
    std::string blob(hex.size() / 2, '\0');
    for (std::size_t i = 0; i < blob.size(); ++i) {
        const int high = HexDigit(hex[2 * i]);
        const int low = HexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) return refuse();
        blob[i] = static_cast<char>(high << 4 | low);
    }
    std::string opened;
    unsealed = platform::UnprotectForCurrentUser(blob, opened);
    // Turns an opened but oversized text into a failure, so that refuse() has an outcome to word.
    if (unsealed && opened.size() > kLargestPlainText) unsealed.outcome = platform::UnsealOutcome::kMalformed;
    const bool ok = static_cast<bool>(unsealed);
    if (ok) plain.assign(opened);
    Wipe(opened);
    return ok || refuse();
}

bool MakeFieldWriteProof(const HmiDevice& device, std::string& proof) {
    proof.clear();
    std::string text = ProofText(device);
    const bool ok = ProtectForUser(text, proof);
    Wipe(text);
    return ok;
}

bool VerifyFieldWriteProof(const HmiDevice& device) { return VerifyFieldWriteProof(device, nullptr); }

// `refusal` is written only when the proof does not open; for an ill-formed or mismatched proof it
// stays as it was.
bool VerifyFieldWriteProof(const HmiDevice& device, std::string* refusal) {
    const std::string& proof = device.field_validation_machine_proof;
    if (proof.empty() || !IsProofHex(proof)) return false;
    std::string opened;
    if (!UnprotectForUser(proof, opened, refusal)) return false;
    std::string expected = ProofText(device);
    // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both;
    // its time does not depend on where they differ.
    const bool same =
        opened.size() == expected.size() && CRYPTO_memcmp(opened.data(), expected.data(), opened.size()) == 0;
    Wipe(opened);
    Wipe(expected);
    return same;
}

std::string CheckPlcWriteLock(const std::vector<HmiDevice>& devices, const HmiTag& tag) {
    return CheckPlcWriteLock(devices, tag, &ResolveDeviceDriver);
}

std::string CheckPlcWriteLock(const std::vector<HmiDevice>& devices, const HmiTag& tag, DriverResolver resolve) {
    if (tag.source != kHmiSourceDevice) return {};
    const HmiDevice* device = FindDevice(devices, tag.device_id);
    if (device == nullptr) return "PLC写入已锁定：绑定设备不存在";
    const IDeviceDriver* pack = resolve(*device);
    if (pack == nullptr) return "PLC写入已锁定：设备驱动不可用";
    if (pack->Descriptor().verification == kDriverFieldVerified) return {};
    // An empty reason would let the write pass, so FieldWriteLockReason must find words for each
    // case that IsFieldWriteApproved turns down.
    if (!device->IsFieldWriteApproved()) return FieldWriteLockReason(*device);
    return {};
}

std::string FieldWriteLockReason(const HmiDevice& device) {
    constexpr const char* kReadsGoOn = "；只读通信可正常运行";
    std::vector<const char*> missing;
    if (device.model.empty()) missing.push_back("PLC型号");
    if (device.firmware.empty()) missing.push_back("固件");
    if (device.field_validation_record.empty()) missing.push_back("现场验收记录");
    if (!missing.empty()) {
        std::string names;
        // Three names join as "A、B和C" and two as "A和B".
        for (std::size_t at = 0; at < missing.size(); ++at)
            names += std::string(at == 0 ? "" : at + 1 == missing.size() ? "和" : "、") + missing[at];
        return "PLC写入已锁定：须填写" + names + "，并与当前通信配置重新确认" + kReadsGoOn;
    }
    if (!IsAcceptanceRecordText(device.field_validation_record))
        return std::string("PLC写入已锁定：现场验收记录含不允许的字符，请修改后重新确认") + kReadsGoOn;
    if (!device.field_write_validated || !IsFingerprintHex(device.field_validation_fingerprint) ||
        !IsProofHex(device.field_validation_machine_proof))
        return std::string("PLC写入已锁定：尚未确认现场验收，请在设备设置中确认") + kReadsGoOn;
    if (device.field_validation_fingerprint != FieldWriteFingerprint(device))
        return std::string("PLC写入已锁定：通信配置在现场验收后已改变，须与当前通信配置重新确认") + kReadsGoOn;
    std::string refusal;
    if (VerifyFieldWriteProof(device, &refusal)) return {};
    // The proof's form was checked above, so an empty refusal is taken to mean that it opened to
    // another text.
    if (refusal.empty()) return std::string("PLC写入已锁定：现场验收凭证与当前通信配置不符，须重新确认") + kReadsGoOn;
    return "PLC写入已锁定：现场验收凭证无法在当前系统用户下打开，" + refusal + kReadsGoOn;
}

}  // namespace hmi

bool HmiDevice::IsFieldWriteApproved() const {
    if (!field_write_validated) return false;
    if (!hmi::IsAcceptanceRecordText(field_validation_record)) return false;
    if (!hmi::IsFingerprintHex(field_validation_fingerprint) || !hmi::IsProofHex(field_validation_machine_proof)) {
        return false;
    }
    if (field_validation_record.empty() || model.empty() || firmware.empty() || field_validation_fingerprint.empty()) {
        return false;
    }
    if (field_validation_fingerprint != hmi::FieldWriteFingerprint(*this)) return false;
    // A matching fingerprint is not enough, since it can be computed without the user's key. The
    // proof is opened last, after the cheaper tests.
    return hmi::VerifyFieldWriteProof(*this);
}
