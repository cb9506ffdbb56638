#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "modbus/modbus_client.h"
#include "modbus/modbus_client_port.h"
#include "modbus/modbus_factory.h"
#include "modbus/modbus_settings.h"
#include "modbus/ports/port_exchange.h"
#include "modbus/ports/raw_peers.h"
#include "support/scheduler_times.h"

namespace {

using namespace std::chrono_literals;

// Blocking and non-blocking ports must behave alike on the wire.
class TcpPortTest : public testing::TestWithParam<bool> {
protected:
    bool blocking() const { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Modes, TcpPortTest, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
    return info.param ? "Blocking" : "NonBlocking";
});

TEST_P(TcpPortTest, ReplySplitOverTwoSegmentsIsReadWhole) {
    TcpPeer peer([](int fd, int) {
        const Bytes request = ReceiveSome(fd);
        const Bytes reply = MbapFrame(TransactionOf(request), 1, 3, kRegisters);
        SendAll(fd, Bytes(reply.begin(), reply.begin() + 5));
        std::this_thread::sleep_for(40ms);
        SendAll(fd, Bytes(reply.begin() + 5, reply.end()));
        ReceiveSome(fd);
    });
    auto port = MakeLoopbackPort(ModbusPortType::Tcp, peer.port(), blocking(), 2000);
    const Answer answer = Exchange(*port, 1, 3, kRequest);
    ASSERT_EQ(answer.status, StatusGood) << port->lastErrorText();
    EXPECT_EQ(answer.unit, 1);
    EXPECT_EQ(answer.function, 3);
    EXPECT_EQ(answer.data, kRegisters);
}

TEST_P(TcpPortTest, AsciiFrameSplitOverTwoSegmentsIsReadWhole) {
    TcpPeer peer([](int fd, int) {
        ReceiveSome(fd);
        const std::string reply = ":0103021234B4\r\n";
        SendAll(fd, Bytes(reply.begin(), reply.begin() + 6));
        std::this_thread::sleep_for(40ms);
        SendAll(fd, Bytes(reply.begin() + 6, reply.end()));
        ReceiveSome(fd);
    });
    auto port = MakeLoopbackPort(ModbusPortType::AscOverTcp, peer.port(), blocking(), 2000);
    const Answer answer = Exchange(*port, 1, 3, kRequest);
    ASSERT_EQ(answer.status, StatusGood) << port->lastErrorText();
    EXPECT_EQ(answer.data, (Bytes{0x02, 0x12, 0x34}));
}

// RTU frames carry no length field: the answer's function code, byte count or object list
// tells when it is whole. The echo of returned query data tells nothing: one receive is all.
TEST_P(TcpPortTest, RtuAnswerSplitOverSegmentsIsReadWhole) {
    struct SplitCase {
        const char* name;
        uint8_t function;
        Bytes data;
        size_t firstSegment;  // bytes sent before the pause; the whole frame when it is all
    };
    const SplitCase cases[] = {
        {"registers", 3, {0x04, 0x00, 0x0A, 0x00, 0x0B}, 3},
        {"before the byte count", 3, {0x04, 0x00, 0x0A, 0x00, 0x0B}, 2},
        {"exception", 0x83, {0x02}, 2},
        {"write echo", 6, {0x00, 0x01, 0x12, 0x34}, 5},
        {"FIFO", 24, {0x00, 0x04, 0x00, 0x01, 0xAB, 0xCD}, 4},
        {"device objects", 43, {0x0E, 0x01, 0x01, 0x00, 0x00, 0x02, 0x00, 0x01, 'A', 0x01, 0x02, 'B', 'C'}, 12},
        {"query data echo", 8, {0x00, 0x00, 0x01, 0x02, 0x03}, 9},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes reply = RtuFrame(1, c.function, c.data);
        ASSERT_LE(c.firstSegment, reply.size());
        TcpPeer peer([&](int fd, int) {
            ReceiveSome(fd);
            SendAll(fd, Bytes(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(c.firstSegment)));
            if (c.firstSegment < reply.size()) {
                std::this_thread::sleep_for(40ms);
                SendAll(fd, Bytes(reply.begin() + static_cast<std::ptrdiff_t>(c.firstSegment), reply.end()));
            }
            ReceiveSome(fd);
        });
        auto port = MakeLoopbackPort(ModbusPortType::RtuOverTcp, peer.port(), blocking(), 1000);
        const Answer answer = Exchange(*port, 1, c.function & 0x7F, kRequest);
        ASSERT_EQ(answer.status, StatusGood) << port->lastErrorText();
        EXPECT_EQ(answer.function, c.function);
        EXPECT_EQ(answer.data, c.data);
    }
}

// A byte count that no frame can hold is refused at once, not waited for.
TEST_P(TcpPortTest, RtuAnswerLongerThanTheBufferIsRefused) {
    TcpPeer peer([](int fd, int) {
        ReceiveSome(fd);
        SendAll(fd, RtuFrame(1, 24, {0x7F, 0xFF, 0x3F, 0xFF}));
        ReceiveSome(fd);
    });
    auto port = MakeLoopbackPort(ModbusPortType::RtuOverTcp, peer.port(), blocking(), 2000);
    EXPECT_EQ(Exchange(*port, 1, 24, {0x00, 0x00}).status, StatusBadReadBufferOverflow);
    EXPECT_EQ(std::string(port->lastErrorText()),
              "TCP. Error while reading from '" + Endpoint(peer.port()) + "'. Read buffer overflow");
}

TEST_P(TcpPortTest, LeftoverBytesNeverPassAsTheNextAnswer) {
    TcpPeer peer([](int fd, int) {
        Bytes request = ReceiveSome(fd);
        const Bytes first = MbapFrame(TransactionOf(request), 1, 3, kRegisters);
        Bytes doubled = first;
        doubled.insert(doubled.end(), first.begin(), first.end());
        SendAll(fd, doubled);  // the answer with a copy glued to it
        std::this_thread::sleep_for(20ms);
        SendAll(fd, first);  // and a late duplicate
        request = ReceiveSome(fd);
        std::this_thread::sleep_for(30ms);
        SendAll(fd, MbapFrame(TransactionOf(request), 1, 3, {0x02, 0x77, 0x88}));
        ReceiveSome(fd);
    });
    auto port = MakeLoopbackPort(ModbusPortType::Tcp, peer.port(), blocking(), 2000);
    ASSERT_EQ(Exchange(*port, 1, 3, kRequest).status, StatusGood) << port->lastErrorText();
    std::this_thread::sleep_for(200ms);  // the late duplicate arrives meanwhile
    const Answer second = Exchange(*port, 1, 3, {0x00, 0x00, 0x00, 0x01});
    ASSERT_EQ(second.status, StatusGood) << port->lastErrorText();
    EXPECT_EQ(second.data, (Bytes{0x02, 0x77, 0x88}));
}

// Input that arrives between requests is stale: the check whether the port is open must never
// take an awaited answer, and what comes after it never passes as the next answer.
TEST_P(TcpPortTest, OpenCheckKeepsTheAwaitedAnswerAndDropsLaterStaleInput) {
    // The duplicate comes only once the client has checked the port after its answer.
    std::promise<void> checked;
    const std::shared_future<void> client_checked = checked.get_future().share();
    TcpPeer peer([&](int fd, int) {
        Bytes request = ReceiveSome(fd);
        const Bytes first = MbapFrame(TransactionOf(request), 1, 3, kRegisters);
        SendAll(fd, first);
        client_checked.wait_for(2s);
        SendAll(fd, first);  // a late duplicate
        request = ReceiveSome(fd);
        SendAll(fd, MbapFrame(TransactionOf(request), 1, 3, {0x02, 0x77, 0x88}));
        ReceiveSome(fd);
    });
    auto port = MakeLoopbackPort(ModbusPortType::Tcp, peer.port(), blocking(), 2000);
    ASSERT_EQ(Finish([&] { return port->open(); }), StatusGood) << port->lastErrorText();
    const auto send = [&](const Bytes& request) {
        EXPECT_EQ(port->writeBuffer(1, 3, request.data(), static_cast<uint16_t>(request.size())), StatusGood);
        return Finish([&] { return port->write(); });
    };
    const auto answer = [&] {
        Answer got;
        got.status = Finish([&] { return port->read(); });
        got.data.resize(256);
        uint16_t length = 0;
        if (got.status == StatusGood)
            got.status = port->readBuffer(&got.unit, &got.function, got.data.data(), 256, &length);
        got.data.resize(length);
        return got;
    };

    ASSERT_EQ(send(kRequest), StatusGood) << port->lastErrorText();
    pollfd arrived{static_cast<int>(port->handle()), POLLIN, 0};
    ASSERT_EQ(poll(&arrived, 1, 2000), 1) << "the answer did not come";
    EXPECT_TRUE(port->isOpen());
    const Answer first = answer();
    ASSERT_EQ(first.status, StatusGood) << port->lastErrorText();
    EXPECT_EQ(first.data, kRegisters);

    // Checked as the request engine does: after the answer, and again before the next request.
    EXPECT_TRUE(port->isOpen());
    EXPECT_TRUE(port->isOpen());
    checked.set_value();
    std::this_thread::sleep_for(200ms);  // the late duplicate arrives meanwhile
    ASSERT_EQ(send({0x00, 0x00, 0x00, 0x01}), StatusGood) << port->lastErrorText();
    const Answer second = answer();
    ASSERT_EQ(second.status, StatusGood) << port->lastErrorText();
    EXPECT_EQ(second.data, (Bytes{0x02, 0x77, 0x88}));
}

// An answer that carries the id of an earlier request of the connection (late or repeated)
// comes before the answer awaited and is dropped; any other id is refused at once.
TEST_P(TcpPortTest, AnswersToEarlierRequestsAreDroppedAndOtherIdsRefused) {
    struct IdCase {
        const char* name;
        int answeredBefore;  // requests of the connection answered before the one checked
        int idOffset;        // of the first frame sent for the checked request, from its own id
        bool dropped;        // that frame is skipped and the right answer follows it
    };
    const IdCase cases[] = {
        {"the request just answered", 1, -1, true},
        {"the first request of the connection", 3, -3, true},
        {"the checked request's own id", 1, 0, false},
        {"an id ahead", 1, 1, false},
        {"an id never sent on the connection", 1, -2, false},
        {"an earlier id on the connection's first request", 0, -1, false},
    };
    const Bytes right{0x02, 0x77, 0x88};
    for (const IdCase& c : cases) {
        SCOPED_TRACE(c.name);
        TcpPeer peer([&](int fd, int) {
            for (int i = 0; i < c.answeredBefore; ++i) {
                const Bytes request = ReceiveSome(fd);
                SendAll(fd, MbapFrame(TransactionOf(request), 1, 3, kRegisters));
            }
            const Bytes request = ReceiveSome(fd);
            const uint16_t id = static_cast<uint16_t>(TransactionOf(request) + c.idOffset);
            SendAll(fd, MbapFrame(id, 1, 3, c.idOffset == 0 ? right : kRegisters));
            std::this_thread::sleep_for(30ms);
            SendAll(fd, MbapFrame(TransactionOf(request), 1, 3, right));
            ReceiveSome(fd);
        });
        auto port = MakeLoopbackPort(ModbusPortType::Tcp, peer.port(), blocking(), 2000);
        for (int i = 0; i < c.answeredBefore; ++i)
            ASSERT_EQ(Exchange(*port, 1, 3, kRequest).status, StatusGood) << port->lastErrorText();
        const Answer checked = Exchange(*port, 1, 3, kRequest);
        if (c.dropped || c.idOffset == 0) {
            ASSERT_EQ(checked.status, StatusGood) << port->lastErrorText();
            EXPECT_EQ(checked.data, right);
        } else {
            EXPECT_EQ(checked.status, StatusBadNotCorrectResponse);
            EXPECT_STREQ(port->lastErrorText(),
                         "NET. Not correct response. Requested transaction id is not equal to responded");
        }
    }
}

// Whatever a peer sends between two answers is stale: every later read gets its own answer.
TEST_P(TcpPortTest, InputBetweenAnswersNeverCostsALaterRead) {
    struct StrayCase {
        const char* name;
        // What follows the answer to the request with `id`, after a pause.
        std::function<Bytes(uint16_t id)> stray;
    };
    const auto answerTo = [](uint16_t id) {
        return MbapFrame(id, 1, 3, {0x02, static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id)});
    };
    const StrayCase cases[] = {
        {"nothing", [](uint16_t) { return Bytes{}; }},
        {"a stray byte", [](uint16_t) { return Bytes{0xAB}; }},
        {"a stray zero byte", [](uint16_t) { return Bytes{0x00}; }},
        {"a partial frame",
         [&](uint16_t id) {
             const Bytes whole = answerTo(id);
             return Bytes(whole.begin(), whole.begin() + 5);
         }},
        {"garbage", [](uint16_t) { return Bytes{'\r', '\n', 'E', 'R', 'R', 0x00, 0x00, 0x00, 0x07, 0xFF}; }},
        {"a whole frame of an earlier id", [](uint16_t id) { return MbapFrame(id, 1, 0x83, {0x02}); }},
        {"a duplicate", [&](uint16_t id) { return answerTo(id); }},
        {"a duplicate with a stray byte before it",
         [&](uint16_t id) {
             Bytes bytes{0x5A};
             const Bytes copy = answerTo(id);
             bytes.insert(bytes.end(), copy.begin(), copy.end());
             return bytes;
         }},
    };
    constexpr int kReads = 6;
    for (const StrayCase& c : cases) {
        SCOPED_TRACE(c.name);
        TcpPeer peer([&](int fd, int) {
            for (int i = 0; i < kReads; ++i) {
                const Bytes request = ReceiveSome(fd);
                if (request.empty()) return;
                SendAll(fd, answerTo(TransactionOf(request)));
                std::this_thread::sleep_for(10ms);
                const Bytes stray = c.stray(TransactionOf(request));
                if (!stray.empty()) SendAll(fd, stray);
            }
            ReceiveSome(fd);
        });
        auto port = MakeLoopbackPort(ModbusPortType::Tcp, peer.port(), blocking(), 2000);
        for (int i = 0; i < kReads; ++i) {
            SCOPED_TRACE(i);
            const Answer answer = Exchange(*port, 1, 3, kRequest);
            ASSERT_EQ(answer.status, StatusGood) << port->lastErrorText();
            ASSERT_EQ(answer.data.size(), 3u);
            // Each answer carries its request's id, so that a stale one cannot pass.
            const uint16_t id = static_cast<uint16_t>(i + 1);
            EXPECT_EQ(answer.data, (Bytes{0x02, static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id)}));
            // Every other read goes out before the stray input arrives, the rest after it.
            if (i % 2 == 0) std::this_thread::sleep_for(30ms);
        }
        EXPECT_EQ(peer.connections(), 1);
    }
}

