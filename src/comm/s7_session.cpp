/*
 * Reads and writes single numeric tags of an S7 device over one connection that is kept between
 * calls. A request parses the tag's address, goes through Connect, which reuses or opens the
 * connection, and then moves at most four bytes, most significant first. Address and value checks
 * come before Connect, so a tag that fails them causes no network traffic. Failures come back as
 * the reply's error text and failure class.
 */
#include "comm/s7_session.h"

#include <algorithm>
#include <new>

#include "comm/device_settings_rules.h"
#include "comm/failure_classes.h"
#include "comm/native_session_values.h"
#include "comm/s7_address.h"
#include "comm/s7_failure_words.h"
#include "model/records/all_records.h"
#include "s7/s7_client.h"

namespace hmi {
namespace {

class S7Session final : public IDeviceSession {
public:
    explicit S7Session(const HmiDevice& device) : device_(device) {}
    ~S7Session() override {
        if (client_) client_->Disconnect();
    }

    IoReply Read(const HmiTag& tag) override;
    IoReply WriteValue(const HmiTag& tag, double engineering_value) override;
    IoReply WriteText(const HmiTag&, const std::string&) override { return RefuseTextWrite(); }

    static std::string ErrorText(int code) { return S7FailureWords(code); }

private:
    // The connection for the next request, made when needed; a refusal when there is none.
    IoReply Connect();
    // A failed request by how far it got.
    IoReply Failed(int code) const;

    // Held by value, so the session does not depend on how long the caller keeps its HmiDevice.
    HmiDevice device_;
    std::unique_ptr<s7::Client> client_;
    // The result of the last ConnectTo, not the live state: nothing clears it when the link drops
    // later, which is why Connect also asks KeepsIdleConnection.
    bool connected_ = false;
};

// Bits are addressed as byte × 8 + bit with one element; numbers as bytes from the byte offset.
struct Transfer {
    int word_length;
    int start;
    int amount;
};

Transfer TransferOf(const NativeAddress& address) {
    // M10.3 gives start 10 × 8 + 3 = 83 and amount 1; MD10 gives start 10 and amount 4.
    if (address.bit >= 0) return {s7::kWordLengthBit, address.offset * 8 + address.bit, 1};
    return {s7::kWordLengthByte, address.offset, address.size};
}

IoReply S7Session::Connect() {
    if (std::string error = ValidateDeviceSettings(device_); !error.empty()) return NotSent(error);
    // The client drops a connection whose stream it can no longer trust, or that the peer closed
    // while idle; then connect again before the request leaves.
    if (connected_ && client_->KeepsIdleConnection()) return {};
    if (device_.tcp_port < 1 || device_.tcp_port > 65535 || device_.s7_rack < 0 || device_.s7_rack > 7 ||
        device_.s7_slot < 0 || device_.s7_slot > 31)
        return NotSent("S7端口/机架/槽位无效");
    // One client object serves every reconnect. If it cannot be allocated, the caller gets a
    // link-down reply, and the next request tries again.
    if (!client_) {
        client_.reset(new (std::nothrow) s7::Client());
        if (!client_) return LinkDown("S7连接分配失败");
    }
    // Set before ConnectTo so that the limits also cover connecting. A setting of 20000 ms is cut
    // to 5000, and each of the three timeouts gets the full value separately.
    const int timeout = std::clamp(device_.timeout_ms, 50, 5000);
    for (const int parameter : {s7::kParamPingTimeout, s7::kParamSendTimeout, s7::kParamRecvTimeout})
        if (const int result = client_->SetParam(parameter, timeout)) return NotSent(ErrorText(result));
    if (const int result = client_->SetParam(s7::kParamRemotePort, device_.tcp_port)) return NotSent(ErrorText(result));
    const int result = client_->ConnectTo(device_.host, device_.s7_rack, device_.s7_slot);
    connected_ = result == 0;
    if (result == 0) return {};
    // Only a refused session gets the hint about rack, slot and PUT/GET access; other classes keep
    // the general failure words.
    const IoFailure failure = ClassifyFailure(FailureSource::kS7Connect, static_cast<std::uint32_t>(result));
    if (failure != IoFailure::kSessionRefused) return {0.0, ErrorText(result), {}, failure};
    return SessionRefused("S7 PLC 拒绝建立连接（检查机架/槽位及 PLC 的 PUT/GET 访问设置）（" + S7ClientText(result) +
                          "）");
}

// Needs an existing client_, so it is called only after Connect has succeeded. A request that
// never left is kNotSent or, with the link gone, kLinkDown. One that left before the link was lost
// is kUnanswered, since the PLC may or may not have carried it out. Otherwise the client part of
// the code, shifted down 20 bits, decides: 0x00500000 is passed on as 5.
IoReply S7Session::Failed(int code) const {
    IoReply reply{0.0, ErrorText(code), {}};
    if (!client_->request_sent())
        reply.failure = client_->connected() ? IoFailure::kNotSent : IoFailure::kLinkDown;
    else if (!client_->connected())
        reply.failure = IoFailure::kUnanswered;
    else
        reply.failure =
            ClassifyFailure(FailureSource::kS7Answer, static_cast<std::uint32_t>(code & s7::kClientErrorMask) >> 20);
    return reply;
}

IoReply S7Session::Read(const HmiTag& tag) {
    const NativeAddress address = ParseS7Address(tag, false);
    if (!address.error.empty()) return NotSent(address.error);
    if (IoReply refused = Connect(); !refused.error.empty()) return refused;
    const Transfer transfer = TransferOf(address);
    std::uint8_t bytes[4] = {};
    const int result =
        client_->ReadArea(address.area, address.db, transfer.start, transfer.amount, transfer.word_length, bytes);
    if (result != 0) return Failed(result);
    std::uint32_t bits = 0;
    // The first byte is the most significant: 0x12, 0x34 become 0x1234.
    for (int i = 0; i < address.size; ++i) bits = bits << 8 | bytes[i];
    double value = 0.0;
    if (!EngineeringFromRaw(tag, RawFromBits(tag.value_type, bits), &value)) return Refused("S7返回非有限数值");
    return {value, {}, {}};
}

IoReply S7Session::WriteValue(const HmiTag& tag, double engineering_value) {
    const NativeAddress address = ParseS7Address(tag, true);
    if (!address.error.empty()) return NotSent(address.error);
    double raw = 0.0;
    if (!RawForWrite(tag, engineering_value, &raw)) return NotSent("S7只读或值无法精确表示");
    if (IoReply refused = Connect(); !refused.error.empty()) return refused;
    const std::uint32_t bits = BitsFromRaw(tag.value_type, raw);
    std::uint8_t bytes[4] = {};
    // The reverse of the loop in Read: for size 2 and bits 0x1234 the shifts are 8 and 0, giving
    // 0x12, 0x34.
    for (int i = 0; i < address.size; ++i) bytes[i] = static_cast<std::uint8_t>(bits >> (8 * (address.size - 1 - i)));
    const Transfer transfer = TransferOf(address);
    const int result =
        client_->WriteArea(address.area, address.db, transfer.start, transfer.amount, transfer.word_length, bytes);
    if (result != 0) return Failed(result);
    // Echoes the requested value; nothing is read back from the PLC.
    return {engineering_value, {}, {}};
}

}  // namespace

std::unique_ptr<IDeviceSession> MakeS7Session(const HmiDevice& device) { return std::make_unique<S7Session>(device); }

}  // namespace hmi
