#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vision/hmi_shared_channel.h"
#include "vision/vision_snapshot.h"

inline constexpr std::uint32_t kHmiVisionSnapshotCapacity = 25165824u;
inline constexpr std::uint32_t kHmiVisionRequestCapacity = 2097152u;

// The protocol engine of one vision directory: reads and checks the vision program's snapshots,
// queues the commands sent to it, writes the requests and applies the liveness, epoch, session
// and deadline rules. GUI thread only; nothing here waits or throws once constructed.
class HmiVisionLink {
public:
    using Clock = std::function<std::uint64_t()>;

    // Opens both channels of the directory (a failed one stays and refuses traffic). The clock
    // reads milliseconds of the clock shared with the vision program. Throws std::runtime_error
    // ("无法生成本机连接会话") when no session id can be drawn.
    explicit HmiVisionLink(const std::string& directory, Clock clock = {});

    static std::string ChannelKey(const std::string& directory);
    static std::uint64_t NewSessionId();

    void Poll(const std::vector<HmiVisionSubscription>& views);
    bool QueueCommand(int action, int flow, std::string key, double value, std::string text);
    bool IsConnected() const;

    const HmiVisionSnapshot& snapshot() const { return snapshot_; }
    std::uint64_t snapshot_sequence() const { return snapshot_sequence_; }
    std::uint64_t session() const { return session_; }
    const std::string& status() const { return status_; }
    std::uint64_t next_command_id() const { return next_command_id_; }
    const std::vector<HmiVisionCommand>& pending() const { return pending_; }
    std::vector<HmiVisionCommandResult> TakeCommandResults();

    const HmiSharedChannel& snapshot_channel() const { return *snapshot_channel_; }
    const HmiSharedChannel& request_channel() const { return *request_channel_; }

private:
    void Fail(const HmiVisionCommand& command, const std::string& text);
    void FailAll(const std::string& text);
    void Accept(HmiVisionSnapshot&& fresh);

    Clock clock_;
    std::unique_ptr<HmiSharedChannel> snapshot_channel_;
    std::unique_ptr<HmiSharedChannel> request_channel_;
    HmiVisionSnapshot snapshot_;
    std::uint64_t session_ = 0;
    std::uint64_t snapshot_sequence_ = 0;
    std::vector<HmiVisionSubscription> views_;
    std::uint64_t request_stamp_ = 0;
    std::vector<HmiVisionCommand> pending_;
    std::uint64_t next_command_id_ = 1;
    std::uint64_t last_request_write_ = 0;
    std::string status_ = "等待视觉程序连接";
    std::vector<HmiVisionCommandResult> results_;
    std::vector<std::uint8_t> packet_;
};
