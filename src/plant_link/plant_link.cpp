#include "plant_link/plant_link.h"

#include <mosquitto.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>

#include "model/logging/hmi_logger.h"
#include "plant_link/plant_outbox.h"
#include "plant_link/sparkplug_topic.h"
#include "platform/error_text.h"

namespace hmi::plant_link {

namespace {

constexpr auto kLongestBackoff = std::chrono::seconds(60);
constexpr auto kConnackWait = std::chrono::seconds(5);
constexpr auto kDeathWait = std::chrono::seconds(1);
constexpr std::size_t kInFlight = 32;
constexpr auto kStoreRetry = std::chrono::seconds(1);
// Batches kept in memory while the store cannot take them; past this the oldest are dropped.
constexpr std::size_t kUnstoredBatches = 10000;
constexpr const char* kRebirthMetric = "Node Control/Rebirth";

void Log(HmiLogLevel level, const std::string& message) {
    HmiLogger::Instance().Write(level, "HMI-PlantLink", message);
}

std::uint64_t NowMs() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

void InitLibraryOnce() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

SparkplugMetric BirthDeathSeqMetric(std::uint64_t value) {
    SparkplugMetric metric;
    metric.name = "bdSeq";
    metric.timestamp_ms = NowMs();
    metric.type = SparkplugType::Int64;
    metric.value = static_cast<std::int64_t>(value);
    return metric;
}

std::string SingleMetricPayload(const SparkplugMetric& metric, std::optional<std::uint64_t> seq) {
    std::string kept;
    AppendKeptMetric(kept, metric);
    return *EncodePayload(NowMs(), seq, kept, false);
}

// Metrics of one pass as messages of at most the store's message size, in their order.
std::vector<OutboxMessage> AsMessages(const std::vector<SparkplugMetric>& metrics) {
    std::vector<OutboxMessage> messages;
    const auto created = static_cast<std::int64_t>(NowMs());
    std::string kept;
    for (const auto& metric : metrics) {
        std::string one;
        AppendKeptMetric(one, metric);
        if (!kept.empty() && kept.size() + one.size() > PlantOutbox::kMessageBytes) {
            messages.push_back({0, created, std::move(kept)});
            kept.clear();
        }
        kept += one;
    }
    if (!kept.empty()) messages.push_back({0, created, std::move(kept)});
    return messages;
}

std::string Endpoint(const PlantLinkSettings& settings) { return settings.host + ":" + std::to_string(settings.port); }

}  // namespace

// One session with the broker: made for each try and thrown away when it ends, so that nothing
// the library still held from a lost session is sent again behind the outbox's back.
struct PlantLink::Connection {
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        if (handle != nullptr) mosquitto_destroy(handle);
    }

    mosquitto* handle = nullptr;
    bool connack = false;
    int connack_code = -1;
    bool lost = false;
    std::string last_error;                 // the library's own words for a failed handshake
    std::map<int, std::int64_t> in_flight;  // message id -> outbox id
    // When the broker last acknowledged, or a message went out with none in flight.
    std::chrono::steady_clock::time_point last_progress{};
    std::vector<std::int64_t> acknowledged;
    std::int64_t last_sent = 0;
    std::int64_t historical_through = 0;                       // kept before this session's birth
    std::deque<std::pair<std::string, std::string>> commands;  // topic, payload
};

PlantLink::PlantLink(PlantLinkSettings settings, std::filesystem::path outbox_database, std::size_t capacity)
    : settings_(std::move(settings)), outbox_(std::make_unique<PlantOutbox>(std::move(outbox_database), capacity)) {
    InitLibraryOnce();
    status_.capacity = capacity;
    thread_ = std::thread([this] { Run(); });
}

PlantLink::~PlantLink() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    stopping_ = true;
    wake_.notify_all();
    thread_.join();
}

void PlantLink::Publish(std::vector<SparkplugMetric> metrics) {
    if (metrics.empty()) return;
    {
        std::lock_guard lock(mutex_);
        submitted_.push_back({std::move(metrics), nullptr, {}});
    }
    wake_.notify_one();
}

void PlantLink::PublishTagChanges(MetricNames names, std::vector<TagChange> changes) {
    if (changes.empty() || !names) return;
    {
        std::lock_guard lock(mutex_);
        submitted_.push_back({{}, std::move(names), std::move(changes)});
    }
    wake_.notify_one();
}

PlantLinkStatus PlantLink::Status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

