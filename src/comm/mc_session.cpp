/*
 * Reads or writes one tag per call over a TCP connection that is kept open between calls. Transact
 * checks the tag and builds the complete frame before the socket is touched, sets the deadline and
 * hands over to Exchange, which connects when needed, sends, receives and decodes. The socket
 * steps report trouble by throwing; Transact catches that, closes the connection and turns it into
 * a reply, so the next call connects afresh. The socket, deadline and sent flag are unlocked
 * members shared by these steps, so calls on one session must not overlap.
 */
#include "comm/mc_session.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "comm/device_settings_rules.h"
#include "comm/failure_classes.h"
#include "comm/idle_link_input.h"
#include "comm/mc_frame.h"
#include "comm/native_address_rules.h"
#include "comm/native_failure_words.h"
#include "comm/native_session_values.h"
#include "comm/steady_time.h"
#include "model/records/all_records.h"
#include "platform/tcp_socket.h"

namespace hmi {
namespace {

using platform::kNoTcpSocket;
using platform::TcpSocket;

// Ends with the length field. The end code is left out because that field already counts it,
// unlike in the 11-byte header of the frame code.
constexpr int kResponseHeaderSize = 9;

// Frees a malloc'ed buffer of the frame library when it goes out of scope.
struct OwnedBuffer {
    OwnedBuffer() = default;
    explicit OwnedBuffer(McBuffer taken) : buffer(taken) {}
    // A copy would free the same memory a second time.
    OwnedBuffer(const OwnedBuffer&) = delete;
    OwnedBuffer& operator=(const OwnedBuffer&) = delete;
    ~OwnedBuffer() { std::free(buffer.data); }
    McBuffer buffer{nullptr, 0};
};

class McSession final : public IDeviceSession {
public:
    // Works on its own copy of the device record, so later edits to the caller's record do not
    // reach this session.
    explicit McSession(const HmiDevice& device) : device_(device) {}
    ~McSession() override { CloseSocket(); }

    IoReply Read(const HmiTag& tag) override { return Transact(tag, false, 0.0); }
    IoReply WriteValue(const HmiTag& tag, double value) override { return Transact(tag, true, value); }
    IoReply WriteText(const HmiTag&, const std::string&) override { return RefuseTextWrite(); }

private:
    IoReply Transact(const HmiTag& tag, bool for_write, double value);
    IoReply Exchange(const HmiTag& tag, bool for_write, double value, const McBuffer& frame);
    void Connect();
    void SendAll(const McBuffer& frame);
    void ReceiveWithDeadline(std::uint8_t* data, int length);
    void ReceiveAnswerHeader(std::uint8_t* header);
    void WaitUntilReady(bool writable);
    void CloseSocket();

    HmiDevice device_;
    // Stays open after a completed exchange; kNoTcpSocket makes the next Exchange connect.
    TcpSocket socket_ = kNoTcpSocket;
    // Steady-clock time in nanoseconds at which the whole transaction ends. Time spent connecting
    // therefore shortens what is left for the answer.
    std::int64_t deadline_ = 0;
    // The request of the transaction in progress has gone out whole.
    bool sent_ = false;
};

// Each refusal up to the deadline returns NotSent with the connection untouched.
IoReply McSession::Transact(const HmiTag& tag, bool for_write, double value) {
    if (std::string error = ValidateDeviceSettings(device_); !error.empty()) return NotSent(error);
    if (std::string error = ValidateNativeAddress(device_, tag, for_write); !error.empty()) return NotSent(error);
    if (tag.symbolic || tag.value_type == kHmiValueString) return NotSent("MC3E仅支持直接位/字地址");
    const bool two_words = IsTwoWordType(tag.value_type);
    const bool bit_tag = tag.value_type == kHmiValueBool;
    McDevice device;
    // A two-word value occupies the given number and the next one, so its start may be at most
    // 0xFFFFFE for the second word to fit in 24 bits. Bit devices go only with BOOL tags and word
    // devices only with the others.
    if (!McParseDeviceName(tag.address.c_str(), two_words ? 2 : 1, &device) ||
        device.number > (two_words ? 0xFFFFFE : 0xFFFFFF) || device.is_bit != bit_tag)
        return NotSent("MC地址/类型不符：D0字，M0位，X/Y/B/W编号为十六进制");
    if (for_write && device.name[0] == 'X') return NotSent("MC输入X区域只读");
    // Both numbers become one byte of the frame; unchecked, the cast below would turn 256 into 0.
    if (device_.native_network < 0 || device_.native_network > 255 || device_.native_node < 0 ||
        device_.native_node > 255)
        return NotSent("MC网络号/站号无效");

    OwnedBuffer body;
    if (for_write) {
        double raw = 0.0;
        if (!RawForWrite(tag, value, &raw)) return NotSent("MC只读或值无法精确表示");
        const std::uint32_t bits = BitsFromRaw(tag.value_type, raw);
        if (bit_tag) {
            const std::uint8_t on = raw != 0.0 ? 1 : 0;
            body.buffer = McBuildBitWriteMessage(device, &on, 1);
        } else {
            const int length = two_words ? 4 : 2;
            McBuffer words{static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(length))), length};
            if (words.data != nullptr) {
                // Low byte first, which also puts the low word in the lower register: 0x12345678
                // becomes 78 56 34 12.
                for (int i = 0; i < length; ++i) words.data[i] = static_cast<std::uint8_t>(bits >> (8 * i));
                body.buffer = McBuildWordWriteMessage(device, words);
                // The builder frees the words only when it succeeds, so a failed build leaves them
                // to be freed here.
                if (body.buffer.data == nullptr) std::free(words.data);
            }
        }
    } else {
        body.buffer = McBuildReadMessage(device, bit_tag);
    }
    // Catches failed allocations from all the branches above, since each of them then leaves the
    // body empty.
    if (body.buffer.data == nullptr) return NotSent("MC命令生成失败");
    const OwnedBuffer frame(McPackCommand(body.buffer, static_cast<std::uint8_t>(device_.native_network),
                                          static_cast<std::uint8_t>(device_.native_node)));
    if (frame.buffer.data == nullptr) return NotSent("MC封包失败");

