// How often a lane tries a session its peer refuses, counted against the real peers over
// simulated minutes at a 100 ms poll: the lane's clock is the test's, so the pauses pass without
// waiting for them and every try falls on an exact time.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comm/device_session.h"
#include "comm/field_write_approval.h"
#include "comm/io_engine.h"
#include "comm/modbus_peer/peer_engine_support.h"
#include "comm/private_config_folder.h"
#include "comm/support/fake_plc_server.h"
#include "comm/support/manual_lane_clock.h"
#include "model/records/all_records.h"
#include "opcua/opcua_test_peer.h"
#include "support/fault_relay.h"

namespace {

namespace fs = std::filesystem;

// The refused tries of one device through a real lane: the simulated time of each since the
// first, in milliseconds, and the connections its peer saw.
class PacedDevice {
public:
    // The relay sits between the engine and the peer, so each connection the lane opens can be
    // counted. Settle returns once the lane waits with nothing due, and the clock has not moved by
    // then, so start_ is also the time of the first try, which Gather stores as 0.
    PacedDevice(HmiDevice device, HmiTag tag, int peer_port) : relay_(peer_port), device_(std::move(device)) {
        // An OPC UA host is a whole URL that carries its own port, so the relay's port must go
        // into the text as well as into tcp_port; otherwise the session would pass the relay by
        // and its count would stay 0.
        const bool url = device_.host.starts_with("opc.tcp://");
        device_.host = url ? "opc.tcp://127.0.0.1:" + std::to_string(relay_.port()) : "127.0.0.1";
        device_.tcp_port = relay_.port();
        device_.poll_ms = 100;
        device_.timeout_ms = 1500;
        tags_ = {std::move(tag)};
        engine_.Configure({device_}, tags_);
        EXPECT_TRUE(clock_->Settle());
        start_ = clock_->Now();
        Gather();
    }

    // Runs the poll until `ms` of simulated time have passed since the first try.
    void RunUntil(std::int64_t ms) {
        while (Elapsed() < ms) {
            // A step equals poll_ms, so no poll time is jumped over. A failed ASSERT leaves only
            // this helper; the test goes on and fails on its lists.
            ASSERT_TRUE(clock_->Advance(100)) << "the lane did not settle";
            Gather();
        }
    }
    // Changes a setting the session does not depend on for its refusal.
    void ChangeSettings() {
        // Only the time-out changes, so the peer still refuses. Advance(0) is needed although time
        // stands: it clears the clock's idle mark, without which Settle would return on the old
        // wait before the lane had taken the new settings.
        device_.timeout_ms += 100;
        engine_.Configure({device_}, tags_);
        ASSERT_TRUE(clock_->Advance(0));
        Gather();
    }

    // tries and errors grow together: errors[i] is the text of the try at tries[i]. Readings with
    // another outcome, good ones included, land in others, which the test expects to stay empty.
    std::vector<std::int64_t> tries;
    std::vector<std::string> errors;
    std::vector<std::string> others;
    int connections() const { return relay_.accepted(); }

private:
    // The clock counts nanoseconds, so dividing by 1'000'000 gives milliseconds.
    std::int64_t Elapsed() { return (clock_->Now() - start_) / 1'000'000; }
    void Gather() {
        for (const hmi::TagReading& reading : engine_.Drain().readings) {
            if (reading.failure != hmi::IoFailure::kSessionRefused) {
                others.push_back(reading.error);
                continue;
            }
            tries.push_back((reading.time - start_) / 1'000'000);
            errors.push_back(reading.error);
        }
    }