// A request sent again with its id repeated cannot tell a late copy of the earlier answer from
// its own: stale input is read away before it goes out.
TEST_P(TcpPortTest, RepeatedRequestDropsStaleInputBeforeItGoesOut) {
    TcpPeer peer([](int fd, int) {
        Bytes request = ReceiveSome(fd);
        const Bytes first = MbapFrame(TransactionOf(request), 1, 3, kRegisters);
        SendAll(fd, first);
        std::this_thread::sleep_for(20ms);
        SendAll(fd, first);  // a late duplicate
        request = ReceiveSome(fd);
        std::this_thread::sleep_for(30ms);
        SendAll(fd, MbapFrame(TransactionOf(request), 1, 3, {0x02, 0x77, 0x88}));
        ReceiveSome(fd);
    });
    auto port = MakeLoopbackPort(ModbusPortType::Tcp, peer.port(), blocking(), 2000);
    ASSERT_EQ(Exchange(*port, 1, 3, kRequest).status, StatusGood) << port->lastErrorText();
    std::this_thread::sleep_for(200ms);  // the late duplicate arrives meanwhile
    port->setRepeatLastRequest(true);
    const Answer second = Exchange(*port, 1, 3, kRequest);
    ASSERT_EQ(second.status, StatusGood) << port->lastErrorText();
    EXPECT_EQ(second.data, (Bytes{0x02, 0x77, 0x88}));
}