void PlantLink::SetState(LinkState state, const std::string& reason) {
    const auto wait = next_try_ - std::chrono::steady_clock::now();
    const auto next = std::chrono::system_clock::now() +
                      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::max(wait, wait.zero()));
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        changed = status_.state != state || status_.reason != reason;
        status_.state = state;
        status_.reason = reason;
        status_.next_try = state == LinkState::kConnected ? std::chrono::system_clock::time_point{} : next;
    }
    if (!changed) return;
    const std::string broker = " broker=" + Endpoint(settings_);
    const std::string retry = "; next try in " + std::to_string(backoff_.count()) + " s";
    switch (state) {
    case LinkState::kConnected: Log(HmiLogLevel::Info, "plant link connected" + broker); break;
    case LinkState::kWaiting: Log(HmiLogLevel::Warn, "plant link lost" + broker + ": " + reason + retry); break;
    case LinkState::kRefused: Log(HmiLogLevel::Error, "plant link refused" + broker + ": " + reason + retry); break;
    case LinkState::kConnecting: break;
    }
}

void PlantLink::TellStoreProblem(const std::string& problem) {
    std::lock_guard lock(mutex_);
    if (status_.store_problem != problem) Log(HmiLogLevel::Error, "plant link store failed: " + problem);
    status_.store_problem = problem;
}

void PlantLink::Run() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        lock.unlock();
        KeepSubmitted();
        if (!connection_ && std::chrono::steady_clock::now() >= next_try_) TryConnect();
        if (connection_) {
            SendBacklog();
            const int looped = mosquitto_loop(connection_->handle, 20, 1);
            RemoveAcknowledged();
            while (connection_ && !connection_->commands.empty()) {
                auto [topic, payload] = std::move(connection_->commands.front());
                connection_->commands.pop_front();
                mosquitto_message message{};
                message.topic = topic.data();
                message.payload = payload.data();
                message.payloadlen = static_cast<int>(payload.size());
                OnCommand(message);
            }
            if (looped != MOSQ_ERR_SUCCESS || connection_->lost) {
                const std::string reason =
                    looped == MOSQ_ERR_ERRNO ? platform::ErrorText(errno) : std::string(mosquitto_strerror(looped));
                Lose(connection_->lost ? "连接被代理服务器断开" : reason, LinkState::kWaiting);
            } else if (AcknowledgementOverdue()) {
                // A broker that takes messages but never acknowledges them is no link: what is kept
                // goes again after a new birth.
                Lose("代理服务器在 " + std::to_string(settings_.acknowledge_seconds) + " 秒内未确认已发送的消息",
                     LinkState::kWaiting);
            }
        }
        lock.lock();
        if (stop_) break;
        // What the store refused is tried again a while later, not at once: no spinning thread.
        if (!connection_ && (submitted_.empty() || store_failed_)) {
            const auto until =
                store_failed_ ? std::min(next_try_, std::chrono::steady_clock::now() + kStoreRetry) : next_try_;
            wake_.wait_until(lock, until, [this] { return stop_ || (!store_failed_ && !submitted_.empty()); });
        }
    }
    lock.unlock();
    KeepSubmitted();
    if (connection_) EndConnection(true);
}

void PlantLink::KeepSubmitted() {
    std::vector<Submission> batches;
    {
        std::lock_guard lock(mutex_);
        batches.swap(submitted_);
    }
    if (batches.empty()) {
        return;
    }
    std::vector<OutboxMessage> messages;
    for (auto& submission : batches) {
        for (const TagChange& change : submission.changes) {
            if (change.slot < submission.names->size())
                submission.metrics.push_back(TagMetric((*submission.names)[change.slot], change));
        }
        submission.changes.clear();
        const auto& batch = submission.metrics;
        for (const auto& metric : batch)
            if (!metric.transient) latest_[metric.name] = metric;
        auto made = AsMessages(batch);
        std::move(made.begin(), made.end(), std::back_inserter(messages));
    }
    try {
        const std::size_t dropped = outbox_->Append(messages);
        if (dropped > 0) {
            Log(HmiLogLevel::Error,
                "plant link store full: " + std::to_string(dropped) + " oldest messages dropped to keep the newest");
        }
        const std::size_t waiting = outbox_->Count();
        const std::uint64_t dropped_total = outbox_->Dropped();
        store_failed_ = false;
        dropping_unstored_ = false;
        std::lock_guard lock(mutex_);
        status_.waiting = waiting;
        // The store counts what it dropped; what was dropped before it could take it is added.
        status_.dropped = dropped_total + unstored_dropped_;
        status_.store_problem.clear();
    } catch (const std::exception& error) {
        // Kept in memory, in order, and tried again with the next batch.
        store_failed_ = true;
        TellStoreProblem(error.what());
        std::lock_guard lock(mutex_);
        batches.insert(batches.end(), std::make_move_iterator(submitted_.begin()),
                       std::make_move_iterator(submitted_.end()));
        submitted_ = std::move(batches);
        if (submitted_.size() > kUnstoredBatches) {
            const std::size_t excess = submitted_.size() - kUnstoredBatches;
            submitted_.erase(submitted_.begin(), submitted_.begin() + static_cast<std::ptrdiff_t>(excess));
            if (!dropping_unstored_)
                Log(HmiLogLevel::Error, "plant link store failed: the oldest passes kept in memory are dropped");
            dropping_unstored_ = true;
            unstored_dropped_ += excess;
            status_.dropped += excess;
        }
    }
}

