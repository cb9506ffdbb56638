#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comm/device_session.h"
#include "comm/failure_classes.h"
#include "comm/modbus_register_values.h"
#include "comm/support/fake_plc_server.h"
#include "modbus/modbus_client.h"
#include "modbus/modbus_client_port.h"
#include "modbus/modbus_factory.h"
#include "modbus/modbus_settings.h"
#include "modbus/peer_process.h"
#include "native_session_fixture.h"
#include "opcua/opcua_test_peer.h"
#include "runtime/write_failure_text.h"
#include "s7/s7_server_peer.h"
#include "support/fault_relay.h"

namespace failure_table_test {

// A Modbus TCP device that answers every request with one exception code, as a PLC or a
// gateway does for failures pymodbus cannot be made to produce.
class ExceptionPeer {
public:
    explicit ExceptionPeer(int code) : code_(code) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener_, 4) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~ExceptionPeer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        close(listener_);
    }
    int port() const { return port_; }

private:
    void Serve() {
        std::vector<int> clients;
        while (!stop_) {
            std::vector<pollfd> watched{{listener_, POLLIN, 0}};
            for (const int client : clients) watched.push_back({client, POLLIN, 0});
            if (poll(watched.data(), watched.size(), 10) <= 0) continue;
            if (watched[0].revents & POLLIN) clients.push_back(accept(listener_, nullptr, nullptr));
            for (std::size_t i = 1; i < watched.size(); ++i) {
                if (watched[i].revents == 0) continue;
                unsigned char request[260];
                const ssize_t got = read(watched[i].fd, request, sizeof request);
                if (got < 8) continue;
                const unsigned char reply[9] = {request[0],
                                                request[1],
                                                0,
                                                0,
                                                0,
                                                3,
                                                request[6],
                                                static_cast<unsigned char>(request[7] | 0x80),
                                                static_cast<unsigned char>(code_)};
                if (write(watched[i].fd, reply, sizeof reply) != sizeof reply) continue;
            }
        }
        for (const int client : clients) close(client);
    }

    int code_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct OpcPeer {
    explicit OpcPeer(const char* session_lifetime_ms) : server(identity, "600000", session_lifetime_ms) {}
    TestIdentity identity = MakeTestIdentity(kTestApplicationUri);
    OpcUaTestServer server;
};

struct RtuLine {
    PtyPair line;
    std::unique_ptr<PymodbusPeer> server;
};

// The peers the rows name, each started once for the table: "modbus", "modbus-exception=N",
// "modbus-rtu", "opcua", "opcua-dropping" (closes each session after a second), "s7",
// "mc=<mode>", "fins=<mode>". A serial peer's port is 0; its line is given in `serial`.
class Peers {
public:
    int Port(const std::string& name) { return Start(name).port; }
    std::string serial;

private:
    struct Started {
        std::shared_ptr<void> peer;
        int port = 0;
    };
    Started& Start(const std::string& name) {
        Started& started = started_[name];
        if (started.peer) return started;
        const std::string mode = name.substr(name.find('=') + 1);
        if (name == "modbus") {
            auto peer = std::make_shared<PymodbusPeer>(
                std::vector<std::string>{"--transport", "tcp", "--framer", "socket", "--port", "0"});
            started = {peer, peer->ready ? peer->port : 0};
        } else if (name.starts_with("modbus-exception=")) {
            auto peer = std::make_shared<ExceptionPeer>(std::stoi(mode));
            started = {peer, peer->port()};
        } else if (name == "modbus-rtu") {
            auto peer = std::make_shared<RtuLine>();
            peer->server = std::make_unique<PymodbusPeer>(std::vector<std::string>{
                "--transport", "serial", "--framer", "rtu", "--device", peer->line.peerEnd(), "--baudrate", "19200"});
            serial = std::filesystem::canonical(peer->line.libraryEnd()).string();
            started = {peer, 0};
        } else if (name == "opcua" || name == "opcua-dropping") {
            auto peer = std::make_shared<OpcPeer>(name == "opcua" ? "0" : "1000");
            started = {peer, peer->server.ready() ? peer->server.port() : 0};
        } else if (name == "s7") {
            auto peer = std::make_shared<S7ServerPeer>();
            started = {peer, peer->port};
        } else {
            const bool mc = name.starts_with("mc=");
            auto peer = std::make_shared<FakePlcServer>(mc ? "mc/mc3e_server.py" : "fins/fins_server.py", mode);
            started = {peer, peer->port()};
        }
        return started;
    }
    std::map<std::string, Started> started_;
};