TEST_P(TcpPortTest, MbapLengthBeyondTheBufferIsRefused) {
    TcpPeer peer([](int fd, int) {
        const Bytes request = ReceiveSome(fd);
        SendAll(fd, MbapFrame(TransactionOf(request), 1, 3, Bytes(300, 0x11)));
        ReceiveSome(fd);
    });
    auto port = MakeLoopbackPort(ModbusPortType::Tcp, peer.port(), blocking(), 2000);
    EXPECT_EQ(Exchange(*port, 1, 3, kRequest).status, StatusBadReadBufferOverflow);
    EXPECT_EQ(std::string(port->lastErrorText()),
              "TCP. Error while reading from '" + Endpoint(peer.port()) + "'. Read buffer overflow");
    EXPECT_FALSE(port->isOpen());
}

// The time-out bounds the whole read, also when part of the answer came.
TEST_P(TcpPortTest, SilentPeerTimesOut) {
    for (const size_t partial : {size_t{0}, size_t{5}}) {
        SCOPED_TRACE(partial == 0 ? "nothing sent" : "part of the answer sent");
        TcpPeer peer([&](int fd, int) {
            const Bytes request = ReceiveSome(fd);
            const Bytes reply = MbapFrame(TransactionOf(request), 1, 3, kRegisters);
            if (partial > 0) SendAll(fd, Bytes(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(partial)));
            ReceiveSome(fd, 3000);  // answers nothing more until the client gives up
        });
        auto port = MakeLoopbackPort(ModbusPortType::Tcp, peer.port(), blocking(), 200);
        const std::string prefix = "TCP. Error while reading from '" + Endpoint(peer.port()) + "'. ";
        if (blocking()) {
            EXPECT_EQ(Exchange(*port, 1, 3, kRequest).status, StatusBadTcpRead);
            EXPECT_EQ(std::string(port->lastErrorText()), prefix + "Error code: 110. Connection timed out");
        } else {
            EXPECT_EQ(Exchange(*port, 1, 3, kRequest).status, StatusBadTcpReadTimeout);
            EXPECT_EQ(std::string(port->lastErrorText()), prefix + "Timeout");
        }
        EXPECT_FALSE(port->isOpen());
    }
}