    // The clamp keeps the limit usable whatever is configured: 0 gives 50 ms and 60000 gives 5000
    // ms.
    deadline_ = SteadyNowNs() + MillisecondsNs(std::clamp(device_.timeout_ms, 50, 5000));
    // Must be reset before the attempt, or a failure to connect would be reported as unanswered
    // because of an earlier request.
    sent_ = false;
    try {
        return Exchange(tag, for_write, value, frame.buffer);
    } catch (const std::exception& failure) {
        // An answer may still be on its way or half read; dropping the connection keeps it from
        // being taken for the answer to the next request.
        CloseSocket();
        IoReply reply{0.0, failure.what(), {}};
        // After a whole request has gone out the PLC may have carried it out, so a write with
        // kUnanswered is not known to have failed.
        reply.failure = sent_ ? IoFailure::kUnanswered : IoFailure::kLinkDown;
        return reply;
    }
}

// Throws when the stream can no longer be relied on, which closes the connection. Once an answer
// has been read whole, a refusal is returned instead and the connection stays.
IoReply McSession::Exchange(const HmiTag& tag, bool for_write, double value, const McBuffer& frame) {
    // A connection the peer closed while idle is made anew before the request, which has not left.
    if (socket_ != kNoTcpSocket && !ReadAwayIdleInput(socket_)) CloseSocket();
    if (socket_ == kNoTcpSocket) Connect();
    SendAll(frame);
    sent_ = true;
    // The 16 bytes after the header match the upper limit on length tested below, which must come
    // before the second receive so that it cannot overrun the array.
    std::uint8_t response[kResponseHeaderSize + 16];
    ReceiveAnswerHeader(response);
    const int length = response[7] | response[8] << 8;
    // The five bytes from offset 2 are network, PC number, module I/O number and station, which
    // the answer has to repeat from the request.
    if (response[0] != 0xD0 || response[1] != 0x00 || std::memcmp(response + 2, frame.data + 2, 5) != 0 || length < 2 ||
        length > 16)
        throw std::runtime_error("MC响应头/路由/长度无效");
    ReceiveWithDeadline(response + kResponseHeaderSize, length);
    const int end_code = response[9] | response[10] << 8;
    // Comes before the exact length test, because an error answer need not have the length of a
    // normal one.
    if (end_code != 0) {
        IoReply failed{0.0, McEndCodeWords(end_code), {}};
        failed.failure = ClassifyFailure(FailureSource::kMcEndCode, static_cast<std::uint32_t>(end_code));
        return failed;
    }

    const bool bit_tag = tag.value_type == kHmiValueBool;
    const bool two_words = IsTwoWordType(tag.value_type);
    // Two bytes of end code plus the data: none for a write, one byte for a bit, two for a word
    // and four for two words.
    const int expected = for_write ? 2 : bit_tag ? 3 : two_words ? 6 : 4;
    if (length != expected) throw std::runtime_error("MC数据长度与请求不一致");
    // Returns the value asked for; it is not read back from the device.
    if (for_write) return {value, {}, {}};

    OwnedBuffer data;
    const McBuffer whole{response, kResponseHeaderSize + length};
    if (McParseResponse(whole, &data.buffer) != 0 || data.buffer.data == nullptr) return Refused("MC响应解析失败");
    std::uint32_t bits = 0;
    if (bit_tag) {
        const std::uint8_t byte = data.buffer.data[0];
        // The single point sits in the high nibble, so only 0x00 and 0x10 are valid.
        if ((byte & ~0x10) != 0) return Refused("MC位数据无效");
        bits = byte == 0x10 ? 1 : 0;
    } else {
        // Starts at the last byte to undo the little-endian order: 78 56 34 12 becomes 0x12345678.
        for (int i = data.buffer.length - 1; i >= 0; --i) bits = bits << 8 | data.buffer.data[i];
    }
    double engineering = 0.0;
    if (!EngineeringFromRaw(tag, RawFromBits(tag.value_type, bits), &engineering)) return Refused("MC非有限数值");
    return {engineering, {}, {}};
}