namespace {

struct SessionOutcome {
    bool connected = false;
    LinkState state = LinkState::kWaiting;
    std::string reason;
    bool stopped = false;  // the link was closed before the broker answered
};

// Opens a session on `connection` with the settings: its handle made, the callbacks set and, when
// given, the death as its will. Waits for the broker's answer to the connect.
SessionOutcome OpenSession(PlantLink::Connection& connection, const PlantLinkSettings& settings,
                           const std::string& will_topic, const std::string& will,
                           const std::atomic<bool>* stopping = nullptr) {
    const std::string client_id = "rididod:" + settings.group_id + ":" + settings.edge_node_id;
    connection.handle = mosquitto_new(client_id.c_str(), true, &connection);
    mosquitto* handle = connection.handle;
    if (handle == nullptr) return {false, LinkState::kWaiting, "内存不足，无法建立连接"};
    using Connection = PlantLink::Connection;
    mosquitto_int_option(handle, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_log_callback_set(handle, [](mosquitto*, void* self, int level, const char* text) {
        if (level == MOSQ_LOG_ERR) static_cast<Connection*>(self)->last_error = text;
    });
    mosquitto_connect_callback_set(handle, [](mosquitto*, void* self, int code) {
        auto* c = static_cast<Connection*>(self);
        c->connack = true;
        c->connack_code = code;
    });
    mosquitto_disconnect_callback_set(handle,
                                      [](mosquitto*, void* self, int) { static_cast<Connection*>(self)->lost = true; });
    mosquitto_publish_callback_set(handle, [](mosquitto*, void* self, int mid) {
        auto* c = static_cast<Connection*>(self);
        const auto sent = c->in_flight.find(mid);
        if (sent == c->in_flight.end()) return;
        c->last_progress = std::chrono::steady_clock::now();
        c->acknowledged.push_back(sent->second);
        c->in_flight.erase(sent);
    });
    mosquitto_message_callback_set(handle, [](mosquitto*, void* self, const mosquitto_message* message) {
        auto* c = static_cast<Connection*>(self);
        c->commands.emplace_back(message->topic,
                                 std::string(static_cast<const char*>(message->payload),
                                             static_cast<std::size_t>(std::max(message->payloadlen, 0))));
    });
    if (!settings.user.empty()) {
        mosquitto_username_pw_set(handle, settings.user.c_str(),
                                  settings.password.empty() ? nullptr : settings.password.c_str());
    }
    if (!settings.ca_file.empty()) {
        const int tls =
            mosquitto_tls_set(handle, settings.ca_file.c_str(), nullptr,
                              settings.certificate_file.empty() ? nullptr : settings.certificate_file.c_str(),
                              settings.key_file.empty() ? nullptr : settings.key_file.c_str(), nullptr);
        if (tls != MOSQ_ERR_SUCCESS)
            return {false, LinkState::kRefused, std::string("TLS 设置无效（") + mosquitto_strerror(tls) + "）"};
    }
    if (!will_topic.empty()) {
        mosquitto_will_set(handle, will_topic.c_str(), static_cast<int>(will.size()), will.data(), 1, false);
    }
    int step = mosquitto_connect(handle, settings.host.c_str(), settings.port, settings.keepalive_seconds);
    // The handshake may end inside the connect or in the turns after it; either way it is a refusal.
    const auto deadline = std::chrono::steady_clock::now() + kConnackWait;
    // A link being closed stops waiting: closing the program never waits out a silent broker.
    while (step == MOSQ_ERR_SUCCESS && !connection.connack && !connection.lost &&
           std::chrono::steady_clock::now() < deadline) {
        if (stopping != nullptr && stopping->load()) return {false, LinkState::kWaiting, "", true};
        step = mosquitto_loop(handle, 50, 1);
    }
    if (step == MOSQ_ERR_TLS || connection.last_error.rfind("OpenSSL", 0) == 0) {
        const std::string detail = connection.last_error.empty() ? mosquitto_strerror(step) : connection.last_error;
        return {false, LinkState::kRefused, "TLS 握手失败（" + detail + "）"};
    }
    if (connection.connack && connection.connack_code != 0) {
        return {false, LinkState::kRefused,
                std::string("代理服务器拒绝连接（") + mosquitto_connack_string(connection.connack_code) + "）"};
    }
    if (step != MOSQ_ERR_SUCCESS) {
        return {false, LinkState::kWaiting,
                step == MOSQ_ERR_ERRNO ? platform::ErrorText(errno) : std::string(mosquitto_strerror(step))};
    }
    if (!connection.connack) {
        return {false, LinkState::kWaiting,
                connection.last_error.empty() ? "代理服务器未应答连接请求" : connection.last_error};
    }
    return {true, LinkState::kConnected, ""};
}

}  // namespace

ConnectionTest TestBrokerConnection(const PlantLinkSettings& settings) {
    InitLibraryOnce();
    PlantLink::Connection connection;
    const SessionOutcome outcome = OpenSession(connection, settings, "", "");
    if (!outcome.connected) return {false, outcome.reason};
    mosquitto_disconnect(connection.handle);
    return {true, "已连接代理服务器 " + Endpoint(settings) + "，连接已断开，未发布任何消息"};
}

void PlantLink::TryConnect() {
    // An id a topic cannot carry would leave every publish refused by the library, unseen.
    for (const auto& [id, what] :
         {std::pair{&settings_.group_id, "组编号"}, std::pair{&settings_.edge_node_id, "站点编号"}}) {
        if (const auto problem = SparkplugIdProblem(*id)) {
            Lose(what + *problem, LinkState::kRefused);
            return;
        }
    }
    connection_ = std::make_unique<Connection>();
    const std::string death = SingleMetricPayload(BirthDeathSeqMetric(birth_death_seq_), std::nullopt);
    const std::string death_topic = NodeTopic(settings_.group_id, settings_.edge_node_id, NodeMessage::kDeath);
    const SessionOutcome outcome = OpenSession(*connection_, settings_, death_topic, death, &stopping_);
    if (outcome.stopped) {
        connection_.reset();
        return;
    }
    if (!outcome.connected) {
        Lose(outcome.reason, outcome.state);
        return;
    }
    mosquitto* handle = connection_->handle;
    const std::string commands = NodeTopic(settings_.group_id, settings_.edge_node_id, NodeMessage::kCommand);
    const std::string device_commands = "spBv1.0/" + settings_.group_id + "/DCMD/" + settings_.edge_node_id + "/#";
    mosquitto_subscribe(handle, nullptr, commands.c_str(), 1);
    mosquitto_subscribe(handle, nullptr, device_commands.c_str(), 1);
    backoff_ = std::chrono::seconds(0);
    Birth();
    SetState(LinkState::kConnected, "");
}

void PlantLink::Birth() {
    std::string kept;
    AppendKeptMetric(kept, BirthDeathSeqMetric(birth_death_seq_));
    SparkplugMetric rebirth;
    rebirth.name = kRebirthMetric;
    rebirth.timestamp_ms = NowMs();
    rebirth.type = SparkplugType::Boolean;
    rebirth.value = false;
    AppendKeptMetric(kept, rebirth);
    for (const auto& [name, metric] : latest_) AppendKeptMetric(kept, metric);
    seq_ = 0;
    const std::string payload = *EncodePayload(NowMs(), seq_, kept, false);
    const std::string topic = NodeTopic(settings_.group_id, settings_.edge_node_id, NodeMessage::kBirth);
    mosquitto_publish(connection_->handle, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1,
                      false);
    // What was kept before this birth is sent as history; a message in flight when the session
    // ended is sent again.
    try {
        const auto oldest = outbox_->Oldest(1, 0);
        connection_->last_sent = oldest.empty() ? 0 : oldest.front().id - 1;
        const auto waiting = outbox_->Count();
        connection_->historical_through = connection_->last_sent + static_cast<std::int64_t>(waiting);
    } catch (const std::exception& error) {
        // A store that cannot be read keeps the session up: the backlog is sent once it can be.
        connection_->last_sent = 0;
        connection_->historical_through = 0;
        TellStoreProblem(error.what());
    }
}

void PlantLink::SendBacklog() {
    if (connection_->in_flight.size() >= kInFlight) return;
    std::vector<OutboxMessage> messages;
    try {
        messages = outbox_->Oldest(kInFlight - connection_->in_flight.size(), connection_->last_sent);
    } catch (const std::exception& error) {
        TellStoreProblem(error.what());
        return;
    }
    const std::string topic = NodeTopic(settings_.group_id, settings_.edge_node_id, NodeMessage::kData);
    for (const auto& message : messages) {
        seq_ = (seq_ + 1) % 256;
        const auto payload =
            EncodePayload(NowMs(), seq_, message.metrics, message.id <= connection_->historical_through);
        int mid = 0;
        if (!payload || mosquitto_publish(connection_->handle, &mid, topic.c_str(), static_cast<int>(payload->size()),
                                          payload->data(), 1, false) != MOSQ_ERR_SUCCESS) {
            return;
        }
        if (connection_->in_flight.empty()) connection_->last_progress = std::chrono::steady_clock::now();
        connection_->in_flight[mid] = message.id;
        connection_->last_sent = message.id;
    }
}

void PlantLink::RemoveAcknowledged() {
    if (!connection_ || connection_->acknowledged.empty()) return;
    try {
        outbox_->Remove(connection_->acknowledged);
        connection_->acknowledged.clear();
        const std::size_t waiting = outbox_->Count();
        std::lock_guard lock(mutex_);
        status_.waiting = waiting;
    } catch (const std::exception&) {
        // Sent again after the next birth: a duplicate, never a loss.
    }
}

void PlantLink::OnCommand(const mosquitto_message& message) {
    const std::string topic = message.topic;
    const auto metrics = DecodeCommandMetrics(
        std::string_view(static_cast<const char*>(message.payload), static_cast<std::size_t>(message.payloadlen)));
    const bool node_command = topic == NodeTopic(settings_.group_id, settings_.edge_node_id, NodeMessage::kCommand);
    bool rebirth = false;
    std::string refused;
    if (!metrics) {
        refused = "(not a payload)";
    } else {
        for (const auto& metric : *metrics) {
            if (node_command && metric.name == kRebirthMetric && metric.boolean.value_or(false)) {
                rebirth = true;
            } else {
                refused += (refused.empty() ? "" : ", ") + metric.name;
            }
        }
    }
    if (!refused.empty()) {
        Log(HmiLogLevel::Warn, "plant link command refused topic=" + topic + " metrics=" + refused +
                                   ": the station takes no writes from the broker");
        std::lock_guard lock(mutex_);
        ++status_.commands_refused;
    }
    if (rebirth) {
        Log(HmiLogLevel::Info, "plant link rebirth requested");
        Birth();
    }
}

void PlantLink::Lose(const std::string& reason, LinkState state) {
    connection_.reset();
    birth_death_seq_ = (birth_death_seq_ + 1) % 256;
    backoff_ = backoff_.count() == 0 ? std::chrono::seconds(1) : std::min(backoff_ * 2, kLongestBackoff);
    next_try_ = std::chrono::steady_clock::now() + backoff_;
    SetState(state, reason);
}

bool PlantLink::AcknowledgementOverdue() const {
    return !connection_->in_flight.empty() && std::chrono::steady_clock::now() - connection_->last_progress >
                                                  std::chrono::seconds(settings_.acknowledge_seconds);
}

void PlantLink::EndConnection(bool say_death) {
    mosquitto* handle = connection_->handle;
    if (say_death) {
        // A clean end drops the broker's will, so the death is said here.
        const std::string death = SingleMetricPayload(BirthDeathSeqMetric(birth_death_seq_), std::nullopt);
        const std::string topic = NodeTopic(settings_.group_id, settings_.edge_node_id, NodeMessage::kDeath);
        mosquitto_publish(handle, nullptr, topic.c_str(), static_cast<int>(death.size()), death.data(), 1, false);
        // The broker takes the death before the disconnect that follows it on the same connection, so
        // only its writing is waited for, never the broker's answer: whoever ends the link is not held.
        const auto deadline = std::chrono::steady_clock::now() + kDeathWait;
        while (mosquitto_want_write(handle) && std::chrono::steady_clock::now() < deadline) {
            if (mosquitto_loop_write(handle, 1) != MOSQ_ERR_SUCCESS) break;
        }
        RemoveAcknowledged();
    }
    mosquitto_disconnect(handle);
    if (mosquitto_want_write(handle)) mosquitto_loop_write(handle, 1);
    connection_.reset();
}

}  // namespace hmi::plant_link