TEST_P(TcpPortTest, PeerClosingTheConnectionIsReportedAndTheNextOpenReconnects) {
    TcpPeer peer([](int fd, int connection) {
        const Bytes request = ReceiveSome(fd);
        if (connection == 0) return;  // closes without answering
        SendAll(fd, MbapFrame(TransactionOf(request), 1, 3, kRegisters));
        ReceiveSome(fd);
    });
    auto port = MakeLoopbackPort(ModbusPortType::Tcp, peer.port(), blocking(), 2000);
    EXPECT_EQ(Exchange(*port, 1, 3, kRequest).status, StatusBadTcpRead);
    EXPECT_EQ(std::string(port->lastErrorText()),
              "TCP. Error while reading from '" + Endpoint(peer.port()) + "'. Remote connection closed");
    EXPECT_FALSE(port->isOpen());
    const Answer again = Exchange(*port, 1, 3, kRequest);
    ASSERT_EQ(again.status, StatusGood) << port->lastErrorText();
    EXPECT_EQ(peer.connections(), 2);
}

TEST_P(TcpPortTest, RefusedConnectSaysSo) {
    const uint16_t unused = UnusedTcpPort();
    auto port = MakeLoopbackPort(ModbusPortType::Tcp, unused, blocking(), 5000);
    EXPECT_EQ(Finish([&] { return port->open(); }), StatusBadTcpConnect);
    EXPECT_EQ(std::string(port->lastErrorText()),
              "TCP. Error while connecting to '" + Endpoint(unused) + "'. Error code: 111. Connection refused");
    EXPECT_FALSE(port->isOpen());
}