// The socket is stored before the connection is made, so when a later step throws, Transact can
// still close it.
void McSession::Connect() {
    std::uint32_t address = 0;
    if (device_.tcp_port < 1 || device_.tcp_port > 65535 || !platform::ParseIpv4(device_.host, &address))
        throw std::runtime_error("原生协议请填IPv4地址及有效端口");
    int error = 0;
    socket_ = platform::OpenTcpSocket(&error);
    if (socket_ == kNoTcpSocket) throw std::runtime_error("创建TCP连接失败");
    platform::SetTcpNoDelay(socket_);
    error = platform::StartTcpConnect(socket_, address, static_cast<std::uint16_t>(device_.tcp_port));
    if (error == 0) return;
    if (error != EINPROGRESS) throw std::runtime_error("TCP连接失败");
    // A socket becomes writable when the attempt ends, whether it succeeded or failed, so the
    // result has to be asked for afterwards.
    WaitUntilReady(true);
    if (platform::TcpConnectResult(socket_) != 0) throw std::runtime_error("TCP连接被拒绝");
}

void McSession::WaitUntilReady(bool writable) {
    // Less than a microsecond left counts as expired, so a loop that keeps making progress still
    // stops at the deadline.
    if (deadline_ - SteadyNowNs() < 1000) throw std::runtime_error("通信事务超时");
    if (platform::WaitTcpSocket(socket_, writable, deadline_) != 0) throw std::runtime_error("通信等待超时或连接失效");
}

// One send may take only part of the frame, so the loop continues from the first unsent byte.
// EWOULDBLOCK just leads back to the wait.
void McSession::SendAll(const McBuffer& frame) {
    int sent = 0;
    while (sent < frame.length) {
        WaitUntilReady(true);
        int error = 0;
        const long count =
            platform::SendTcp(socket_, frame.data + sent, static_cast<std::size_t>(frame.length - sent), &error);
        if (count > 0) {
            sent += static_cast<int>(count);
        } else if (count == 0 || error != EWOULDBLOCK) {
            throw std::runtime_error("TCP发送失败");
        }
    }
}

// Asks for no more than the missing bytes, so whatever follows stays in the socket. A count of 0
// means that the peer has closed.
void McSession::ReceiveWithDeadline(std::uint8_t* data, int length) {
    int received = 0;
    while (received < length) {
        WaitUntilReady(false);
        int error = 0;
        const long count =
            platform::ReceiveTcp(socket_, data + received, static_cast<std::size_t>(length - received), &error);
        if (count > 0) {
            received += static_cast<int>(count);
        } else if (count == 0 || error != EWOULDBLOCK) {
            throw std::runtime_error("TCP连接关闭或接收失败");
        }
    }
}

// The 3E binary answer carries no serial number, so a late copy of an earlier answer that comes
// after the request cannot be told from its answer: idle input is read away before each request,
// and only bytes that cannot start an answer are skipped here, within the deadline.
void McSession::ReceiveAnswerHeader(std::uint8_t* header) {
    ReceiveWithDeadline(header, kResponseHeaderSize);
    while (header[0] != 0xD0 || header[1] != 0x00) {
        // Moves the window on by one byte: after a stray FF, the header FF D0 00 becomes D0 00 and
        // the missing ninth byte is then read. The ranges overlap, hence memmove.
        std::memmove(header, header + 1, kResponseHeaderSize - 1);
        ReceiveWithDeadline(header + kResponseHeaderSize - 1, 1);
    }
}

void McSession::CloseSocket() {
    platform::CloseTcpSocket(socket_);
    // Forgetting the handle prevents its reuse and makes the next Exchange connect.
    socket_ = kNoTcpSocket;
}

}  // namespace

std::unique_ptr<IDeviceSession> MakeMcSession(const HmiDevice& device) { return std::make_unique<McSession>(device); }

}  // namespace hmi
