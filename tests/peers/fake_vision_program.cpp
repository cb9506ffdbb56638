// A stand-in for the vision program: publishes snapshots on the shared channels of one channel
// key, applies each command of the requests once and replies, and misbehaves on demand.
//
//   fake_vision_program <channel key> <mode> [period ms]
//
// Modes: normal, stale, epoch-change, project-switch, id-number, frames-17, frame-2049,
// extra-byte, missing-byte, kind-3, non-finite, refuse, die-holding-lock, other-capacity.
// Prints "READY" once the channels are open and "APPLIED <session> <id> <action> <key>" per
// command taken into effect.

#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/boot_clock.h"
#include "platform/shared_memory.h"
#include "vision/hmi_shared_channel.h"

namespace {

using nlohmann::ordered_json;

// The capacities are 24 MiB for snapshots and 2 MiB for requests, passed to Open when the channels
// are set up.
constexpr std::uint32_t kSnapshotCapacity = 25165824u;
constexpr std::uint32_t kRequestCapacity = 2097152u;
constexpr int kFaultAfterMs = 400;

// A kind other than 0 makes the snapshot carry the text next to the number; with kind 0 the text
// is left out.
struct Parameter {
    double value = 0.0;
    std::string text;
    int kind = 0;
};

// Everything the program remembers between rounds. Only the main loop touches it, so it has no
// lock.
struct State {
    std::string mode;
    std::uint64_t started = 0;
    std::uint64_t cycle = 1;
    std::uint64_t session = 0;
    // Pairs of session and command id already handled. The set is not cleared on a session change,
    // so an old command stays known if its session comes back.
    std::set<std::pair<std::uint64_t, std::uint64_t>> applied;
    ordered_json replies = ordered_json::array();
    std::map<std::string, Parameter> parameters{{"param.exposure", {12.5, "", 0}}, {"param.recipe", {0, "A01", 1}}};
    std::vector<std::pair<int, int>> views;
    // Becomes true 400 ms after started and stays true. Main must set started before the loop,
    // since the initial 0 would count from the clock's own zero.
    bool faulted() const { return hmi::platform::BootMilliseconds() - started >= kFaultAfterMs; }
};

// Lays out a packet as a 4-byte directory length in host byte order, the JSON directory, then the
// preview bytes, all 0x7F. A 300-byte directory with 48 preview bytes gives 352 bytes.
std::vector<std::uint8_t> Packet(const std::string& directory, std::size_t preview_bytes) {
    std::vector<std::uint8_t> packet(4 + directory.size() + preview_bytes, 0x7F);
    const auto length = static_cast<std::uint32_t>(directory.size());
    std::memcpy(packet.data(), &length, 4);
    std::memcpy(packet.data() + 4, directory.data(), directory.size());
    return packet;
}

void TakeRequest(State& state, const std::vector<std::uint8_t>& packet) {
    if (packet.size() < 4) return;
    std::uint32_t length = 0;
    std::memcpy(&length, packet.data(), 4);
    const auto* text = reinterpret_cast<const char*>(packet.data() + 4);
    // With exceptions switched off, broken JSON yields a discarded value, which the object test
    // below turns away.
    const ordered_json request = ordered_json::parse(text, text + length, nullptr, false);
    if (!request.is_object() || request.value("kind", "") != "request") return;
    const std::uint64_t session = std::stoull(request.value("session", "0"));
    // Replies belong to one session, so a new session starts with an empty list and its snapshots
    // do not carry answers to the previous one.
    if (session != state.session) {
        state.session = session;
        state.replies = ordered_json::array();
    }
    // Each request carries the full list of views, so the old list is replaced, not extended.
    state.views.clear();
    for (const auto& view : request["views"]) state.views.emplace_back(view.value("flow", 0), view.value("node", 0));
    for (const auto& command : request["commands"]) {
        const std::uint64_t id = std::stoull(command.value("id", "0"));
        // The pair is recorded before the command is applied. If the same request is read twice,
        // the second pass skips the command with no new line and no new reply.
        if (!state.applied.insert({session, id}).second) continue;
        const bool refuse = state.mode == "refuse";
        const int action = command.value("action", -1);
        const std::string key = command.value("key", "");
        // Action 3 sets the number and action 4 the text. An unknown key creates a parameter of
        // kind 0, which later snapshots then list. Other actions change nothing but are still
        // acknowledged.
        if (!refuse && action == 3) state.parameters[key].value = command.value("value", 0.0);
        if (!refuse && action == 4) state.parameters[key].text = command.value("text", "");
        // The line is printed in refuse mode too, where the parameters stay as they were and the
        // reply carries accepted 0.
        std::printf("APPLIED %llu %llu %d %s\n", static_cast<unsigned long long>(session),
                    static_cast<unsigned long long>(id), action, key.c_str());
        // Output to a pipe is buffered in blocks, so without the flush a waiting reader would not
        // see the line in time.
        std::fflush(stdout);
        state.replies.push_back(
            {{"id", std::to_string(id)}, {"accepted", refuse ? 0 : 1}, {"message", refuse ? "参数越界" : "已执行"}});
        // Snapshots repeat the whole reply list, so it is held to the newest 64; the 65th reply
        // pushes out the first.
        if (state.replies.size() > 64) state.replies.erase(state.replies.begin());
    }
}

// Builds the next snapshot from the state and advances the cycle. The selected fault changes
// either the directory or the number of preview bytes, so the two disagree only in the modes meant
// for that.
std::vector<std::uint8_t> Snapshot(State& state) {
    const bool late = state.faulted();
    // Every fault starts after a period of good snapshots, so the link is connected when it comes.
    const std::string mode = late ? state.mode : "normal";
    ordered_json directory;
    directory["protocol"] = 1;
    directory["kind"] = "snapshot";
    const std::uint64_t epoch = mode == "epoch-change" && late ? 8 : 7;
    // The epoch normally travels as a decimal string; this mode sends the same value as a JSON
    // number, so only its type is wrong.
    if (mode == "id-number")
        directory["epoch"] = epoch;
    else
        directory["epoch"] = std::to_string(epoch);
    directory["stamp"] = std::to_string(hmi::platform::BootMilliseconds());
    directory["project"] = mode == "project-switch" && late ? "线体B" : "线体A";
    directory["sources"] = ordered_json::array({{{"flow", 1}, {"node", 0}, {"name", "流程1"}},
                                                {{"flow", 1}, {"node", 2}, {"name", "定位"}},
                                                {{"flow", 2}, {"node", 0}, {"name", "流程2"}}});
    directory["client_session"] = std::to_string(state.session);
    ordered_json values = ordered_json::array();
    values.push_back({{"key", "result.count"},
                      {"label", "计数"},
                      {"value", static_cast<double>(state.cycle)},
                      {"valid", 1},
                      {"writable", 0}});
    for (const auto& [key, parameter] : state.parameters) {
        // In kind-3 mode each parameter carries the value kind 3, while the stored kind still
        // decides whether text is added.
        ordered_json entry{{"key", key}, {"label", key},  {"value", parameter.value},
                           {"valid", 1}, {"writable", 1}, {"value_kind", mode == "kind-3" ? 3 : parameter.kind}};
        if (parameter.kind != 0) entry["text"] = parameter.text;
        values.push_back(std::move(entry));
    }
    directory["values"] = std::move(values);
    ordered_json frames = ordered_json::array();
    std::size_t preview_bytes = 0;
    // Each frame takes width times 3 rows times 4 bytes: 48 bytes normally, 816 for 17 frames, and
    // 24588 for one frame 2049 wide. These fit the channel easily, so it is the count or the width
    // that is out of the ordinary.
    const int count = mode == "frames-17" ? 17 : 1;
    const int side = mode == "frame-2049" ? 2049 : 4;
    for (int i = 0; i < count; ++i) {
        frames.push_back(
            {{"flow", 1}, {"node", 2}, {"width", side}, {"height", 3}, {"cycle", std::to_string(state.cycle)}});
        preview_bytes += static_cast<std::size_t>(side) * 3 * 4;
    }
    directory["frames"] = std::move(frames);
    directory["replies"] = state.replies;
    // The directory keeps describing 48 bytes of preview while the packet carries 49 or 47.
    if (mode == "extra-byte") preview_bytes += 1;
    if (mode == "missing-byte") preview_bytes -= 1;
    std::string json = directory.dump();
    // The JSON library writes an infinite number as null, so the finished text is edited instead.
    // 1e999 is valid JSON syntax but exceeds the range of a double. The search needs
    // param.exposure to be still at 12.5.
    if (mode == "non-finite") {
        const std::string finite = "\"value\":12.5";
        json.replace(json.find(finite), finite.size(), "\"value\":1e999");
    }
    // Advanced last, so result.count and the frame's cycle agree within one snapshot.
    ++state.cycle;
    return Packet(json, preview_bytes);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: fake_vision_program <channel key> <mode> [period ms]\n");
        return 2;
    }
    State state;
    state.mode = argv[2];
    const int period = argc > 3 ? std::atoi(argv[3]) : 50;
    const std::string snapshot_name = "VisionSnapshot." + std::string(argv[1]);
    // In other-capacity mode the snapshot channel is opened at half size, 12 MiB, so its capacity
    // differs from that of a peer using the full size.
    const auto snapshot_channel = HmiSharedChannel::Open(
        snapshot_name, state.mode == "other-capacity" ? kSnapshotCapacity / 2 : kSnapshotCapacity);
    const auto request_channel = HmiSharedChannel::Open("VisionRequest." + std::string(argv[1]), kRequestCapacity);
    if (!snapshot_channel->error.empty() || !request_channel->error.empty()) {
        std::printf("FAILED %s%s\n", snapshot_channel->error.c_str(), request_channel->error.c_str());
        return 1;
    }
    std::printf("READY\n");
    std::fflush(stdout);
    // The fault delay counts from here, after the channels are open, so a slow start does not
    // shorten the period of good snapshots.
    state.started = hmi::platform::BootMilliseconds();
    std::uint64_t request_sequence = 0;
    std::vector<std::uint8_t> request;
    for (;;) {
        // Here the channel only has to exist with its odd size. The process keeps it open and
        // neither reads nor writes.
        if (state.mode == "other-capacity") {
            std::this_thread::sleep_for(std::chrono::milliseconds(period));
            continue;
        }
        // Requests are taken before the snapshot is built, so the replies leave in the same round.
        if (request_channel->Read(request, request_sequence)) TakeRequest(state, request);
        // Opens the snapshot channel's own lock by name and takes it. If it cannot be had within
        // the timeout, the loop carries on and tries again next round.
        if (state.mode == "die-holding-lock" && state.faulted()) {
            std::string error;
            auto lock =
                hmi::platform::SharedLock::Open(HmiSharedChannel::ObjectName(snapshot_name) + ".lock", 1000, error);
            const auto locked = lock ? lock->TimedLock(1000) : hmi::platform::SharedLockResult::Failed;
            if (locked == hmi::platform::SharedLockResult::Acquired) {
                std::printf("HOLDING\n");
                std::fflush(stdout);
                // SIGKILL cannot be handled and runs no destructors, so the process ends without
                // unlocking. HOLDING is flushed first because nothing can be printed afterwards.
                std::raise(SIGKILL);
            }
        }
        // In stale mode only the writing stops; the process lives on and still takes requests, so
        // the last snapshot simply grows old.
        if (!(state.mode == "stale" && state.faulted())) snapshot_channel->Write(Snapshot(state));
        std::this_thread::sleep_for(std::chrono::milliseconds(period));
    }
}