// A poll loop driving many ports must get its thread back at once, even from a connect to
// a peer that accepts straight away.
TEST(TcpNonBlockingOpen, FirstCallAnswersProcessingAndALaterOneConnects) {
    TcpPeer peer([](int fd, int) { ReceiveSome(fd, 1000); });
    auto port = MakeLoopbackPort(ModbusPortType::Tcp, peer.port(), false, 2000);
    EXPECT_EQ(port->open(), StatusProcessing);
    EXPECT_EQ(Finish([&] { return port->open(); }), StatusGood);
    EXPECT_TRUE(port->isOpen());
}

TEST_P(TcpPortTest, OpenKeepsAnUnchangedConnectionAndRenewsAChangedOne) {
    TcpPeer peer([](int fd, int) {
        while (true) {
            const Bytes request = ReceiveSome(fd, 1000);
            if (request.empty()) return;
            SendAll(fd, MbapFrame(TransactionOf(request), 1, 3, kRegisters));
        }
    });
    auto port = MakeLoopbackPort(ModbusPortType::Tcp, peer.port(), blocking(), 2000);
    ASSERT_EQ(Exchange(*port, 1, 3, kRequest).status, StatusGood);
    const ModbusHandle first = port->handle();
    EXPECT_EQ(Finish([&] { return port->open(); }), StatusGood);
    EXPECT_EQ(port->handle(), first);
    port->setPort(peer.port());
    EXPECT_FALSE(port->isChanged());
    port->setHost("localhost");
    EXPECT_TRUE(port->isChanged());
    ASSERT_EQ(Exchange(*port, 1, 3, kRequest).status, StatusGood) << port->lastErrorText();
    EXPECT_FALSE(port->isChanged());
    EXPECT_EQ(peer.connections(), 2);
}

