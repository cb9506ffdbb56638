/*
 * Carries tag reads and writes to a PLC over one FINS/TCP connection. Read and WriteValue share
 * Transact, which checks the settings and the address, drops a dead idle connection, connects if
 * there is none, and then converts between the engineering value, its raw bits and the wire bytes.
 * The address and settings checks come before the connection, so a tag they refuse causes no
 * traffic. The context lives from one call to the next and belongs to the session.
 */
#include "comm/fins_session.h"

#include <algorithm>
#include <cstdio>
#include <regex>
#include <string>

#include "comm/device_settings_rules.h"
#include "comm/failure_classes.h"
#include "comm/fins_client.h"
#include "comm/idle_link_input.h"
#include "comm/native_address_rules.h"
#include "comm/native_failure_words.h"
#include "comm/native_session_values.h"
#include "model/records/all_records.h"

namespace hmi {
namespace {

// Byte positions on the wire of b0..b3 (most significant first) for each word order.
constexpr int kWireOrder[4][4] = {{0, 1, 2, 3}, {2, 3, 0, 1}, {1, 0, 3, 2}, {3, 2, 1, 0}};

// Compiled once, on first use. Only upper-case area names match, so the caller raises the case
// first. "CIO0.10" gives the groups "CIO", "0" and "10"; "D100" leaves the third group unmatched.
// The limit of five digits keeps std::stoi from overflowing on the word number.
const std::regex& AddressPattern() {
    static const std::regex pattern("^(D|CIO|W|H|A)([0-9]{1,5})(?:\\.([0-9]{1,2}))?$", std::regex::ECMAScript);
    return pattern;
}

bool InByteRange(int value) { return value >= 0 && value <= 255; }

std::string Hex(int code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(code));
    return text;
}

// A PLC that answered the node-address handshake with an error refuses the session until a
// setting changes; one that could not be reached or answered nothing usable left no session.
IoReply ConnectFailed(int code) {
    // Indexed by code - 0x8901, so the order of the texts is fixed and the count must match the
    // range tested below. Code 0x8904 takes index 3.
    static constexpr const char* kRefusals[] = {
        "PLC答复握手报头不是FINS",     "PLC答复握手数据过长",       "PLC不支持该FINS/TCP命令",
        "PLC的FINS/TCP连接已全部占用", "本机节点号已在PLC上连接",   "PLC拒绝本机IP访问受保护节点",
        "本机FINS节点号超出范围",      "本机与PLC使用了相同节点号", "PLC可分配的节点号已用完",
    };
    const std::string bracket = "（错误码 " + Hex(code) + "）";
    if (code >= 0x8901 && code <= 0x8909)
        return SessionRefused("FINS握手被拒绝：" + std::string(kRefusals[code - 0x8901]) +
                              "，请检查本机节点号与PLC的FINS/TCP设置" + bracket);
    if (code == 0x870B) return SessionRefused("FINS握手被拒绝：PLC返回未知错误，请检查PLC的FINS/TCP设置" + bracket);
    return LinkDown("FINS连接失败：无法连接PLC或未收到握手答复，请检查IP、端口与网络" + bracket);
}

class FinsSession final : public IDeviceSession {
public:
    explicit FinsSession(const HmiDevice& device) : device_(device) {}
    ~FinsSession() override { FinsClose(context_); }

    IoReply Read(const HmiTag& tag) override { return Transact(tag, false, 0.0); }
    IoReply WriteValue(const HmiTag& tag, double value) override { return Transact(tag, true, value); }
    IoReply WriteText(const HmiTag&, const std::string&) override { return RefuseTextWrite(); }

private:
    IoReply Transact(const HmiTag& tag, bool for_write, double value);

