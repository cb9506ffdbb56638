#include "plant_link/plant_link.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>

#include "model/logging/hmi_logger.h"
#include "plant_link/broker.h"
#include "plant_link/plant_host.h"
#include "plant_link/plant_outbox.h"
#include "plant_link/test_certificates.h"
#include "support/wait_until.h"

namespace hmi::plant_link {
namespace {

using nlohmann::json;
using Messages = std::vector<json>;

constexpr std::chrono::seconds kLimit{30};
const std::string kBirth = "spBv1.0/Plant/NBIRTH/Line1";
const std::string kData = "spBv1.0/Plant/NDATA/Line1";

SparkplugMetric Value(const std::string& name, double value) {
    SparkplugMetric metric;
    metric.name = name;
    metric.timestamp_ms = 1765000000000 + static_cast<std::uint64_t>(value);
    metric.type = SparkplugType::Double;
    metric.value = value;
    return metric;
}

// Every value of `name` the host received in data messages, with whether each was historical.
std::vector<std::pair<double, bool>> DataValues(const Messages& messages, const std::string& name) {
    std::vector<std::pair<double, bool>> values;
    for (const auto& message : messages) {
        if (message["topic"] != kData) continue;
        for (const auto& metric : message["payload"]["metrics"])
            if (metric["name"] == name)
                values.emplace_back(metric["value"].get<double>(), metric.value("isHistorical", false));
    }
    return values;
}

std::size_t Count(const Messages& messages, const std::string& topic) {
    return static_cast<std::size_t>(
        std::count_if(messages.begin(), messages.end(), [&](const json& m) { return m["topic"] == topic; }));
}

const json* FindMetric(const json& message, const std::string& name) {
    for (const auto& metric : message["payload"]["metrics"])
        if (metric["name"] == name) return &metric;
    return nullptr;
}

std::size_t LoggedLines(const std::string& text) {
    const auto lines = HmiLogger::Instance().Recent();
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

// The link's lines, without their time and the next try's delay, never say the same twice running.
void ExpectEachChangeLoggedOnce() {
    std::vector<std::string> said;
    for (const auto& line : HmiLogger::Instance().Recent()) {
        const auto start = line.find("plant link ");
        if (start == std::string::npos) continue;
        said.push_back(line.substr(start, line.find("; next try") - start));
    }
    EXPECT_FALSE(said.empty());
    EXPECT_EQ(std::adjacent_find(said.begin(), said.end()), said.end());
}

class PlantLinkTest : public ::testing::Test {
protected:
    void SetUp() override { HmiLogger::Instance().ClearRecent(); }

    PlantLinkSettings Settings(const Broker& broker) const {
        PlantLinkSettings settings;
        settings.port = broker.port();
        settings.group_id = "Plant";
        settings.edge_node_id = "Line1";
        return settings;
    }
    std::filesystem::path Outbox() const { return folder_.path() / "line" / "plant_link" / "line.hmi.sqlite"; }

    TempFolder folder_{"plant-link"};
};

// The sequence numbers of the node's messages in the order the host got them: 0 at each birth,
// then one more a message, wrapping at 256.
void ExpectSequenceFromEachBirth(const Messages& messages) {
    std::optional<std::uint64_t> last;
    for (const auto& message : messages) {
        if (!message["payload"].contains("seq")) continue;
        const auto seq = std::stoull(message["payload"]["seq"].get<std::string>());
        if (message["topic"] == kBirth) {
            EXPECT_EQ(seq, 0u);
        } else if (last) {
            EXPECT_EQ(seq, (*last + 1) % 256) << message.dump();
        }
        last = seq;
    }
}

TEST_F(PlantLinkTest, BirthCarriesTheValuesThenDataFollowsInSequence) {
    Broker broker(folder_.path());
    ASSERT_TRUE(broker.Start());
    PlantHost host(broker.url());
    ASSERT_TRUE(host.subscribed());
    PlantLink link(Settings(broker), Outbox());
    ASSERT_TRUE(WaitUntil([&] { return link.Status().state == LinkState::kConnected; }, kLimit));
    link.Publish({Value("PLC1/A", 1), Value("PLC1/B", 2)});
    for (int i = 3; i <= 300; ++i) link.Publish({Value("PLC1/A", i)});
    ASSERT_TRUE(host.ReceiveUntil([](const Messages& m) { return DataValues(m, "PLC1/A").size() == 299; }, kLimit));
    const auto& birth = host.messages().front();
    EXPECT_EQ(birth["topic"], kBirth);
    ASSERT_TRUE(FindMetric(birth, "bdSeq"));
    ASSERT_TRUE(FindMetric(birth, "Node Control/Rebirth"));
    EXPECT_EQ((*FindMetric(birth, "Node Control/Rebirth"))["value"], false);
    const auto values = DataValues(host.messages(), "PLC1/A");
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(values[i].first, i == 0 ? 1.0 : static_cast<double>(i + 2));
        EXPECT_FALSE(values[i].second);
    }
    ExpectSequenceFromEachBirth(host.messages());
    EXPECT_TRUE(WaitUntil([&] { return link.Status().waiting == 0; }, kLimit));
}

// Kept while the broker is away, sent in order once it is back, each marked historical; the new
// birth gives the latest values and the next birth-death number.
TEST_F(PlantLinkTest, AnOutageLosesNothingAndSendsWhatWasKeptInOrderAsHistory) {
    Broker broker(folder_.path());
    ASSERT_TRUE(broker.Start());
    PlantHost host(broker.url());
    ASSERT_TRUE(host.subscribed());
    PlantLink link(Settings(broker), Outbox());
    ASSERT_TRUE(WaitUntil([&] { return link.Status().state == LinkState::kConnected; }, kLimit));
    link.Publish({Value("PLC1/A", 0)});
    ASSERT_TRUE(host.ReceiveUntil([](const Messages& m) { return DataValues(m, "PLC1/A").size() == 1; }, kLimit));

    broker.Stop();
    ASSERT_TRUE(WaitUntil([&] { return link.Status().state == LinkState::kWaiting; }, kLimit));
    const auto away = link.Status();
    EXPECT_FALSE(away.reason.empty());
    EXPECT_GT(away.next_try, std::chrono::system_clock::now() - std::chrono::seconds(1));
    for (int i = 1; i <= 200; ++i) link.Publish({Value("PLC1/A", i), Value("PLC1/B", -i)});
    ASSERT_TRUE(WaitUntil([&] { return link.Status().waiting == 200; }, kLimit));
    ExpectEachChangeLoggedOnce();

    ASSERT_TRUE(broker.Start());
    ASSERT_TRUE(host.ReceiveUntil([](const Messages& m) { return DataValues(m, "PLC1/A").size() >= 201; }, kLimit * 2));
    const auto values = DataValues(host.messages(), "PLC1/A");
    ASSERT_EQ(values.size(), 201u);
    EXPECT_FALSE(values[0].second);
    for (int i = 1; i <= 200; ++i) {
        EXPECT_EQ(values[static_cast<std::size_t>(i)].first, i);
        EXPECT_TRUE(values[static_cast<std::size_t>(i)].second) << i;
    }
    EXPECT_EQ(DataValues(host.messages(), "PLC1/B").size(), 200u);
    ASSERT_EQ(Count(host.messages(), kBirth), 2u);
    const auto second_birth = std::find_if(host.messages().rbegin(), host.messages().rend(),
                                           [](const json& m) { return m["topic"] == kBirth; });
    EXPECT_EQ((*FindMetric(*second_birth, "PLC1/A"))["value"], 200);
    EXPECT_EQ((*FindMetric(*second_birth, "bdSeq"))["value"], "1");
    ExpectSequenceFromEachBirth(host.messages());
    EXPECT_TRUE(WaitUntil([&] { return link.Status().waiting == 0; }, kLimit));
    EXPECT_EQ(link.Status().state, LinkState::kConnected);
}

// Past its bound the store drops the oldest, never the newest, and says how many.
TEST_F(PlantLinkTest, PastItsBoundTheStoreDropsTheOldestAndSaysSo) {
    Broker broker(folder_.path());
    // The host's session is on the broker before the outage, so it gets what is sent after it.
    ASSERT_TRUE(broker.Start());
    PlantHost host(broker.url());
    ASSERT_TRUE(host.subscribed());
    broker.Stop();
    PlantLink link(Settings(broker), Outbox(), 5);
    for (int i = 1; i <= 8; ++i) link.Publish({Value("PLC1/A", i)});
    ASSERT_TRUE(WaitUntil([&] { return link.Status().dropped == 3; }, kLimit));
    EXPECT_EQ(link.Status().waiting, 5u);
    EXPECT_EQ(link.Status().capacity, 5u);
    EXPECT_GE(LoggedLines("plant link store full"), 1u);
    ASSERT_TRUE(broker.Start());
    ASSERT_TRUE(host.ReceiveUntil([](const Messages& m) { return DataValues(m, "PLC1/A").size() >= 5; }, kLimit * 2));
    const auto values = DataValues(host.messages(), "PLC1/A");
    ASSERT_EQ(values.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(values[static_cast<std::size_t>(i)].first, i + 4);
}

// What the store took survives a kill of the station; the next start sends it.
TEST_F(PlantLinkTest, AKilledStationLosesNothingTheStoreTook) {
    Broker broker(folder_.path());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t station = ::fork();
    ASSERT_GE(station, 0);
    if (station == 0) {
        ::close(ready[0]);
        PlantLink link(Settings(broker), Outbox());
        for (int i = 1; i <= 100; ++i) link.Publish({Value("PLC1/A", i)});
        const bool kept = WaitUntil([&] { return link.Status().waiting == 100; }, kLimit);
        const char word = kept ? 'k' : 'x';
        [[maybe_unused]] const auto written = ::write(ready[1], &word, 1);
        ::pause();
        std::_Exit(0);
    }
    ::close(ready[1]);
    char word = 0;
    ASSERT_EQ(::read(ready[0], &word, 1), 1);
    ::close(ready[0]);
    ::kill(station, SIGKILL);
    ::waitpid(station, nullptr, 0);
    ASSERT_EQ(word, 'k');

    ASSERT_TRUE(broker.Start());
    PlantHost host(broker.url());
    ASSERT_TRUE(host.subscribed());
    PlantLink link(Settings(broker), Outbox());
    ASSERT_TRUE(host.ReceiveUntil([](const Messages& m) { return DataValues(m, "PLC1/A").size() >= 100; }, kLimit));
    const auto values = DataValues(host.messages(), "PLC1/A");
    ASSERT_EQ(values.size(), 100u);
    for (int i = 1; i <= 100; ++i) EXPECT_EQ(values[static_cast<std::size_t>(i - 1)].first, i);
}

// The station takes no writes from the broker: a command is refused and logged, and only the
// rebirth request is honoured.
TEST_F(PlantLinkTest, CommandsAreRefusedAndTheRebirthRequestIsHonoured) {
    Broker broker(folder_.path());
    ASSERT_TRUE(broker.Start());
    PlantHost host(broker.url());
    ASSERT_TRUE(host.subscribed());
    PlantLink link(Settings(broker), Outbox());
    ASSERT_TRUE(WaitUntil([&] { return link.Status().state == LinkState::kConnected; }, kLimit));
    link.Publish({Value("PLC1/A", 7)});
    ASSERT_TRUE(host.ReceiveUntil([](const Messages& m) { return DataValues(m, "PLC1/A").size() == 1; }, kLimit));

    SendCommand(broker.url(), "spBv1.0/Plant/NCMD/Line1",
                R"({"timestamp":1,"metrics":[{"name":"PLC1/A","type":"Double","value":99}]})");
    SendCommand(broker.url(), "spBv1.0/Plant/DCMD/Line1/PLC1",
                R"({"timestamp":1,"metrics":[{"name":"A","type":"Double","value":99}]})");
    SendCommand(broker.url(), "spBv1.0/Plant/NCMD/Line1",
                R"({"timestamp":1,"metrics":[{"name":"Node Control/Rebirth","type":"Boolean","value":false}]})");
    ASSERT_TRUE(WaitUntil([&] { return link.Status().commands_refused == 3; }, kLimit));
    EXPECT_EQ(LoggedLines("plant link command refused"), 3u);
    EXPECT_EQ(Count(host.messages(), kBirth), 1u);

    SendCommand(broker.url(), "spBv1.0/Plant/NCMD/Line1",
                R"({"timestamp":1,"metrics":[{"name":"Node Control/Rebirth","type":"Boolean","value":true}]})");
    ASSERT_TRUE(host.ReceiveUntil([](const Messages& m) { return Count(m, kBirth) == 2; }, kLimit));
    const auto& rebirth = host.messages().back();
    EXPECT_EQ((*FindMetric(rebirth, "PLC1/A"))["value"], 7);
    EXPECT_EQ(rebirth["payload"]["seq"], "0");
    EXPECT_EQ(link.Status().commands_refused, 3u);
}

// A storm of rebirth requests while values flow: each is answered with a birth, every value
// arrives in order, none twice as live, and the sequence restarts at each birth.
TEST_F(PlantLinkTest, ARebirthStormLosesNothingAndSendsNothingTwiceAsLive) {
    Broker broker(folder_.path());
    ASSERT_TRUE(broker.Start());
    PlantHost host(broker.url());
    ASSERT_TRUE(host.subscribed());
    PlantLink link(Settings(broker), Outbox());
    ASSERT_TRUE(WaitUntil([&] { return link.Status().state == LinkState::kConnected; }, kLimit));
    constexpr int kRequests = 8;
    int value = 0;
    for (int request = 0; request < kRequests; ++request) {
        for (int i = 0; i < 50; ++i) link.Publish({Value("PLC1/A", ++value)});
        SendCommand(broker.url(), "spBv1.0/Plant/NCMD/Line1",
                    R"({"timestamp":1,"metrics":[{"name":"Node Control/Rebirth","type":"Boolean","value":true}]})");
    }
    ASSERT_TRUE(host.ReceiveUntil(
        [&](const Messages& m) {
            const auto values = DataValues(m, "PLC1/A");
            return Count(m, kBirth) == kRequests + 1 && !values.empty() && values.back().first == value;
        },
        kLimit));
    ASSERT_TRUE(WaitUntil([&] { return link.Status().waiting == 0; }, kLimit));
    std::vector<double> live;
    std::set<double> seen;
    for (const auto& [v, historical] : DataValues(host.messages(), "PLC1/A")) {
        seen.insert(v);
        if (!historical) live.push_back(v);
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(value));
    EXPECT_TRUE(std::is_sorted(live.begin(), live.end()));
    EXPECT_EQ(std::adjacent_find(live.begin(), live.end()), live.end());
    ExpectSequenceFromEachBirth(host.messages());
    EXPECT_EQ(link.Status().commands_refused, 0u);
}

// Ids a topic cannot carry are refused with the reason before any connect, and what is handed
// over is kept; before, a wildcard in an id left the link "connected" with nothing ever sent.
TEST_F(PlantLinkTest, IdsATopicCannotCarryAreRefusedAndTold) {
    Broker broker(folder_.path());
    ASSERT_TRUE(broker.Start());
    const struct {
        const char* group;
        const char* edge_node;
        const char* reason_part;
    } cases[] = {
        {"Plant", "", "不能为空"},    {"Plant", "Line#1", "/ + #"}, {"Plant", "Line/1", "/ + #"},
        {"Pl+ant", "Line1", "/ + #"}, {"", "Line1", "不能为空"},    {"Plant", "Line\x01", "控制字符"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.group) + " " + c.edge_node);
        HmiLogger::Instance().ClearRecent();
        PlantLinkSettings settings = Settings(broker);
        settings.group_id = c.group;
        settings.edge_node_id = c.edge_node;
        PlantLink link(settings, folder_.path() / "ids" / "plant_link" / "line.hmi.sqlite");
        link.Publish({Value("PLC1/A", 1)});
        ASSERT_TRUE(WaitUntil([&] { return link.Status().state == LinkState::kRefused; }, kLimit));
        EXPECT_NE(link.Status().reason.find(c.reason_part), std::string::npos) << link.Status().reason;
        EXPECT_GT(link.Status().next_try, std::chrono::system_clock::time_point{});
        EXPECT_TRUE(WaitUntil([&] { return link.Status().waiting >= 1; }, kLimit));
        EXPECT_EQ(LoggedLines("plant link refused"), 1u);
    }
}

// A hundred thousand tags in one pass reach the host in order, and a birth asked for after
// them carries every one.
TEST_F(PlantLinkTest, AHundredThousandTagsArriveAndTheNextBirthCarriesThemAll) {
    Broker broker(folder_.path());
    ASSERT_TRUE(broker.Start());
    PlantHost host(broker.url());
    ASSERT_TRUE(host.subscribed());
    PlantLink link(Settings(broker), Outbox());
    ASSERT_TRUE(WaitUntil([&] { return link.Status().state == LinkState::kConnected; }, kLimit));
    constexpr int kTags = 100000;
    std::vector<SparkplugMetric> metrics;
    for (int i = 0; i < kTags; ++i) metrics.push_back(Value("PLC1/T" + std::to_string(i), i));
    link.Publish(std::move(metrics));
    link.Publish({});
    ASSERT_TRUE(WaitUntil([&] { return link.Status().waiting == 0; }, kLimit * 2));
    SendCommand(broker.url(), "spBv1.0/Plant/NCMD/Line1",
                R"({"timestamp":1,"metrics":[{"name":"Node Control/Rebirth","type":"Boolean","value":true}]})");
    ASSERT_TRUE(host.ReceiveUntil([](const Messages& m) { return Count(m, kBirth) == 2; }, kLimit * 2));
    int next = 0;
    for (const auto& message : host.messages()) {
        if (message["topic"] != kData) continue;
        for (const auto& metric : message["payload"]["metrics"]) {
            EXPECT_EQ(metric["name"], "PLC1/T" + std::to_string(next));
            ++next;
        }
    }
    EXPECT_EQ(next, kTags);
    EXPECT_EQ(host.messages().back()["payload"]["metrics"].size(), static_cast<std::size_t>(kTags + 2));
}

struct UnusableStoreCase {
    const char* name;
    void (*block)(const std::filesystem::path& outbox);  // makes the outbox unusable
    void (*mend)(const std::filesystem::path& outbox);
};

// A store that cannot be opened while the broker is up: the link connects all the same, says
// why the store keeps nothing, holds what it was handed and sends it once the store is mended.
TEST_F(PlantLinkTest, AStoreThatCannotOpenIsToldAndWhatWaitsIsSentOnceItCan) {
    Broker broker(folder_.path());
    ASSERT_TRUE(broker.Start());
    PlantHost host(broker.url());
    ASSERT_TRUE(host.subscribed());
    const UnusableStoreCase cases[] = {
        {"its folder is a file",
         [](const std::filesystem::path& outbox) {
             std::filesystem::create_directories(outbox.parent_path().parent_path());
             std::ofstream(outbox.parent_path()) << "x";
         },
         [](const std::filesystem::path& outbox) { std::filesystem::remove(outbox.parent_path()); }},
        {"the file is a folder",
         [](const std::filesystem::path& outbox) { std::filesystem::create_directories(outbox); },
         [](const std::filesystem::path& outbox) { std::filesystem::remove(outbox); }},
    };
    double value = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outbox = folder_.path() / c.name / "plant_link" / "line.hmi.sqlite";
        c.block(outbox);
        PlantLink link(Settings(broker), outbox);
        ASSERT_TRUE(WaitUntil([&] { return link.Status().state == LinkState::kConnected; }, kLimit));
        const double first = ++value;
        link.Publish({Value("PLC1/A", first)});
        link.Publish({Value("PLC1/A", ++value)});
        ASSERT_TRUE(WaitUntil([&] { return !link.Status().store_problem.empty(); }, kLimit));
        EXPECT_EQ(link.Status().state, LinkState::kConnected);
        c.mend(outbox);
        link.Publish({Value("PLC1/A", ++value)});
        ASSERT_TRUE(host.ReceiveUntil(
            [&](const Messages& m) {
                return !DataValues(m, "PLC1/A").empty() && DataValues(m, "PLC1/A").back().first == value;
            },
            kLimit));
        std::vector<double> sent;
        for (const auto& [v, historical] : DataValues(host.messages(), "PLC1/A"))
            if (v >= first) sent.push_back(v);
        EXPECT_EQ(sent, (std::vector<double>{first, first + 1, first + 2}));
        EXPECT_TRUE(WaitUntil([&] { return link.Status().store_problem.empty(); }, kLimit));
    }
}

double ProcessCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// With the broker away and the store refusing, the link waits for its next try instead of
// trying the store over and over on a core the tick and the frames need.
TEST_F(PlantLinkTest, ARefusingStoreWithTheBrokerAwayLeavesTheProcessorIdle) {
    const auto outbox = Outbox();
    std::filesystem::create_directories(outbox.parent_path().parent_path());
    std::ofstream(outbox.parent_path()) << "x";
    PlantLinkSettings settings;
    settings.port = UnusedLoopbackPort();
    settings.group_id = "Plant";
    settings.edge_node_id = "Line1";
    PlantLink link(settings, outbox);
    link.Publish({Value("PLC1/A", 1)});
    ASSERT_TRUE(WaitUntil([&] { return !link.Status().store_problem.empty(); }, kLimit));
    const double before = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_LT(ProcessCpuSeconds() - before, 0.5);
    EXPECT_EQ(LoggedLines("plant link store failed"), 1u);
}

// A listener on 127.0.0.1 that takes connections and never answers one.
class SilentBroker {
public:
    SilentBroker() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(socket_, 8);
        socklen_t length = sizeof address;
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~SilentBroker() {
        if (taken_ >= 0) ::close(taken_);
        ::close(socket_);
    }
    SilentBroker(const SilentBroker&) = delete;
    SilentBroker& operator=(const SilentBroker&) = delete;
    int port() const { return port_; }
    bool Took() {
        if (taken_ < 0) taken_ = ::accept(socket_, nullptr, nullptr);
        return taken_ >= 0;
    }

private:
    int socket_;
    int port_ = 0;
    int taken_ = -1;
};

// Closing the link while the broker has not answered its connect ends the try at once: the link
// never waits the answer out, so it never tells of a broker that did not answer.
TEST_F(PlantLinkTest, ClosingWhileABrokerIsSilentEndsTheTryAtOnce) {
    SilentBroker silent;
    PlantLinkSettings settings;
    settings.port = silent.port();
    settings.group_id = "Plant";
    settings.edge_node_id = "Line1";
    {
        PlantLink link(settings, Outbox());
        ASSERT_TRUE(WaitUntil([&] { return silent.Took(); }, kLimit));
        link.Publish({Value("PLC1/A", 1)});
        EXPECT_EQ(link.Status().state, LinkState::kConnecting);
    }
    EXPECT_EQ(LoggedLines("plant link lost"), 0u);
    // What it was handed stays for the next start.
    PlantOutbox outbox(Outbox(), 10);
    EXPECT_EQ(outbox.Count(), 1u);
}

// Past what memory keeps for a refusing store the oldest passes are dropped, logged once and
// counted, and the count stays once the store takes the rest.
TEST_F(PlantLinkTest, PassesDroppedBeforeTheStoreTookThemStayCounted) {
    const auto outbox = Outbox();
    std::filesystem::create_directories(outbox.parent_path().parent_path());
    std::ofstream(outbox.parent_path()) << "x";
    PlantLinkSettings settings;
    settings.port = UnusedLoopbackPort();
    settings.group_id = "Plant";
    settings.edge_node_id = "Line1";
    PlantLink link(settings, outbox);
    constexpr int kKeptInMemory = 10000;
    for (int i = 1; i <= kKeptInMemory + 5; ++i) link.Publish({Value("PLC1/A", i)});
    ASSERT_TRUE(WaitUntil([&] { return link.Status().dropped == 5; }, kLimit));
    EXPECT_EQ(LoggedLines("kept in memory are dropped"), 1u);
    std::filesystem::remove(outbox.parent_path());
    link.Publish({Value("PLC1/A", 0)});
    ASSERT_TRUE(WaitUntil([&] { return link.Status().store_problem.empty(); }, kLimit));
    EXPECT_EQ(link.Status().waiting, static_cast<std::size_t>(kKeptInMemory + 1));
    EXPECT_EQ(link.Status().dropped, 5u);
}

// A string larger than a store row of the history is kept and sent whole, and the values
// handed over after it are not held back by it.
TEST_F(PlantLinkTest, AHugeStringIsSentWholeAndHoldsNothingBack) {
    Broker broker(folder_.path());
    ASSERT_TRUE(broker.Start());
    PlantHost host(broker.url());
    ASSERT_TRUE(host.subscribed());
    PlantLink link(Settings(broker), Outbox());
    ASSERT_TRUE(WaitUntil([&] { return link.Status().state == LinkState::kConnected; }, kLimit));
    SparkplugMetric text;
    text.name = "PLC1/Recipe";
    text.type = SparkplugType::String;
    text.value = std::string(100 * 1024, 'x') + "end";
    link.Publish({text});
    link.Publish({Value("PLC1/A", 1)});
    ASSERT_TRUE(host.ReceiveUntil([](const Messages& m) { return DataValues(m, "PLC1/A").size() == 1; }, kLimit));
    std::vector<std::string> texts;
    for (const auto& message : host.messages())
        if (const json* metric = message["topic"] == kData ? FindMetric(message, "PLC1/Recipe") : nullptr)
            texts.push_back((*metric)["value"].get<std::string>());
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], std::get<std::string>(text.value));
    EXPECT_TRUE(link.Status().store_problem.empty());
    EXPECT_TRUE(WaitUntil([&] { return link.Status().waiting == 0; }, kLimit));
}

