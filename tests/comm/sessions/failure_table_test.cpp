/*
 * Checks that a failed PLC read or write is classed by how far its request got, told to the
 * operator in fitting words, and followed by the right choice of keeping or remaking the
 * connection. The first test walks one table: a row names a peer, a fault and a tag, the peer is
 * started or reused, a relay is put in front of it, and a lane with a hand-driven clock runs real
 * device sessions through that relay. The sessions are wrapped so that a log pairs their
 * transactions with the relay's connection count, and comparing two neighbouring entries shows
 * whether the link was kept. Order matters: the peer must run before the lane is built, and most
 * link faults are set after a first good reading. The second test has no lane or relay and drives
 * Modbus clients directly over UDP and ASCII.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comm/device_session.h"
#include "comm/failure_classes.h"
#include "comm/io_engine.h"
#include "comm/modbus_register_values.h"
#include "comm/support/fake_plc_server.h"
#include "comm/support/manual_lane_clock.h"
#include "modbus/modbus_client.h"
#include "modbus/modbus_client_port.h"
#include "modbus/modbus_factory.h"
#include "modbus/modbus_settings.h"
#include "modbus/peer_process.h"
#include "native_session_fixture.h"
#include "opcua/opcua_test_peer.h"
#include "runtime/runtime_test_host.h"
#include "runtime/runtime_tick.h"
#include "runtime/write_failure_text.h"
#include "s7/s7_server_peer.h"
#include "support/fault_relay.h"

namespace failure_table_test {

// A Modbus TCP device that answers every request alike, as a PLC or a gateway does for
// failures pymodbus cannot be made to produce: "exception=N" with exception N, "wrong-unit"
// with a good answer from another unit, "wrong-id" with a good answer under another
// transaction id.
class ScriptedModbusPeer {
public:
    // Binds to port 0 so that the system picks a free loopback port, which getsockname then reads
    // back. If any step fails, port_ stays 0 and no thread starts; the table test takes port 0 on
    // a TCP row as a peer that did not start. The thread is started last, when the listener it
    // uses is ready.
    explicit ScriptedModbusPeer(std::string mode) : mode_(std::move(mode)) {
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
    // The serving thread looks at stop_ between polls of at most 10 ms, so the join is short. The
    // listener is closed after the join because the thread still polls and accepts on it until
    // then; closing it earlier could let the thread use a descriptor number that has been given to
    // something else.
    ~ScriptedModbusPeer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        close(listener_);
    }
    int port() const { return port_; }

private:
    // Builds the reply from the request's Modbus TCP header: bytes 0 and 1 are the transaction id,
    // 2 and 3 the protocol id, 4 and 5 the length, 6 the unit and 7 the function. The length
    // counts what follows it, so an exception reply says 3: unit, function and code. The caller
    // must have read at least 12 bytes, as a write reply echoes up to request[11].
    std::vector<unsigned char> Answer(const unsigned char* request) const {
        const unsigned char function = request[7];
        // An exception reply returns the function with its top bit set, so a refused write of
        // function 6 comes back as 0x86. The code is the decimal number after the ten characters
        // of "exception=": "exception=11" gives 11. The id and unit are echoed correctly here, so
        // the exception is the one thing wrong with the answer.
        if (mode_.starts_with("exception="))
            return {request[0],
                    request[1],
                    0,
                    0,
                    0,
                    3,
                    request[6],
                    static_cast<unsigned char>(function | 0x80),
                    static_cast<unsigned char>(std::stoi(mode_.substr(10)))};
        // Any mode that is neither an exception nor "wrong-id" acts as "wrong-unit". Just one of
        // the two header fields is spoiled, so a row tests one check at a time: a request with id
        // 0x0005 for unit 1 is answered under id 0x0006 from unit 1, or under id 0x0005 from unit
        // 2. The casts let 255 wrap to 0 without touching the neighbouring byte.
        const bool wrong_id = mode_ == "wrong-id";
        const unsigned char id_low = static_cast<unsigned char>(request[1] + (wrong_id ? 1 : 0));
        const unsigned char unit = static_cast<unsigned char>(request[6] + (wrong_id ? 0 : 1));
        // A read of one register answers 0x1234; a write echoes its address and value.
        if (function == 3 || function == 4) return {request[0], id_low, 0, 0, 0, 5, unit, function, 2, 0x12, 0x34};
        return {request[0], id_low, 0, 0, 0, 6, unit, function, request[8], request[9], request[10], request[11]};
    }
    // One thread serves the listener and all clients, so that a session which drops its connection
    // and makes a new one is served again. The poll list is rebuilt on each pass because clients
    // come and go; the 10 ms timeout bounds how long a stop request goes unseen.
    void Serve() {
        std::vector<int> clients;
        while (!stop_) {
            std::vector<pollfd> watched{{listener_, POLLIN, 0}};
            for (const int client : clients) watched.push_back({client, POLLIN, 0});
            if (poll(watched.data(), watched.size(), 10) <= 0) continue;
            if (watched[0].revents & POLLIN) clients.push_back(accept(listener_, nullptr, nullptr));
            // Index 0 is the listener, so clients start at 1. The loop walks the copy in watched,
            // which is why a closed client can be erased from clients in the middle of it.
            for (std::size_t i = 1; i < watched.size(); ++i) {
                if (watched[i].revents == 0) continue;
                unsigned char request[260];
                const ssize_t got = read(watched[i].fd, request, sizeof request);
                // Zero means that the client closed its end and a negative result that the read
                // failed, for example after a reset. Either way the descriptor is closed and then
                // erased by its number; left in the list, it would be polled again on the next
                // pass.
                if (got <= 0) {
                    close(watched[i].fd);
                    std::erase(clients, watched[i].fd);
                    continue;
                }
                // The shortest request handled is 12 bytes: a 6-byte header start, unit, function,
                // and two 16-bit fields. Shorter input is dropped, not joined with what comes
                // later, because Answer would otherwise read bytes that were not received.
                if (got < 12) continue;
                const std::vector<unsigned char> reply = Answer(request);
                if (write(watched[i].fd, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size())) continue;
            }
        }
        for (const int client : clients) close(client);
    }

    std::string mode_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The member order is needed: server is built from identity, and members are initialised in the
// order they are declared, whatever the constructor's list says. On destruction the server goes
// first, while the identity it was given still exists.
struct OpcPeer {
    explicit OpcPeer(const char* session_lifetime_ms) : server(identity, "600000", session_lifetime_ms) {}
    TestIdentity identity = MakeTestIdentity(kTestApplicationUri);
    OpcUaTestServer server;
};

// The server sits behind a pointer because its command line needs the path of the line's far end,
// which is known once the pair exists. Being declared second, it is destroyed first, so the
// pseudo-terminal outlasts the process that has it open.
struct RtuLine {
    PtyPair line;
    std::unique_ptr<PymodbusPeer> server;
};

// The peers the rows name, each started once for the table: "modbus", "modbus-scripted=<mode>",
// "modbus-rtu", "opcua", "opcua-dropping" (closes each session after a second), "s7",
// "s7-refusing=<mode>", "mc=<mode>", "fins=<mode>". A serial peer's port is 0; its line is given
// in `serial`.
class Peers {
public:
    int Port(const std::string& name) { return Start(name).port; }
    // Empty until the "modbus-rtu" peer has been started by Port, so a caller must ask for the
    // port before it reads this path.
    std::string serial;

private:
    struct Started {
        // Peers of unrelated types share this one field. A shared_ptr<void> made from a typed one
        // keeps the deleter of the real type, so dropping the map entry still runs the right
        // destructor and stops the peer.
        std::shared_ptr<void> peer;
        int port = 0;
    };
    // Starts a peer on its first request and returns the stored entry later. The whole name is the
    // key, so "mc=silent" and "mc=close" are separate servers. References into a std::map survive
    // later insertions, so the returned one stays valid as more peers start. A peer that came up
    // with port 0 is also stored and is not tried again.
    Started& Start(const std::string& name) {
        Started& started = started_[name];
        if (started.peer) return started;
        // Splits at the first '=' alone, so a mode may hold another one: "mc=endcode=85" gives
        // "endcode=85". A name with no '=' gives the whole name, since npos + 1 wraps to 0; the
        // branches for such names do not use the mode.
        const std::string mode = name.substr(name.find('=') + 1);
        if (name == "modbus") {
            auto peer = std::make_shared<PymodbusPeer>(
                std::vector<std::string>{"--transport", "tcp", "--framer", "socket", "--port", "0"});
            started = {peer, peer->ready ? peer->port : 0};
        } else if (name.starts_with("modbus-scripted=")) {
            auto peer = std::make_shared<ScriptedModbusPeer>(mode);
            started = {peer, peer->port()};
        } else if (name == "modbus-rtu") {
            auto peer = std::make_shared<RtuLine>();
            peer->server = std::make_unique<PymodbusPeer>(std::vector<std::string>{
                "--transport", "serial", "--framer", "rtu", "--device", peer->line.peerEnd(), "--baudrate", "19200"});
            // canonical follows symbolic links to the real device path, and throws if the path
            // does not exist. Port 0 on the next line is therefore the normal value for this peer,
            // and the table test exempts the RTU transport from its port check.
            serial = std::filesystem::canonical(peer->line.libraryEnd()).string();
            started = {peer, 0};
        } else if (name == "opcua" || name == "opcua-dropping") {
            auto peer = std::make_shared<OpcPeer>(name == "opcua" ? "0" : "1000");
            started = {peer, peer->server.ready() ? peer->server.port() : 0};
        } else if (name == "s7") {
            auto peer = std::make_shared<S7ServerPeer>();
            started = {peer, peer->port};
        } else {
            // The last choice is a fallback: a name that matches no earlier prefix starts the FINS
            // server. A new kind of peer needs its own case ahead of it, or its rows would talk to
            // the wrong protocol.
            const char* script = name.starts_with("mc=")            ? "mc/mc3e_server.py"
                                 : name.starts_with("s7-refusing=") ? "s7/s7_refusing_server.py"
                                                                    : "fins/fins_server.py";
            auto peer = std::make_shared<FakePlcServer>(script, mode);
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

// What the reads of a row's tag show of its device through the tick; a write changes nothing.
enum class Shown { kByWrite, kOnline, kOffline };

// Rows are filled by position, so the order of these fields is part of the table. The device state
// comes last with a default, which lets write rows leave it out; a read row has to name it, or its
// device state goes unchecked.
struct FailureRow {
    const char* name;
    int transport;
    std::string peer;
    Fault fault;
    HmiTag tag;
    bool write;
    // What the table decides: how far the request got, whether the lane keeps the connection
    // for the next request, a part of the operator's words, and the device's state.
    hmi::IoFailure failure;
    bool kept;
    // Matched as a substring of the operator's text, not of the raw error. A row whose value is
    // exactly "PLC 应答超时" also claims that the failure is a late answer, and every other row claims
    // that this phrase is absent.
    const char* told;
    Shown shown = Shown::kByWrite;
};

// The defaults suit most rows: a writable 16-bit integer. The ids and the source are left for
// RowLane to set, so a tag from here is not yet tied to the row's device.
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

// Across the table, the class and the kept flag move together. A refusal, a missing route, a
// silent target behind the station that answered, and a request not sent all keep the connection;
// an unanswered request, a lost link and a refused session give it up. A new row that breaks this
// pairing says that the lane's rule has changed, not just the wording.
std::vector<FailureRow> Rows() {
    using enum hmi::IoFailure;
    constexpr int kTcp = kHmiTransportModbusTcp;
    constexpr int kRtu = kHmiTransportModbusRtu;
    constexpr int kOpc = kHmiTransportOpcUa;
    constexpr int kS7 = kHmiTransportS7Tcp;
    constexpr int kMc = kHmiTransportMc3eTcp;
    constexpr int kFins = kHmiTransportFinsTcp;
    // The operator's phrase for an answer that came too late. It has to stay the same as the
    // literal the first test compares with, since that test checks for its presence and its
    // absence.
    const char* const kLate = "PLC 应答超时";
    const char* const kNoConnection = "连接被拒绝";
    // The peer would serve this address, as other rows use it. Taking away the writable flag is
    // the sole difference, so the expected kNotSent comes from our side and not from the device.
    const HmiTag read_only = Tag("4X10", kHmiValueInt16, false);
    // End codes are written differently by protocol. The MC peer takes them in decimal while the
    // operator's text shows hexadecimal: 18944 is 0x4A00, the first routing code, and 18943 is
    // 0x49FF, just below it. The FINS peer takes the hexadecimal digits as they are, so
    // "endcode=0205" is told as 0x0205. Pairs on both sides of an edge are there to catch a range
    // that is off by one.
    return {
        // Modbus TCP and RTU.
        {"illegal address", kTcp, "modbus", Fault::kNone, Tag("4X5000"), true, kRefused, true, "非法数据地址"},
        {"illegal address read", kTcp, "modbus", Fault::kNone, Tag("4X5000"), false, kRefused, true, "异常码 2",
         Shown::kOnline},
        {"illegal function", kTcp, "modbus-scripted=exception=1", Fault::kNone, Tag("4X10"), false, kRefused, true,
         "异常码 1", Shown::kOnline},
        {"illegal data value", kTcp, "modbus-scripted=exception=3", Fault::kNone, Tag("4X10"), true, kRefused, true,
         "异常码 3"},
        {"device failure", kTcp, "modbus-scripted=exception=4", Fault::kNone, Tag("4X10"), true, kTargetSilent, true,
         "异常码 4"},
        {"acknowledged, still at work", kTcp, "modbus-scripted=exception=5", Fault::kNone, Tag("4X10"), false,
         kTargetSilent, true, "异常码 5", Shown::kOffline},
        {"device busy", kTcp, "modbus-scripted=exception=6", Fault::kNone, Tag("4X10"), true, kRefused, true,
         "异常码 6"},
        {"negative acknowledge", kTcp, "modbus-scripted=exception=7", Fault::kNone, Tag("4X10"), true, kRefused, true,
         "异常码 7"},
        {"memory parity error", kTcp, "modbus-scripted=exception=8", Fault::kNone, Tag("4X10"), false, kRefused, true,
         "异常码 8", Shown::kOnline},
        {"exception 9", kTcp, "modbus-scripted=exception=9", Fault::kNone, Tag("4X10"), true, kRefused, true,
         "异常码 9"},
        {"gateway found no path", kTcp, "modbus-scripted=exception=10", Fault::kNone, Tag("4X10"), true, kNoRoute, true,
         "网关路径不可用"},
        {"gateway target silent", kTcp, "modbus-scripted=exception=11", Fault::kNone, Tag("4X10"), false, kTargetSilent,
         true, "网关目标设备无响应", Shown::kOffline},
        {"exception 12", kTcp, "modbus-scripted=exception=12", Fault::kNone, Tag("4X10"), true, kRefused, true,
         "异常码 12"},
        {"answer from another unit", kTcp, "modbus-scripted=wrong-unit", Fault::kNone, Tag("4X10"), false, kUnanswered,
         false, "站号", Shown::kOffline},
        {"answer from another unit, write", kTcp, "modbus-scripted=wrong-unit", Fault::kNone, Tag("4X10"), true,
         kUnanswered, false, "站号"},
        {"answer under another transaction id", kTcp, "modbus-scripted=wrong-id", Fault::kNone, Tag("4X10"), false,
         kUnanswered, false, "事务", Shown::kOffline},
        {"answer under another transaction id, write", kTcp, "modbus-scripted=wrong-id", Fault::kNone, Tag("4X10"),
         true, kUnanswered, false, "事务"},
        {"stalled link", kTcp, "modbus", Fault::kStall, Tag("4X10"), true, kUnanswered, false, kLate},
        {"nobody listens", kTcp, "modbus", Fault::kNobody, Tag("4X10"), true, kLinkDown, false, kNoConnection},
        {"read-only tag", kTcp, "modbus", Fault::kNone, read_only, true, kNotSent, true, "只读"},
        {"RTU illegal address", kRtu, "modbus-rtu", Fault::kNone, Tag("4X5000"), true, kRefused, true, "非法数据地址"},

        // OPC UA.
        {"read-only node", kOpc, "opcua", Fault::kNone, Tag("ns=1;s=Demo.ReadOnly", kHmiValueInt32), true, kRefused,
         true, "Bad"},
        {"unknown node", kOpc, "opcua", Fault::kNone, Tag("ns=1;s=Demo.Nothing", kHmiValueInt32), false, kRefused, true,
         "BadNodeIdUnknown", Shown::kOnline},
        {"session closed by the server, read", kOpc, "opcua-dropping", Fault::kSessionAged,
         Tag("ns=1;s=Demo.Int32", kHmiValueInt32), false, kLinkDown, false, "会话", Shown::kOnline},
        {"session closed by the server, write", kOpc, "opcua-dropping", Fault::kSessionAged,
         Tag("ns=1;s=Demo.Int32", kHmiValueInt32), true, kLinkDown, false, "会话"},
        {"stalled link", kOpc, "opcua", Fault::kStall, Tag("ns=1;s=Demo.Int32", kHmiValueInt32), true, kUnanswered,
         false, kLate},
        {"nobody listens", kOpc, "opcua", Fault::kNobody, Tag("ns=1;s=Demo.Int32", kHmiValueInt32), true, kLinkDown,
         false, kNoConnection},
        {"invalid node id", kOpc, "opcua", Fault::kNone, Tag("ns=x", kHmiValueInt32), true, kNotSent, true, "NodeId"},
        // A whole service answered with a fault over the kept channel, every kind the table tells
        // apart with its neighbours: the session or channel gone or the server going down; the
        // server timed out or failed within; or a refusal.
        {"BadServiceUnsupported", kOpc, "opcua", Fault::kNone, ServiceFaultTag("800B0000"), true, kRefused, true,
         "BadServiceUnsupported"},
        {"BadShutdown", kOpc, "opcua", Fault::kNone, ServiceFaultTag("800C0000"), false, kLinkDown, false,
         "服务器已停止或正在关闭", Shown::kOffline},
        {"BadServerNotConnected", kOpc, "opcua", Fault::kNone, ServiceFaultTag("800D0000"), true, kLinkDown, false,
         "BadServerNotConnected"},
        {"BadServerHalted", kOpc, "opcua", Fault::kNone, ServiceFaultTag("800E0000"), false, kLinkDown, false,
         "服务器已停止或正在关闭", Shown::kOffline},
        {"BadNothingToDo", kOpc, "opcua", Fault::kNone, ServiceFaultTag("800F0000"), true, kRefused, true,
         "BadNothingToDo"},
        {"BadIdentityTokenRejected", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80210000"), false, kRefused, true,
         "BadIdentityTokenRejected", Shown::kOnline},
        {"BadSecureChannelIdInvalid", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80220000"), true, kLinkDown, false,
         "安全通道已失效"},
        {"BadInvalidTimestamp", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80230000"), false, kRefused, true,
         "BadInvalidTimestamp", Shown::kOnline},
        {"BadSessionIdInvalid", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80250000"), false, kLinkDown, false,
         "已不认此会话", Shown::kOffline},
        {"BadSessionClosed", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80260000"), true, kLinkDown, false,
         "已不认此会话"},
        {"BadSessionNotActivated", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80270000"), false, kLinkDown, false,
         "已不认此会话", Shown::kOffline},
        {"BadSubscriptionIdInvalid", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80280000"), true, kRefused, true,
         "BadSubscriptionIdInvalid"},
        {"BadTooManySessions", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80560000"), false, kLinkDown, false,
         "BadTooManySessions", Shown::kOffline},
        {"BadTcpServerTooBusy", kOpc, "opcua", Fault::kNone, ServiceFaultTag("807D0000"), true, kLinkDown, false,
         "BadTcpServerTooBusy"},
        {"BadTcpMessageTypeInvalid", kOpc, "opcua", Fault::kNone, ServiceFaultTag("807E0000"), false, kRefused, true,
         "BadTcpMessageTypeInvalid", Shown::kOnline},
        {"BadTcpSecureChannelUnknown", kOpc, "opcua", Fault::kNone, ServiceFaultTag("807F0000"), true, kLinkDown, false,
         "安全通道已失效"},
        {"BadSecureChannelClosed", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80860000"), false, kLinkDown, false,
         "安全通道已失效", Shown::kOffline},
        {"BadSecureChannelTokenUnknown", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80870000"), true, kLinkDown,
         false, "安全通道已失效"},
        {"BadSequenceNumberInvalid", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80880000"), false, kRefused, true,
         "BadSequenceNumberInvalid", Shown::kOnline},
        {"BadNotConnected", kOpc, "opcua", Fault::kNone, ServiceFaultTag("808A0000"), true, kLinkDown, false,
         "BadNotConnected"},
        {"BadDeviceFailure", kOpc, "opcua", Fault::kNone, ServiceFaultTag("808B0000"), false, kRefused, true,
         "BadDeviceFailure", Shown::kOnline},
        {"BadUnexpectedError", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80010000"), true, kUnanswered, false,
         "BadUnexpectedError"},
        {"BadInternalError", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80020000"), false, kUnanswered, false,
         "BadInternalError", Shown::kOffline},
        {"BadOutOfMemory", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80030000"), true, kRefused, true,
         "BadOutOfMemory"},
        {"BadCommunicationError", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80050000"), false, kUnanswered, false,
         "BadCommunicationError", Shown::kOffline},
        {"BadUnknownResponse", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80090000"), true, kUnanswered, false,
         "BadUnknownResponse"},
        {"BadTimeout", kOpc, "opcua", Fault::kNone, ServiceFaultTag("800A0000"), false, kUnanswered, false,
         "PLC 应答超时", Shown::kOffline},
        {"BadRequestCancelledByClient", kOpc, "opcua", Fault::kNone, ServiceFaultTag("802C0000"), true, kUnanswered,
         false, "BadRequestCancelledByClient"},
        {"BadNoCommunication", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80310000"), false, kUnanswered, false,
         "BadNoCommunication", Shown::kOffline},
        {"BadRequestInterrupted", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80840000"), true, kUnanswered, false,
         "BadRequestInterrupted"},
        {"BadRequestTimeout", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80850000"), false, kUnanswered, false,
         "PLC 应答超时", Shown::kOffline},
        {"BadDisconnect", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80AD0000"), true, kUnanswered, false,
         "BadDisconnect"},
        {"BadConnectionClosed", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80AE0000"), false, kUnanswered, false,
         "BadConnectionClosed", Shown::kOffline},
        {"BadInvalidState", kOpc, "opcua", Fault::kNone, ServiceFaultTag("80AF0000"), true, kRefused, true,
         "BadInvalidState"},

        // S7.
        {"missing block", kS7, "s7", Fault::kNone, Tag("DB9.DBW0"), true, kRefused, true, "Item not available"},
        {"stalled link", kS7, "s7", Fault::kStall, Tag("DB1.DBW0"), true, kUnanswered, false, kLate},
        {"connection never set up", kS7, "s7", Fault::kStallConnect, Tag("DB1.DBW0"), true, kLinkDown, false,
         "连接超时"},
        {"nobody listens", kS7, "s7", Fault::kNobody, Tag("DB1.DBW0"), true, kLinkDown, false, kNoConnection},
        {"address out of range", kS7, "s7", Fault::kNone, Tag("DB1.DBW300"), false, kRefused, true,
         "Address out of range", Shown::kOnline},
        {"address out of range, write", kS7, "s7", Fault::kNone, Tag("DB1.DBW300"), true, kRefused, true,
         "Address out of range"},
        {"ISO connection refused", kS7, "s7-refusing=iso-refused", Fault::kNone, Tag("DB1.DBW0"), false,
         kSessionRefused, false, "拒绝 ISO 连接", Shown::kOffline},
        {"communication set-up refused", kS7, "s7-refusing=setup-refused", Fault::kNone, Tag("DB1.DBW0"), false,
         kSessionRefused, false, "拒绝建立连接", Shown::kOffline},
        {"answer to another job", kS7, "s7-refusing=invalid-answer", Fault::kNone, Tag("DB1.DBW0"), false, kUnanswered,
         false, "invalid CPU answer", Shown::kOffline},
        {"answer to another job, write", kS7, "s7-refusing=invalid-answer", Fault::kNone, Tag("DB1.DBW0"), true,
         kUnanswered, false, "invalid CPU answer"},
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
         "0x4A0F", Shown::kOffline},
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
         kTargetSilent, true, "0xCF71", Shown::kOffline},
        {"module: after the path errors (CF72)", kMc, "mc=endcode=53106", Fault::kNone, Tag("D100"), true, kRefused,
         true, "0xCF72"},
        {"module: last of its family (CFFF)", kMc, "mc=endcode=53247", Fault::kNone, Tag("D100"), true, kRefused, true,
         "0xCFFF"},
        {"CC-Link IE Field (D000)", kMc, "mc=endcode=53248", Fault::kNone, Tag("D100"), true, kTargetSilent, true,
         "0xD000"},
        {"CC-Link IE Controller (E000)", kMc, "mc=endcode=57344", Fault::kNone, Tag("D100"), true, kTargetSilent, true,
         "0xE000"},
        {"MELSECNET/H (FFFF)", kMc, "mc=endcode=65535", Fault::kNone, Tag("D100"), false, kTargetSilent, true, "0xFFFF",
         Shown::kOffline},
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
         true, "0x0205", Shown::kOffline},
        {"destination node busy", kFins, "fins=endcode=0204", Fault::kNone, Tag("D100"), true, kTargetSilent, true,
         "0x0204"},
        {"communications controller error", kFins, "fins=endcode=0301", Fault::kNone, Tag("D100"), true, kTargetSilent,
         true, "0x0301"},
        {"service aborted", kFins, "fins=endcode=4001", Fault::kNone, Tag("D100"), false, kTargetSilent, true, "0x4001",
         Shown::kOffline},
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
        {"node address refused", kFins, "fins=handshake=20", Fault::kNone, Tag("D100"), false, kSessionRefused, false,
         "握手被拒绝", Shown::kOffline},
        {"nobody listens", kFins, "fins=normal", Fault::kNobody, Tag("D100"), true, kLinkDown, false, "FINS连接失败"},
        {"auxiliary area write", kFins, "fins=normal", Fault::kNone, Tag("A100"), true, kNotSent, true, "只读"},
    };
}

// Builds the device for one row. The id must match the tag's device_id in RowLane, and the baud
// rate must match the one the RTU peer is started with. The port is that of the relay, or a dead
// one, and not that of the peer itself.
HmiDevice RowDevice(const FailureRow& row, int port, const std::string& serial) {
    HmiDevice device = LoopbackDevice(row.transport, port, 1500);
    device.id = 1;
    device.name = "PLC";
    // A starting text that the test later expects to be gone, which proves that a pass really was
    // applied to the device. Without it, a device that was offline from the start could pass as
    // one shown offline.
    device.status_text = "等待通信";
    device.station = 1;
    device.opc_allow_unsecured = true;
    // Equal to the step by which RowLane moves its clock, so one step is enough to make the next
    // poll due.
    device.poll_ms = 100;
    if (row.transport == kHmiTransportModbusRtu) {
        device.serial_port = serial;
        device.baud = 19200;
        device.parity = 0;  // a pseudo-terminal takes no parity
    }
    return device;
}

// The connections the relay had accepted after each transaction a lane's sessions served, in
// order, with what the transaction was.
struct TransactionLog {
    struct Entry {
        bool write;
        bool failed;
        int connections;
    };
    // Guards the entries, which are added where the lane runs its sessions and read by the test.
    std::mutex mutex;
    std::vector<Entry> entries;

    // Returns a copy made under the lock, so the test can keep iterators into it while the lane
    // goes on adding entries.
    std::vector<Entry> Entries() {
        const std::lock_guard lock(mutex);
        return entries;
    }
};

// A real session whose transactions are logged with the relay's count of connections.
class LoggedSession final : public hmi::IDeviceSession {
public:
    LoggedSession(std::unique_ptr<hmi::IDeviceSession> session, TransactionLog& log, const FaultRelay& relay)
        : session_(std::move(session)), log_(log), relay_(relay) {}
    // Passed on without an entry: the log is there to compare reads and writes with one another,
    // and an extra entry between two of them would spoil the look at the next one.
    hmi::IoReply CheckCompatible(const HmiDevice& device) override { return session_->CheckCompatible(device); }
    // The inner read is an argument, so it has finished before Logged begins. That keeps the log's
    // lock free during the exchange, and it makes the connection count include a connection that
    // this very read had to open.
    hmi::IoReply Read(const HmiTag& tag) override { return Logged(false, session_->Read(tag)); }
    hmi::IoReply WriteValue(const HmiTag& tag, double value) override {
        return Logged(true, session_->WriteValue(tag, value));
    }
    hmi::IoReply WriteText(const HmiTag& tag, const std::string& text) override {
        return Logged(true, session_->WriteText(tag, text));
    }

private:
    // Adds one entry for a finished transaction and hands the reply on unchanged. Success is
    // judged by an empty error text, the same test the table applies to readings.
    hmi::IoReply Logged(bool write, hmi::IoReply reply) {
        const std::lock_guard lock(log_.mutex);
        log_.entries.push_back({write, !reply.error.empty(), relay_.accepted()});
        return reply;
    }
    std::unique_ptr<hmi::IDeviceSession> session_;
    // The log and the relay are borrowed, so both must outlive the session. RowLane declares its
    // log before the engine, and the test declares the relay before the lane, so both are
    // destroyed later.
    TransactionLog& log_;
    const FaultRelay& relay_;
};

// One row's device behind a real lane on a clock of the test's: nothing happens between the
// test's steps, so a fault never meets a request in flight. Readings go through the tick's rule.
class RowLane {
public:
    // Sets up the model, then the factory, then configures the engine; the engine's own callback
    // calls factory_, so the factory must be filled before Configure can lead to a session. The
    // first poll is run and gathered here, so a row whose peer misbehaves from the start may
    // already hold a failed reading when the constructor returns.
    RowLane(const FailureRow& row, int port, const std::string& serial, FaultRelay& relay) {
        fixture_.model.devices = {RowDevice(row, port, serial)};
        // The row's tag is copied and given id 1, the id that Write queues for, and it is tied to
        // device 1. With a single tag on the device, a reading in the results can belong to no
        // other tag.
        HmiTag tag = row.tag;
        tag.id = 1;
        tag.device_id = 1;
        tag.source = kHmiSourceDevice;
        fixture_.model.tags = {tag};
        factory_ = [this, &relay](const HmiDevice& device) -> std::unique_ptr<hmi::IDeviceSession> {
            return std::make_unique<LoggedSession>(hmi::CreateDeviceSession(device), log, relay);
        };
        engine_.Configure(fixture_.model.devices, fixture_.model.tags);
        EXPECT_TRUE(clock_->Settle());
        Gather();
    }

    // Moves the poll on until `count` more readings came, at most a simulated minute.
    void Readings(std::size_t count) {
        // Counts from what has been gathered so far, so earlier readings do not satisfy the call.
        // Running out of steps is not a failure here; the loop simply ends, and the caller must
        // check what it needs.
        const std::size_t target = readings.size() + count;
        for (int step = 0; step < 600 && readings.size() < target; ++step) {
            // An assertion in a helper leaves just the helper, not the test, so after a failure
            // here the test body still goes on to its own checks.
            ASSERT_TRUE(clock_->Advance(100));
            Gather();
        }
    }
    // Queues a write of 7 and lets the lane serve it; the outcome, or why it was not taken.
    hmi::WriteCompletion Write() {
        std::string error;
        // An id of 0 means that the engine did not take the write and has put the reason in error.
        // The result is then given the kNotSent class by hand, so the test can treat a write
        // refused at the door and one that failed on the lane alike.
        const std::uint64_t id = engine_.QueueWrite(1, 7, error);
        if (id == 0) {
            hmi::WriteCompletion refused;
            refused.error = error;
            refused.failure = hmi::IoFailure::kNotSent;
            return refused;
        }
        // A step of 0 ms lets the lane work off its queue without moving the poll timer on, so the
        // write is not preceded by a poll that fell due in the same step.
        EXPECT_TRUE(clock_->Advance(0));
        Gather();
        // Completions pile up over the life of the lane, so the right one is found by its command
        // id and not by its position.
        for (const hmi::WriteCompletion& completion : completions)
            if (completion.command_id == id) return completion;
        ADD_FAILURE() << "the write was not served";
        return {};
    }
    const HmiDevice& device() const { return fixture_.model.devices[0]; }

    TransactionLog log;
    std::vector<hmi::TagReading> readings;
    std::vector<hmi::WriteCompletion> completions;

private:
    // Takes what the engine has finished since the last call and applies the passes to the model
    // through the runtime's own rule. The device's state and text therefore change here and
    // nowhere else in this class, and device() shows them as of the last gathering.
    void Gather() {
        hmi::IoResults results = engine_.Drain();
        for (const hmi::DevicePass& pass : results.passes)
            hmi::ApplyPassToDevice(fixture_.model, fixture_.state, fixture_.host, fixture_.model.devices[0], pass);
        for (hmi::TagReading& reading : results.readings) readings.push_back(std::move(reading));
        for (hmi::WriteCompletion& completion : results.completions) completions.push_back(std::move(completion));
    }

    RuntimeFixture fixture_;
    std::shared_ptr<ManualLaneClock> clock_ = std::make_shared<ManualLaneClock>();
    hmi::DeviceSessionFactory factory_;
    // Declared last so that it is destroyed first, while the factory, the log and the fixture that
    // its callback and sessions use are still there. The callback looks factory_ up when it is
    // called, which is why the engine can be built before the constructor's body fills it.
    hmi::IoEngine engine_{[this](const HmiDevice& device) { return factory_(device); }, nullptr, clock_};
};

// Every failure kind of every transport, each produced by its real peer (or a device answering
// alike where the peer cannot), through a real lane: told as far as its request got, the
// connection kept for the next request or made again as the relay counts it, and the device
// shown as the tick applies the readings.
TEST(FailureTable, EveryFailureOfEveryTransportIsToldAsFarAsItsRequestGot) {
    using enum hmi::IoFailure;
    // Lives outside the loop so that rows naming the same peer share one process; starting a
    // server for each row would make the table far slower.
    Peers peers;
    for (const FailureRow& row : Rows()) {
        // Names such as "nobody listens" and "stalled link" occur under several transports, so the
        // peer's name is added to tell the rows apart in a failure report.
        SCOPED_TRACE(std::string(row.name) + " (" + row.peer + ")");
        // Has to come before peers.serial is read below, since starting the RTU peer is what fills
        // that path in.
        const int port = peers.Port(row.peer);
        ASSERT_TRUE(port != 0 || row.transport == kHmiTransportModbusRtu) << "peer did not start";
        // Made anew for each row, so its connection count starts fresh and a stall set by one row
        // cannot reach the next. An RTU row gets one as well, though its traffic goes over the
        // serial line and not through it.
        FaultRelay relay(port);
        int target = relay.port();
        // A second relay is opened for the sake of its port number and is gone at the end of this
        // block, which leaves a port that was free a moment ago with nobody listening. The first
        // relay then sees no traffic, so such rows leave the loop before connections are compared.
        if (row.fault == Fault::kNobody) {
            FaultRelay gone(port);
            target = gone.port();
        }
        // Must be set before the lane is built, because the lane's constructor already runs the
        // first poll and with it the first connection attempt.
        if (row.fault == Fault::kStallConnect) relay.Stall(true);
        RowLane lane(row, target, peers.serial, relay);
        // These faults strike a link that is already up, so the row first proves that it was:
        // exactly one reading, without an error, and an online device. Otherwise a peer that was
        // broken from the start could produce the expected failure for the wrong reason.
        if (row.fault == Fault::kStall || row.fault == Fault::kReset || row.fault == Fault::kSessionAged) {
            ASSERT_EQ(lane.readings.size(), 1u);
            ASSERT_EQ(lane.readings[0].error, "");
            ASSERT_TRUE(lane.device().online);
        }
        // The lane is idle between clock steps, so the stall falls between two requests: the next
        // one is sent into a link that still looks connected and gets no answer.
        if (row.fault == Fault::kStall) relay.Stall(true);
        if (row.fault == Fault::kReset) relay.Reset();
        // The peer drops each session a second after making it; its timer may run late on a busy
        // machine, and the lane does nothing meanwhile.
        if (row.fault == Fault::kSessionAged) std::this_thread::sleep_for(std::chrono::milliseconds(2500));

        // The outcome: the write's, or the first failed reading's.
        const std::size_t logged_before = lane.log.Entries().size();
        std::string error;
        hmi::IoFailure failure = kUnanswered;
        if (row.write) {
            const hmi::WriteCompletion completion = lane.Write();
            error = completion.error;
            failure = completion.failure;
        } else {
            // A function and not a stored iterator, because taking more readings can reallocate
            // the vector and would leave an old iterator dangling.
            const auto failed = [&] {
                return std::find_if(lane.readings.begin(), lane.readings.end(),
                                    [](const hmi::TagReading& reading) { return !reading.error.empty(); });
            };
            // One more reading is taken only if none has failed so far. That is the case when the
            // session was good at first and the server closed it during the wait.
            if (failed() == lane.readings.end()) lane.Readings(1);
            ASSERT_NE(failed(), lane.readings.end());
            error = failed()->error;
            failure = failed()->failure;
        }
        ASSERT_NE(error, "");
        EXPECT_EQ(failure, row.failure) << error;
        // The operator's words come from the error text and the class together, so a wrong class
        // can spoil the wording even when the raw text is right. Read rows pass through the same
        // function as write rows.
        const std::string told = hmi::WriteFailureReason(error, failure);
        EXPECT_NE(told.find(row.told), std::string::npos) << told << " from " << error;
        // Works in both directions. The silent MC peer's row expects "超时", which is part of the
        // late phrase but not equal to it, so its text must speak of a timeout without using the
        // full "PLC 应答超时".
        EXPECT_EQ(told.find("PLC 应答超时") != std::string::npos, std::string(row.told) == "PLC 应答超时")
            << "only an answer that came too late is told late: " << told;

        // A read after a write follows at once. Two more readings after a failed one: enough for
        // a device whose tag is refused to be judged (one pass late), and for an online device to
        // go offline with its third silent reading.
        if (!row.write) lane.Readings(2);
        // Write rows keep the default and skip this part. For a read, a refusal proves that the
        // device is there, so it stays online, while repeated silence takes it offline. A session
        // the server closed is the exception among lost links: the lane connects again, so the
        // later readings succeed and the device stays online.
        if (row.shown != Shown::kByWrite) {
            EXPECT_EQ(lane.device().online, row.shown == Shown::kOnline) << lane.device().status_text;
            EXPECT_NE(lane.device().status_text, "等待通信");
        }
        // Whether the transaction after the outcome's went over the same connection. A serial
        // line and a port nobody listens on make no connection to count.
        if (row.transport == kHmiTransportModbusRtu || row.fault == Fault::kNobody) continue;
        // One snapshot for all the comparisons below, so that the iterators belong to a single
        // vector.
        const std::vector<TransactionLog::Entry> log = lane.log.Entries();
        // The search goes on from the mark to the first failed entry in the row's own direction. A
        // write row thus passes over reads, including failed ones from a peer that answers
        // everything badly.
        auto outcome = log.begin() + static_cast<std::ptrdiff_t>(logged_before);
        while (outcome != log.end() && (outcome->write != row.write || !outcome->failed)) ++outcome;
        // A kNotSent write can be turned away when it is queued or later by the session. In the
        // first case the log has no such entry and there is nothing to compare; in the second the
        // entry exists and the connection check still applies.
        if (failure == kNotSent && outcome == log.end()) continue;  // refused before any session
        ASSERT_NE(outcome, log.end()) << "the outcome's transaction reached no session";
        // Checked before the comparison because it reads the entry after the outcome, which would
        // be past the end if nothing had followed.
        ASSERT_NE(outcome + 1, log.end()) << "no transaction followed the outcome";
        // Equal counts mean that the next transaction used the same connection. With counts of 1
        // and 1 the link was kept; with 1 and 2 the lane dropped it and the relay accepted a new
        // one, which is what a row with kept set to false expects.
        EXPECT_EQ((outcome + 1)->connections == outcome->connections, row.kept)
            << "connections after the outcome " << outcome->connections << ", after the next "
            << (outcome + 1)->connections;
    }
}

// Modbus over UDP and ASCII on a serial line: the library's clients, blocking as the device
// session drives its own, against pymodbus, each failure classed and worded as the session does.
// UDP holds no connection, so a datagram nobody takes reads as silence, never as a refusal.
TEST(FailureTable, ModbusUdpAndAsciiFailuresAreToldAsFarAsTheirRequestsGot) {
    using enum hmi::IoFailure;
    // Who is at the far end: a pymodbus server, something that takes the request but does not
    // answer, or nothing at all. For UDP the last is a port that has been closed, for ASCII a
    // device path that does not exist.
    enum class Line { kServed, kSilent, kGone };
    struct Row {
        const char* name;
        bool udp;
        Line line;
        // Both servers are started for unit 1, so a request for unit 9 is a way to get silence
        // from a peer that is otherwise running.
        std::uint8_t unit;
        std::uint16_t offset;
        bool write;
        hmi::IoFailure failure;
        // There is no relay here to count connections, so this is compared with the rule that
        // decides whether a failure puts the link in doubt.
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
    // Declared before the server that opens its far end, so it is destroyed after it. The silent
    // pair below has no process on its far end, so a request written to it gets no answer.
    PtyPair served_line;
    PymodbusPeer ascii_peer({"--transport", "serial", "--framer", "ascii", "--device", served_line.peerEnd(),
                             "--baudrate", "19200", "--unit", "1"});
    ASSERT_TRUE(ascii_peer.ready) << "pymodbus ASCII server did not start";
    PtyPair silent_line;
    ASSERT_TRUE(silent_line.ready());
    // Bound but not read, so datagrams sent to it are queued and draw neither an answer nor an
    // error. It has to stay open until the loop is done; once closed, its port would behave like
    // the gone one.
    const int silent_socket = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(silent_socket, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(getsockname(silent_socket, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const auto silent_port = ntohs(address.sin_port);
    const int gone_socket = socket(AF_INET, SOCK_DGRAM, 0);
    // getsockname has left the silent socket's port in address. It must go back to 0, or this bind
    // would ask for a port that is already in use and fail.
    address.sin_port = 0;
    ASSERT_EQ(bind(gone_socket, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(getsockname(gone_socket, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const auto gone_port = ntohs(address.sin_port);
    // Closed after its number has been read, which leaves a port that nobody holds. The silent
    // socket was still open when this port was picked, so the two numbers differ.
    close(gone_socket);
    // A path derived from a real one but with a suffix, so opening it fails. That is why this row
    // expects kLinkDown, where the UDP row without a listener expects kUnanswered: a serial port
    // must be opened first, while a datagram can be sent to nobody.
    const std::string gone_line = served_line.libraryEnd() + "-unplugged";

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new client is made for each row, so a late answer or an error left by one row cannot
        // be taken for the result of the next.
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
        // Serves both directions: it is the value sent by a write and the place where a read puts
        // its register.
        std::uint16_t value = 7;
        // The clients are blocking, so one call returns the final status and no loop is needed to
        // drive it.
        const ModbusStatus status = row.write ? client->writeSingleRegister(row.offset, value)
                                              : client->readHoldingRegisters(row.offset, 1, &value);
        // The text has to be taken while the client still exists, since lastErrorText is asked of
        // it.
        const std::string error = hmi::ModbusStatusText(static_cast<std::uint32_t>(status), client->lastErrorText());
        // The port is reached through the client, so it is deleted first. Both go before the
        // checks, because an assertion that fails leaves the test at once and would otherwise leak
        // them.
        delete client->port();
        delete client;

        ASSERT_NE(error, "");
        const hmi::IoFailure failure = hmi::ClassifyFailure(hmi::FailureSource::kModbusStatus, status);
        EXPECT_EQ(failure, row.failure) << error;
        // A failure that puts the link in doubt means the connection is to be given up.
        // kUnanswered is in doubt, so its rows say false; kRefused came as a proper answer, so its
        // rows say true.
        EXPECT_EQ(!hmi::LinkInDoubt(failure), row.kept) << error;
        const std::string told = hmi::WriteFailureReason(error, failure);
        EXPECT_NE(told.find(row.told), std::string::npos) << told << " from " << error;
    }
    close(silent_socket);
}

}  // namespace failure_table_test