// How a row breaks the link between the session and its peer, if at all.
enum class Fault {
    kNone,
    kStall,         // the link swallows everything after the session connected
    kStallConnect,  // ... from the start: a TCP connection stands, nothing answers on it
    kReset,         // the connection is reset after the session connected
    kNobody,        // nothing listens
    kSessionAged,   // the peer closed the session the session had made
};

struct FailureRow {
    const char* name;
    int transport;
    std::string peer;
    Fault fault;
    HmiTag tag;
    bool write;
    // What the table decides: how far the request got, whether the session keeps its
    // connection, and a part of the operator's words.
    hmi::IoFailure failure;
    bool kept;
    const char* told;
};

HmiTag Tag(const std::string& address, int value_type = kHmiValueInt16, bool writable = true) {
    HmiTag tag = DeviceTag(address, value_type);
    tag.writable = writable;
    return tag;
}

// A node the OPC UA peer answers with a ServiceFault of `code` (hexadecimal).
HmiTag ServiceFaultTag(const std::string& code) { return Tag("ns=1;s=ServiceFault." + code, kHmiValueInt32); }

// A tag each peer serves.
HmiTag GoodTag(int transport) {
    switch (transport) {
    case kHmiTransportOpcUa: return Tag("ns=1;s=Demo.Int32", kHmiValueInt32);
    case kHmiTransportS7Tcp: return Tag("DB1.DBW0");
    case kHmiTransportMc3eTcp:
    case kHmiTransportFinsTcp: return Tag("D100");
    default: return Tag("4X10");
    }
}