struct RefusalCase {
    const char* name;
    const char* ca;  // the authority the station trusts
    const char* password;
    LinkState state;
    const char* reason_part;
};

// A broker that takes messages but never acknowledges them: the session is ended when the oldest
// has waited its time, said as lost with the reason, and what was sent stays kept for the next one.
TEST_F(PlantLinkTest, ABrokerThatNeverAcknowledgesEndsTheSessionAndKeepsWhatWasSent) {
    PeerProcess broker(
        {"/usr/bin/python3", "-u", std::string(RIDIDOD_SOURCE_DIR) + "/tools/peers/unacknowledging_broker.py"});
    const std::string ready = broker.readLine(15000);
    ASSERT_EQ(ready.rfind("READY ", 0), 0u) << ready;
    PlantLinkSettings settings;
    settings.port = std::atoi(ready.c_str() + 6);
    settings.group_id = "Plant";
    settings.edge_node_id = "Line1";
    settings.acknowledge_seconds = 1;
    PlantLink link(settings, Outbox());
    ASSERT_TRUE(WaitUntil([&] { return link.Status().state == LinkState::kConnected; }, kLimit));
    for (int i = 1; i <= 3; ++i) link.Publish({Value("PLC1/A", i)});
    ASSERT_TRUE(WaitUntil([&] { return link.Status().state == LinkState::kWaiting; }, kLimit));
    EXPECT_NE(link.Status().reason.find("未确认"), std::string::npos) << link.Status().reason;
    EXPECT_EQ(link.Status().waiting, 3u);
}