    // The order matters: relay_ must exist before the constructor body asks for its port, and
    // clock_ before engine_, which takes it in its initialiser. Destruction runs backwards, so the
    // engine goes before the relay it talks through.
    FaultRelay relay_;
    HmiDevice device_;
    std::vector<HmiTag> tags_;
    std::shared_ptr<ManualLaneClock> clock_ = std::make_shared<ManualLaneClock>();
    hmi::IoEngine engine_{hmi::CreateDeviceSession, nullptr, clock_};
    std::int64_t start_ = 0;
};

// device and peer are functions so that a case builds its settings and starts its server only when
// its turn comes.
struct RefusedKind {
    const char* name;
    std::function<HmiDevice()> device;
    HmiTag tag;
    std::function<int()> peer;
    const char* reason;
    // A login asks for the endpoints on a connection of its own first.
    int connections_per_try;
};

class RefusedSessionPace : public PrivateConfigFolder {};

// Every kind of refused session is tried at 0, 1, 3, 7, 15 and 31 s within the first minute,
// then every 60 s; a change of settings tries at once and starts the pause from 1 s again.
TEST_F(RefusedSessionPace, EveryRefusedSessionIsTriedAfterAPauseDoublingFromOneToSixtySeconds) {
    const TestIdentity identity = MakeTestIdentity(kTestApplicationUri);
    OpcUaTestServer opc(identity);
    ASSERT_TRUE(opc.ready()) << "node-opcua server did not start";
    const auto file = [&](const std::string& name, const Bytes& bytes) {
        const std::string path = (root_ / name).string();
        WriteWholeFile(path, bytes);
        return path;
    };
    const std::string client_pem = file("client.pem", identity.certificate);
    const std::string client_key = file("client.key", identity.private_key);
    const std::string server_pem = file("server.pem", opc.certificate());
    // A well-formed certificate of somebody else: trusting this one makes the real server's
    // certificate the untrusted one.
    const std::string stranger_pem = file("stranger.pem", MakeTestIdentity("urn:rididod:stranger").certificate);
    const std::string opc_url = opc.url();
    const auto opc_device = [&](const std::string& user, const std::string& password, const std::string& trusted) {
        // Copies, because user, password and trusted refer to temporaries that are gone when the
        // loop calls this function.
        return [=] {
            HmiDevice device;
            device.id = 1;
            device.name = "OPC";
            device.transport = kHmiTransportOpcUa;
            device.host = opc_url;
            device.opc_security_mode = 1;
            device.opc_certificate = client_pem;
            device.opc_private_key = client_key;
            device.opc_trusted_server = trusted;
            device.opc_application_uri = kTestApplicationUri;
            device.opc_username = user;
            if (!user.empty()) {
                EXPECT_TRUE(hmi::ProtectForUser(password, device.opc_password_protected));
            }
            return device;
        };
    };
    const auto native_device = [](int transport) {
        return [=] {
            HmiDevice device;
            device.id = 1;
            device.name = "PLC";
            device.transport = transport;
            device.s7_slot = 1;
            return device;
        };
    };
    std::vector<std::unique_ptr<FakePlcServer>> servers;
    const auto fake = [&](const char* script, const char* mode) {
        // The server list is captured by reference and keeps each process alive until the test
        // ends; script and mode are pointers to literals, so copying them is enough.
        return [&servers, script, mode] {
            servers.push_back(std::make_unique<FakePlcServer>(script, mode));
            return servers.back()->port();
        };
    };
    const auto opc_port = [&] { return opc.port(); };
    const RefusedKind kinds[] = {
        {"OPC UA wrong password", opc_device("user1", "wrong", server_pem),
         PeerTag(1, 1, "ns=1;s=Demo.Int32", kHmiValueInt32), opc_port, "BadUserAccessDenied", 2},
        {"OPC UA unknown user", opc_device("nobody", "password1", server_pem),
         PeerTag(1, 1, "ns=1;s=Demo.Int32", kHmiValueInt32), opc_port, "BadUserAccessDenied", 2},
        {"OPC UA server certificate not trusted", opc_device("", "", stranger_pem),
         PeerTag(1, 1, "ns=1;s=Demo.Int32", kHmiValueInt32), opc_port, "BadCertificateUntrusted", 1},
        {"FINS handshake refused", native_device(kHmiTransportFinsTcp), PeerTag(1, 1, "D100", kHmiValueInt16),
         fake("fins/fins_server.py", "handshake=20"), "握手被拒绝", 1},
        {"S7 ISO connection refused", native_device(kHmiTransportS7Tcp), PeerTag(1, 1, "DB1.DBW0", kHmiValueInt16),
         fake("s7/s7_refusing_server.py", "iso-refused"), "拒绝建立连接", 1},
        {"S7 set-up refused", native_device(kHmiTransportS7Tcp), PeerTag(1, 1, "DB1.DBW0", kHmiValueInt16),
         fake("s7/s7_refusing_server.py", "setup-refused"), "拒绝建立连接", 1},
    };
    // Each time is the sum of the pauses before it: 1, 1+2=3, 3+4=7, 7+8=15, 15+16=31 and 31+32=63
    // s. Doubling 32 would give 64, so the cap of 60 leads to 123 and 183 s.
    const std::vector<std::int64_t> first_minute = {0, 1000, 3000, 7000, 15000, 31000};
    const std::vector<std::int64_t> paced = {0, 1000, 3000, 7000, 15000, 31000, 63000, 123000, 183000};
    // Entry i is the pause announced by try i. The opening bracket is part of the text so that the
    // 2 second entry cannot match inside the 32 second one.
    const char* const told_pauses[] = {"（1 秒后重试",  "（2 秒后重试",  "（4 秒后重试",
                                       "（8 秒后重试",  "（16 秒后重试", "（32 秒后重试",
                                       "（60 秒后重试", "（60 秒后重试", "（60 秒后重试"};
    for (const RefusedKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const int port = kind.peer();
        ASSERT_NE(port, 0) << "peer did not start";
        PacedDevice paced_device(kind.device(), kind.tag, port);
        // Stops short of the seventh try at 63 s, so six tries are due: 12 connections for a
        // refused login, 6 for the other kinds.
        paced_device.RunUntil(59900);
        EXPECT_EQ(paced_device.tries, first_minute);
        EXPECT_EQ(paced_device.connections(), kind.connections_per_try * static_cast<int>(paced_device.tries.size()))
            << "the peer saw more tries than the lane made";

        paced_device.RunUntil(200000);
        EXPECT_EQ(paced_device.tries, paced);
        EXPECT_EQ(paced_device.others, std::vector<std::string>{});
        // Both bounds are needed, as a wrong number of tries is only reported above and does not
        // stop the test.
        for (std::size_t i = 0; i < paced_device.errors.size() && i < std::size(told_pauses); ++i) {
            EXPECT_NE(paced_device.errors[i].find(kind.reason), std::string::npos) << paced_device.errors[i];
            EXPECT_NE(paced_device.errors[i].find(told_pauses[i]), std::string::npos) << paced_device.errors[i];
        }

        // The next try would be due at 183+60=243 s, so one at 200 s can only come from the
        // change. The pauses then restart at 1 s, giving 201 s, and the run ends just before the
        // following try at 203 s.
        paced_device.ChangeSettings();
        paced_device.RunUntil(202900);
        const std::vector<std::int64_t> after_change = {200000, 201000};
        // With fewer than nine tries, begin() + 9 would point past the end; the smaller size gives
        // an empty range, which fails the comparison cleanly.
        EXPECT_EQ(std::vector<std::int64_t>(
                      paced_device.tries.begin() + std::min<std::size_t>(paced.size(), paced_device.tries.size()),
                      paced_device.tries.end()),
                  after_change);
    }
}

}  // namespace