std::vector<FailureRow> Rows() {
    using enum hmi::IoFailure;
    constexpr int kTcp = kHmiTransportModbusTcp;
    constexpr int kRtu = kHmiTransportModbusRtu;
    constexpr int kOpc = kHmiTransportOpcUa;
    constexpr int kS7 = kHmiTransportS7Tcp;
    constexpr int kMc = kHmiTransportMc3eTcp;
    constexpr int kFins = kHmiTransportFinsTcp;
    const char* const kLate = "PLC 应答超时";
    const char* const kNoConnection = "连接被拒绝";
    const HmiTag read_only = Tag("4X10", kHmiValueInt16, false);
    return {
        // Modbus TCP and RTU.
        {"illegal address", kTcp, "modbus", Fault::kNone, Tag("4X5000"), true, kRefused, true, "非法数据地址"},
        {"illegal address read", kTcp, "modbus", Fault::kNone, Tag("4X5000"), false, kRefused, true, "异常码 2"},
        {"illegal function", kTcp, "modbus-exception=1", Fault::kNone, Tag("4X10"), false, kRefused, true, "异常码 1"},
        {"illegal data value", kTcp, "modbus-exception=3", Fault::kNone, Tag("4X10"), true, kRefused, true, "异常码 3"},
        {"device failure", kTcp, "modbus-exception=4", Fault::kNone, Tag("4X10"), true, kTargetSilent, true,
         "异常码 4"},
        {"acknowledged, still at work", kTcp, "modbus-exception=5", Fault::kNone, Tag("4X10"), false, kTargetSilent,
         true, "异常码 5"},
        {"device busy", kTcp, "modbus-exception=6", Fault::kNone, Tag("4X10"), true, kRefused, true, "异常码 6"},
        {"negative acknowledge", kTcp, "modbus-exception=7", Fault::kNone, Tag("4X10"), true, kRefused, true,
         "异常码 7"},
        {"memory parity error", kTcp, "modbus-exception=8", Fault::kNone, Tag("4X10"), false, kRefused, true,
         "异常码 8"},
        {"exception 9", kTcp, "modbus-exception=9", Fault::kNone, Tag("4X10"), true, kRefused, true, "异常码 9"},
        {"gateway found no path", kTcp, "modbus-exception=10", Fault::kNone, Tag("4X10"), true, kNoRoute, true,
         "网关路径不可用"},
        {"gateway target silent", kTcp, "modbus-exception=11", Fault::kNone, Tag("4X10"), false, kTargetSilent, true,
         "网关目标设备无响应"},
        {"exception 12", kTcp, "modbus-exception=12", Fault::kNone, Tag("4X10"), true, kRefused, true, "异常码 12"},
        {"stalled link", kTcp, "modbus", Fault::kStall, Tag("4X10"), true, kUnanswered, false, kLate},
        {"reset link", kTcp, "modbus", Fault::kReset, Tag("4X10"), true, kLinkDown, false, ""},
        {"nobody listens", kTcp, "modbus", Fault::kNobody, Tag("4X10"), true, kLinkDown, false, kNoConnection},
        {"read-only tag", kTcp, "modbus", Fault::kNone, read_only, true, kNotSent, true, "只读"},
        {"RTU illegal address", kRtu, "modbus-rtu", Fault::kNone, Tag("4X5000"), true, kRefused, true, "非法数据地址"},

        // OPC UA.
        {"read-only node", kOpc, "opcua", Fault::kNone, Tag("ns=1;s=Demo.ReadOnly", kHmiValueInt32), true, kRefused,
         true, "Bad"},
        {"unknown node", kOpc, "opcua", Fault::kNone, Tag("ns=1;s=Demo.Nothing", kHmiValueInt32), false, kRefused, true,
         "BadNodeIdUnknown"},
        {"session closed by the server, read", kOpc, "opcua-dropping", Fault::kSessionAged,
         Tag("ns=1;s=Demo.Int32", kHmiValueInt32), false, kLinkDown, false, "会话"},
        {"session closed by the server, write", kOpc, "opcua-dropping", Fault::kSessionAged,
         Tag("ns=1;s=Demo.Int32", kHmiValueInt32), true, kLinkDown, false, "会话"},
        {"stalled link", kOpc, "opcua", Fault::kStall, Tag("ns=1;s=Demo.Int32", kHmiValueInt32), true, kUnanswered,
         false, kLate},
        {"reset link", kOpc, "opcua", Fault::kReset, Tag("ns=1;s=Demo.Int32", kHmiValueInt32), true, kLinkDown, false,
         ""},
        {"nobody listens", kOpc, "opcua", Fault::kNobody, Tag("ns=1;s=Demo.Int32", kHmiValueInt32), true, kLinkDown,
         false, kNoConnection},
        {"invalid node id", kOpc, "opcua", Fault::kNone, Tag("ns=x", kHmiValueInt32), true, kNotSent, true, "NodeId"},
        // A whole service answered with a fault over the kept channel, every kind the table tells
        // apart with its neighbours: the session or channel gone or the server going down; the
        // server timed out or failed within; or a refusal.
        {"BadServiceUnsupported", kOpc, "opcua", Fault::kNone, ServiceFaultTag("800B0000"), true, kRefused, true,
         "BadServiceUnsupported"},
        {"BadShutdown", kOpc, "opcua", Fault::kNone, ServiceFaultTag("800C0000"), false, kLinkDown, false,
         "服务器已停止或正在关闭"},
        {"BadServerNotConnected", kOpc, "opcua", Fault::kNone, ServiceFaultTag("800D0000"), true, kLinkDown, false,
         "BadServerNotConnected"},
        {"BadServerHalted", kOpc, "opcua", Fault::kNone, ServiceFaultTag("800E0000"), false, kLinkDown, false,
         "服务器已停止或正在关闭"},
        {"BadNothingToDo", kOpc, "opcua", Fault::kNone, ServiceFaultTag("800F0000"), true, kRefused, true,
         "BadNothingToDo"},
        {"BadIdentityTokenRejected", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80210000"), false, kRefused, true,
         "BadIdentityTokenRejected"},
        {"BadSecureChannelIdInvalid", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80220000"), true, kLinkDown, false,
         "安全通道已失效"},
        {"BadInvalidTimestamp", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80230000"), false, kRefused, true,
         "BadInvalidTimestamp"},
        {"BadSessionIdInvalid", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80250000"), false, kLinkDown, false,
         "已不认此会话"},
        {"BadSessionClosed", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80260000"), true, kLinkDown, false,
         "已不认此会话"},
        {"BadSessionNotActivated", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80270000"), false, kLinkDown, false,
         "已不认此会话"},
        {"BadSubscriptionIdInvalid", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80280000"), true, kRefused, true,
         "BadSubscriptionIdInvalid"},
        {"BadTooManySessions", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80560000"), false, kLinkDown, false,
         "BadTooManySessions"},
        {"BadTcpServerTooBusy", kOpc, "opcua", Fault::kNone, ServiceFaultTag("807D0000"), true, kLinkDown, false,
         "BadTcpServerTooBusy"},
        {"BadTcpMessageTypeInvalid", kOpc, "opcua", Fault::kNone, ServiceFaultTag("807E0000"), false, kRefused, true,
         "BadTcpMessageTypeInvalid"},
        {"BadTcpSecureChannelUnknown", kOpc, "opcua", Fault::kNone, ServiceFaultTag("807F0000"), true, kLinkDown, false,
         "安全通道已失效"},
        {"BadSecureChannelClosed", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80860000"), false, kLinkDown, false,
         "安全通道已失效"},
        {"BadSecureChannelTokenUnknown", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80870000"), true, kLinkDown,
         false, "安全通道已失效"},
        {"BadSequenceNumberInvalid", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80880000"), false, kRefused, true,
         "BadSequenceNumberInvalid"},
        {"BadNotConnected", kOpc, "opcua", Fault::kNone, ServiceFaultTag("808A0000"), true, kLinkDown, false,
         "BadNotConnected"},
        {"BadDeviceFailure", kOpc, "opcua", Fault::kNone, ServiceFaultTag("808B0000"), false, kRefused, true,
         "BadDeviceFailure"},
        {"BadUnexpectedError", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80010000"), true, kUnanswered, false,
         "BadUnexpectedError"},
        {"BadInternalError", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80020000"), false, kUnanswered, false,
         "BadInternalError"},
        {"BadOutOfMemory", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80030000"), true, kRefused, true,
         "BadOutOfMemory"},
        {"BadCommunicationError", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80050000"), false, kUnanswered, false,
         "BadCommunicationError"},
        {"BadUnknownResponse", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80090000"), true, kUnanswered, false,
         "BadUnknownResponse"},
        {"BadTimeout", kOpc, "opcua", Fault::kNone, ServiceFaultTag("800A0000"), false, kUnanswered, false,
         "PLC 应答超时"},
        {"BadRequestCancelledByClient", kOpc, "opcua", Fault::kNone, ServiceFaultTag("802C0000"), true, kUnanswered,
         false, "BadRequestCancelledByClient"},
        {"BadNoCommunication", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80310000"), false, kUnanswered, false,
         "BadNoCommunication"},
        {"BadRequestInterrupted", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80840000"), true, kUnanswered, false,
         "BadRequestInterrupted"},
        {"BadRequestTimeout", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80850000"), false, kUnanswered, false,
         "PLC 应答超时"},
        {"BadDisconnect", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80AD0000"), true, kUnanswered, false,
         "BadDisconnect"},
        {"BadConnectionClosed", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80AE0000"), false, kUnanswered, false,
         "BadConnectionClosed"},
        {"BadInvalidState", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80AF0000"), true, kRefused, true,
         "BadInvalidState"},

        // S7.
        {"missing block", kS7, "s7", Fault::kNone, Tag("DB9.DBW0"), true, kRefused, true, "Item not available"},
        {"stalled link", kS7, "s7", Fault::kStall, Tag("DB1.DBW0"), true, kUnanswered, false, kLate},
        {"connection never set up", kS7, "s7", Fault::kStallConnect, Tag("DB1.DBW0"), true, kLinkDown, false,
         "连接超时"},
        {"reset link", kS7, "s7", Fault::kReset, Tag("DB1.DBW0"), true, kLinkDown, false, ""},
        {"nobody listens", kS7, "s7", Fault::kNobody, Tag("DB1.DBW0"), true, kLinkDown, false, kNoConnection},
        {"input area write", kS7, "s7", Fault::kNone, Tag("IW0"), true, kNotSent, true, "输入I区域只读"},

        // MC 3E. End codes by family, with their edges: the station that answered refused, the
        // CPU found no route, or a module or network reports that the target did not answer.
        {"end code", kMc, "mc=endcode=85", Fault::kNone, Tag("D100"), true, kRefused, true, "0x0055"},
        {"CPU: device out of range", kMc, "mc=endcode=16433", Fault::kNone, Tag("D100"), true, kRefused, true,
         "0x4031"},
        {"CPU: last code before routing", kMc, "mc=endcode=18943", Fault::kNone, Tag("D100"), true, kRefused, true,
         "0x49FF"},
        {"CPU: no route to the station (4A00)", kMc, "mc=endcode=18944", Fault::kNone, Tag("D100"), true, kNoRoute,
         true, "0x4A00"},
        {"CPU: routing, last (4A0F)", kMc, "mc=endcode=18959", Fault::kNone, Tag("D100"), false, kNoRoute, true,
         "0x4A0F"},
        {"CPU: past routing (4A10)", kMc, "mc=endcode=18960", Fault::kNone, Tag("D100"), true, kRefused, true,
         "0x4A10"},
        {"module: command refused (C059)", kMc, "mc=endcode=49241", Fault::kNone, Tag("D100"), true, kRefused, true,
         "0xC059"},
        {"module: CPU past the monitoring timer (C05E)", kMc, "mc=endcode=49246", Fault::kNone, Tag("D100"), true,
         kTargetSilent, true, "0xC05E"},
        {"module: after the timer (C05F)", kMc, "mc=endcode=49247", Fault::kNone, Tag("D100"), true, kRefused, true,
         "0xC05F"},
        {"module: before the path errors (CF6F)", kMc, "mc=endcode=53103", Fault::kNone, Tag("D100"), true, kRefused,
         true, "0xCF6F"},
        {"module: path error (CF70)", kMc, "mc=endcode=53104", Fault::kNone, Tag("D100"), true, kTargetSilent, true,
         "0xCF70"},
        {"module: relay or target silent (CF71)", kMc, "mc=endcode=53105", Fault::kNone, Tag("D100"), false,
         kTargetSilent, true, "0xCF71"},
        {"module: after the path errors (CF72)", kMc, "mc=endcode=53106", Fault::kNone, Tag("D100"), true, kRefused,
         true, "0xCF72"},
        {"module: last of its family (CFFF)", kMc, "mc=endcode=53247", Fault::kNone, Tag("D100"), true, kRefused, true,
         "0xCFFF"},
        {"CC-Link IE Field (D000)", kMc, "mc=endcode=53248", Fault::kNone, Tag("D100"), true, kTargetSilent, true,
         "0xD000"},
        {"CC-Link IE Controller (E000)", kMc, "mc=endcode=57344", Fault::kNone, Tag("D100"), true, kTargetSilent, true,
         "0xE000"},
        {"MELSECNET/H (FFFF)", kMc, "mc=endcode=65535", Fault::kNone, Tag("D100"), false, kTargetSilent, true,
         "0xFFFF"},
        {"silent PLC", kMc, "mc=silent", Fault::kNone, Tag("D100"), true, kUnanswered, false, "超时"},
        {"connection closed instead of an answer", kMc, "mc=close", Fault::kNone, Tag("D100"), true, kUnanswered, false,
         "连接关闭"},
        {"answer of another station", kMc, "mc=wrong-station", Fault::kNone, Tag("D100"), true, kUnanswered, false,
         "路由"},
        {"stalled link", kMc, "mc=normal", Fault::kStall, Tag("D100"), true, kUnanswered, false, "超时"},
        {"nobody listens", kMc, "mc=normal", Fault::kNobody, Tag("D100"), true, kLinkDown, false, "TCP连接"},
        {"input area write", kMc, "mc=normal", Fault::kNone, Tag("X0", kHmiValueBool), true, kNotSent, true, "只读"},

        // FINS.
        {"undefined command", kFins, "fins=endcode=0401", Fault::kNone, Tag("D100"), true, kRefused, true, "0x0401"},
        {"write protected", kFins, "fins=endcode=2101", Fault::kNone, Tag("D100"), true, kRefused, true, "0x2101"},
        {"routed destination timed out", kFins, "fins=endcode=0205", Fault::kNone, Tag("D100"), false, kTargetSilent,
         true, "0x0205"},
        {"destination node busy", kFins, "fins=endcode=0204", Fault::kNone, Tag("D100"), true, kTargetSilent, true,
         "0x0204"},
        {"communications controller error", kFins, "fins=endcode=0301", Fault::kNone, Tag("D100"), true, kTargetSilent,
         true, "0x0301"},
        {"service aborted", kFins, "fins=endcode=4001", Fault::kNone, Tag("D100"), false, kTargetSilent, true,
         "0x4001"},
        {"service cancelled", kFins, "fins=endcode=0001", Fault::kNone, Tag("D100"), true, kTargetSilent, true,
         "0x0001"},
        {"local node not in network", kFins, "fins=endcode=0101", Fault::kNone, Tag("D100"), true, kNoRoute, true,
         "0x0101"},
        {"no route to the destination", kFins, "fins=endcode=0502", Fault::kNone, Tag("D100"), true, kNoRoute, true,
         "0x0502"},
        {"silent PLC", kFins, "fins=silent", Fault::kNone, Tag("D100"), true, kUnanswered, false, "FINS"},
        {"connection closed instead of an answer", kFins, "fins=close", Fault::kNone, Tag("D100"), true, kUnanswered,
         false, "FINS"},
        {"answer to another command", kFins, "fins=wrong-sid", Fault::kNone, Tag("D100"), true, kUnanswered, false,
         "FINS"},
        {"node address refused", kFins, "fins=handshake=20", Fault::kNone, Tag("D100"), true, kSessionRefused, false,
         "握手被拒绝"},
        {"nobody listens", kFins, "fins=normal", Fault::kNobody, Tag("D100"), true, kLinkDown, false, "FINS连接失败"},
        {"auxiliary area write", kFins, "fins=normal", Fault::kNone, Tag("A100"), true, kNotSent, true, "只读"},
    };
}