// The wait before reopening a failed port belongs to the request engine: a refused
// connection is reported at once, and the next request opens again only after the time-out.
TEST(TcpClientReopen, RefusedConnectWaitsTheTimeOutBeforeTheNextAttempt) {
    const uint16_t unused = UnusedTcpPort();
    const ModbusNetSettings settings{"127.0.0.1", unused, 400};
    std::unique_ptr<ModbusClient> client(ModbusMakeClient(1, ModbusPortType::Tcp, &settings, true));
    ASSERT_NE(client, nullptr);
    std::unique_ptr<ModbusClientPort> clientPort(client->port());
    uint16_t values[2];
    const auto start = std::chrono::steady_clock::now();
    const UnloadedStopwatch refusal;
    EXPECT_EQ(client->readHoldingRegisters(0, 2, values), StatusBadTcpConnect);
    EXPECT_EQ(std::string(client->lastErrorText()),
              "TCP. Error while connecting to '" + Endpoint(unused) + "'. Error code: 111. Connection refused");
    EXPECT_LT(refusal.Elapsed(), 400ms);
    EXPECT_EQ(client->readHoldingRegisters(0, 2, values), StatusBadTcpConnect);
    const auto retried = std::chrono::steady_clock::now();
    EXPECT_GE(retried - start, 390ms);
}

}  // namespace