// A broker with TLS and a password file: the right authority and password connect; a wrong
// password or a certificate the station does not trust is refused with the reason, tried again
// later and later, and logged once.
TEST_F(PlantLinkTest, RefusedConnectionsAreToldPacedAndLoggedOnce) {
    ASSERT_TRUE(MakeServerCertificate(folder_.path(), "plant"));
    ASSERT_TRUE(MakeServerCertificate(folder_.path(), "stranger"));
    const auto passwords = folder_.path() / "passwords";
    ASSERT_TRUE(MakePasswordFile(passwords, "station", "secret"));
    const std::string base = folder_.path() / "plant";
    Broker broker(folder_.path(), {passwords.string(), base + "-ca.pem", base + "-server.pem", base + "-server.key"});
    ASSERT_TRUE(broker.Start());

    const RefusalCase cases[] = {
        {"trusted, right password", "plant", "secret", LinkState::kConnected, ""},
        {"wrong password", "plant", "guess", LinkState::kRefused, "not authorised"},
        {"untrusted certificate", "stranger", "secret", LinkState::kRefused, "TLS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HmiLogger::Instance().ClearRecent();
        PlantLinkSettings settings = Settings(broker);
        settings.ca_file = (folder_.path() / c.ca).string() + "-ca.pem";
        settings.user = "station";
        settings.password = c.password;
        // The editor's test gives the same verdict and publishes nothing.
        const ConnectionTest test = TestBrokerConnection(settings);
        EXPECT_EQ(test.connected, c.state == LinkState::kConnected) << test.text;
        EXPECT_NE(test.text.find(c.reason_part), std::string::npos) << test.text;
        PlantLink link(settings, folder_.path() / c.ca / "plant_link" / "line.hmi.sqlite");
        ASSERT_TRUE(WaitUntil([&] { return link.Status().state == c.state; }, kLimit)) << link.Status().reason;
        if (c.state == LinkState::kConnected) continue;
        const auto first = link.Status();
        EXPECT_NE(first.reason.find(c.reason_part), std::string::npos) << first.reason;
        // The next tries come one second, then two seconds apart.
        ASSERT_TRUE(WaitUntil([&] { return link.Status().next_try > first.next_try; }, kLimit));
        const auto second = link.Status();
        EXPECT_GE(second.next_try - first.next_try, std::chrono::milliseconds(1900));
        EXPECT_EQ(second.state, c.state);
        EXPECT_EQ(LoggedLines("plant link refused"), 1u);
        ExpectEachChangeLoggedOnce();
    }
}

}  // namespace
}  // namespace hmi::plant_link