HmiDevice RowDevice(const FailureRow& row, int port, const std::string& serial) {
    HmiDevice device = LoopbackDevice(row.transport, port, 1500);
    device.station = 1;
    device.opc_allow_unsecured = true;
    device.poll_ms = 100;
    if (row.transport == kHmiTransportModbusRtu) {
        device.serial_port = serial;
        device.baud = 19200;
        device.parity = 0;  // a pseudo-terminal takes no parity
    }
    return device;
}

// Every failure kind of every transport, each produced by its real peer (or a device answering
// one exception where the peer cannot), told as far as its request got. A session that keeps
// its connection serves the next request over it, and the operator is told what is known.
TEST(FailureTable, EveryFailureOfEveryTransportIsToldAsFarAsItsRequestGot) {
    using enum hmi::IoFailure;
    Peers peers;
    for (const FailureRow& row : Rows()) {
        SCOPED_TRACE(std::string(row.name) + " (" + row.peer + ")");
        const int port = peers.Port(row.peer);
        ASSERT_TRUE(port != 0 || row.transport == kHmiTransportModbusRtu) << "peer did not start";
        FaultRelay relay(port);
        int target = relay.port();
        if (row.fault == Fault::kNobody) {
            FaultRelay gone(port);
            target = gone.port();
        }
        auto session = hmi::CreateDeviceSession(RowDevice(row, target, peers.serial));
        if (row.fault == Fault::kStallConnect) relay.Stall(true);
        if (row.fault == Fault::kStall || row.fault == Fault::kReset || row.fault == Fault::kSessionAged)
            ASSERT_EQ(session->Read(GoodTag(row.transport)).error, "");
        if (row.fault == Fault::kStall) relay.Stall(true);
        if (row.fault == Fault::kReset) relay.Reset();
        if (row.fault == Fault::kSessionAged) std::this_thread::sleep_for(std::chrono::milliseconds(1600));

        const auto act = [&] { return row.write ? session->WriteValue(row.tag, 7) : session->Read(row.tag); };
        const hmi::IoReply reply = act();
        ASSERT_NE(reply.error, "");
        EXPECT_EQ(reply.failure, row.failure) << reply.error;
        if (reply.failure != row.failure) continue;
        EXPECT_EQ(!hmi::LinkInDoubt(reply.failure), row.kept) << reply.error;
        const std::string told = hmi::WriteFailureReason(reply.error, reply.failure);
        EXPECT_NE(told.find(row.told), std::string::npos) << told << " from " << reply.error;
        EXPECT_EQ(told.find("PLC 应答超时") != std::string::npos, std::string(row.told) == "PLC 应答超时")
            << "only an answer that came too late is told late: " << told;

        // An answer over a sound link keeps it: the session asks again over the same one.
        if (row.kept && row.fault == Fault::kNone && row.failure != kNotSent) {
            const hmi::IoReply again = act();
            EXPECT_EQ(again.failure, row.failure) << again.error;
            if (row.transport != kHmiTransportModbusRtu) EXPECT_EQ(relay.accepted(), 1);
        }
    }
}