    HmiDevice device_;
    // Null until the first Transact connects, and again after a dead idle connection was dropped;
    // null is what makes Transact connect.
    FinsContext* context_ = nullptr;
};

// Runs one request from start to end. NotSent replies stand for requests that never left. On a
// write, bytes is filled before the library call; on a read, the call fills it and the bits are
// put together afterwards.
IoReply FinsSession::Transact(const HmiTag& tag, bool for_write, double value) {
    if (std::string error = ValidateDeviceSettings(device_); !error.empty()) return NotSent(error);
    if (std::string error = ValidateNativeAddress(device_, tag, for_write); !error.empty()) return NotSent(error);
    if (tag.symbolic || tag.value_type == kHmiValueString) return NotSent("FINS仅支持位/字绝对地址");
    std::string address = tag.address;
    // The unsigned char parameter matters: std::toupper is undefined for the negative values a
    // plain char can hold.
    std::transform(address.begin(), address.end(), address.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    std::smatch match;
    if (!std::regex_match(address, match, AddressPattern())) return NotSent("FINS地址示例D100、CIO0.0、W10.2");
    const bool bit_tag = tag.value_type == kHmiValueBool;
    const int words = IsTwoWordType(tag.value_type) ? 2 : 1;
    const int word = std::stoi(match[2].str());
    // A bit number must be there for a bool tag and missing for the other types. That test comes
    // first, so std::stoi never sees an empty group, which would throw. The last part keeps the
    // whole value inside words 0 to 65535: a two-word tag may start at 65534 at the latest.
    if (match[3].matched != bit_tag || (bit_tag && std::stoi(match[3].str()) > 15) || word > 65536 - words)
        return NotSent("FINS字/位类型或地址边界无效");
    if (for_write && match[1] == "A") return NotSent("辅助A区域按只读保护");
    // The casts to std::uint8_t further down would wrap silently, turning 256 into 0 and
    // addressing another node.
    if (!InByteRange(device_.native_network) || !InByteRange(device_.native_node) ||
        !InByteRange(device_.native_unit) || !InByteRange(device_.local_network) || !InByteRange(device_.local_node) ||
        !InByteRange(device_.local_unit))
        return NotSent("FINS网络/节点/单元号须为0～255");
    if (device_.tcp_port < 1024 || device_.tcp_port > 65535) return NotSent("FINS TCP端口须为1024～65535，默认9600");
    // D100 becomes DM100 for the library calls. The match holds iterators into address, which this
    // insert invalidates, so nothing may read match after this line.
    if (match[1] == "D") address.insert(1, "M");

    // The deadline counts from this moment, so it has to be set anew for each request; the one
    // from an earlier call may have run out.
    FinsSetTimeout(device_.timeout_ms);
    // A connection the peer closed while idle is made anew before the request leaves.
    if (context_ != nullptr && context_->socket != platform::kNoTcpSocket && !ReadAwayIdleInput(context_->socket)) {
        FinsClose(context_);
        context_ = nullptr;
    }
    if (context_ == nullptr) {
        int error = 0;
        context_ = FinsConnectTcp(
            device_.host.c_str(), device_.tcp_port, static_cast<std::uint8_t>(device_.local_network),
            static_cast<std::uint8_t>(device_.local_node), static_cast<std::uint8_t>(device_.local_unit),
            static_cast<std::uint8_t>(device_.native_network), static_cast<std::uint8_t>(device_.native_node),
            // The lane judges the link by each reply; the library's own count of failures in a
            // row would drop the connection after two refusals of the PLC.
            static_cast<std::uint8_t>(device_.native_unit), &error, -1);
        if (context_ == nullptr || error != 0) return ConnectFailed(error);
        context_->plc_mode = kFinsCsCjSeries;
    }

    std::uint8_t bytes[4] = {};
    int code = 0;
    if (for_write) {
        double raw = 0.0;
        if (!RawForWrite(tag, value, &raw)) return NotSent("FINS只读或值无法精确表示");
        const std::uint32_t bits = BitsFromRaw(tag.value_type, raw);
        if (bit_tag) {
            bytes[0] = raw != 0.0 ? 1 : 0;
            code = FinsWriteBits(context_, address.c_str(), bytes, 1);
        } else {
            if (words == 1) {
                // Most significant byte first: 0x1234 goes out as 0x12, 0x34.
                bytes[0] = static_cast<std::uint8_t>(bits >> 8);
                bytes[1] = static_cast<std::uint8_t>(bits);
            } else {
                // An unknown word order is clamped into the table. With order 1, {2, 3, 0, 1}, the
                // bits 0x11223344 go out as 33 44 11 22.
                const int* order = kWireOrder[std::clamp(tag.word_order, 0, 3)];
                for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(bits >> (8 * (3 - order[i])));
            }
            code = FinsWriteWords(context_, address.c_str(), bytes, words);
        }
    } else {
        code = bit_tag ? FinsReadBits(context_, address.c_str(), bytes, 1)
                       : FinsReadWords(context_, address.c_str(), bytes, words);
    }
    if (code != 0) {
        IoReply failed{0.0, FinsFailureWords(code), {}};
        failed.failure = ClassifyFailure(FailureSource::kFinsLibraryCode, static_cast<std::uint32_t>(code));
        return failed;
    }
    // The reply repeats the requested value; nothing is read back from the PLC.
    if (for_write) return {value, {}, {}};

    std::uint32_t bits = 0;
    if (bit_tag) {
        bits = bytes[0];
    } else if (words == 1) {
        bits = static_cast<std::uint32_t>(bytes[0] << 8 | bytes[1]);
    } else {
        const int* order = kWireOrder[std::clamp(tag.word_order, 0, 3)];
        // Undoes the write loop: with order 1, the bytes 33 44 11 22 give 0x11223344 again.
        // Widening to 32 bits before the shift keeps the top byte out of the sign bit of an int.
        for (int i = 0; i < 4; ++i) bits |= std::uint32_t{bytes[i]} << (8 * (3 - order[i]));
    }
    double engineering = 0.0;
    if (!EngineeringFromRaw(tag, RawFromBits(tag.value_type, bits), &engineering)) return Refused("FINS非有限值");
    return {engineering, {}, {}};
}

}  // namespace

std::unique_ptr<IDeviceSession> MakeFinsSession(const HmiDevice& device) {
    return std::make_unique<FinsSession>(device);
}

}  // namespace hmi