// Modbus over UDP and ASCII on a serial line: the library's clients, blocking as the device
// session drives its own, against pymodbus, each failure classed and worded as the session does.
// UDP holds no connection, so a datagram nobody takes reads as silence, never as a refusal.
TEST(FailureTable, ModbusUdpAndAsciiFailuresAreToldAsFarAsTheirRequestsGot) {
    using enum hmi::IoFailure;
    enum class Line { kServed, kSilent, kGone };
    struct Row {
        const char* name;
        bool udp;
        Line line;
        std::uint8_t unit;
        std::uint16_t offset;
        bool write;
        hmi::IoFailure failure;
        bool kept;
        const char* told;
    };
    const Row rows[] = {
        {"UDP illegal address", true, Line::kServed, 1, 5000, false, kRefused, true, "非法数据地址"},
        {"UDP illegal address write", true, Line::kServed, 1, 5000, true, kRefused, true, "非法数据地址"},
        {"UDP unit not served", true, Line::kServed, 9, 10, false, kUnanswered, false, "PLC 应答超时"},
        {"UDP nobody answers", true, Line::kSilent, 1, 10, true, kUnanswered, false, "PLC 应答超时"},
        {"UDP nobody listens", true, Line::kGone, 1, 10, false, kUnanswered, false, "PLC 应答超时"},
        {"ASCII illegal address", false, Line::kServed, 1, 5000, false, kRefused, true, "非法数据地址"},
        {"ASCII illegal address write", false, Line::kServed, 1, 5000, true, kRefused, true, "非法数据地址"},
        {"ASCII unit not served", false, Line::kServed, 9, 10, true, kUnanswered, false, "PLC 应答超时"},
        {"ASCII nobody answers", false, Line::kSilent, 1, 10, false, kUnanswered, false, "PLC 应答超时"},
        {"ASCII port gone", false, Line::kGone, 1, 10, true, kLinkDown, false, "通信失败"},
    };

    PymodbusPeer udp_peer({"--transport", "udp", "--framer", "socket", "--port", "0", "--unit", "1"});
    ASSERT_TRUE(udp_peer.ready) << "pymodbus UDP server did not start";
    PtyPair served_line;
    PymodbusPeer ascii_peer({"--transport", "serial", "--framer", "ascii", "--device", served_line.peerEnd(),
                             "--baudrate", "19200", "--unit", "1"});
    ASSERT_TRUE(ascii_peer.ready) << "pymodbus ASCII server did not start";
    PtyPair silent_line;
    ASSERT_TRUE(silent_line.ready());
    const int silent_socket = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(silent_socket, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(getsockname(silent_socket, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const auto silent_port = ntohs(address.sin_port);
    const int gone_socket = socket(AF_INET, SOCK_DGRAM, 0);
    address.sin_port = 0;
    ASSERT_EQ(bind(gone_socket, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(getsockname(gone_socket, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const auto gone_port = ntohs(address.sin_port);
    close(gone_socket);
    const std::string gone_line = served_line.libraryEnd() + "-unplugged";

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModbusClient* client = nullptr;
        if (row.udp) {
            const ModbusNetSettings settings{"127.0.0.1",
                                             static_cast<std::uint16_t>(row.line == Line::kServed   ? udp_peer.port
                                                                        : row.line == Line::kSilent ? silent_port
                                                                                                    : gone_port),
                                             300};
            client = ModbusMakeClient(row.unit, ModbusPortType::Udp, &settings, true);
        } else {
            const std::string line = row.line == Line::kServed   ? served_line.libraryEnd()
                                     : row.line == Line::kSilent ? silent_line.libraryEnd()
                                                                 : gone_line;
            const ModbusSerialSettings settings{line.c_str(),
                                                19200,
                                                8,
                                                ModbusParity::NoParity,
                                                ModbusStopBits::OneStop,
                                                ModbusFlowControl::NoFlowControl,
                                                300,
                                                50};
            client = ModbusMakeClient(row.unit, ModbusPortType::Asc, &settings, true);
        }
        ASSERT_NE(client, nullptr);
        std::uint16_t value = 7;
        const ModbusStatus status = row.write ? client->writeSingleRegister(row.offset, value)
                                              : client->readHoldingRegisters(row.offset, 1, &value);
        const std::string error = hmi::ModbusStatusText(static_cast<std::uint32_t>(status), client->lastErrorText());
        delete client->port();
        delete client;

        ASSERT_NE(error, "");
        const hmi::IoFailure failure = hmi::ClassifyFailure(hmi::FailureSource::kModbusStatus, status);
        EXPECT_EQ(failure, row.failure) << error;
        EXPECT_EQ(!hmi::LinkInDoubt(failure), row.kept) << error;
        const std::string told = hmi::WriteFailureReason(error, failure);
        EXPECT_NE(told.find(row.told), std::string::npos) << told << " from " << error;
    }
    close(silent_socket);
}

}  // namespace failure_table_test
