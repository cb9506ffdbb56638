/*
 * Runs both directions of the exchange with the vision program over two shared channels. Poll
 * reads the newest snapshot, lets Accept match its replies to the pending commands, applies the
 * liveness and deadline rules and then writes a request with the wanted views and whatever is
 * still pending. QueueCommand only appends to that list; a later Poll sends it. Outcomes of
 * parameter writes gather in results_ until TakeCommandResults collects them.
 */
#include "vision/hmi_vision_link.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

#include "platform/boot_clock.h"
#include "vision/hmi_vision_packet.h"

namespace {

constexpr std::uint64_t kAliveMs = 2000;
constexpr std::uint64_t kCommandDeadlineMs = 1000;
constexpr std::uint64_t kRequestPeriodMs = 50;
constexpr std::size_t kMaxPending = 64;
constexpr const char* kDisconnectedText = "视觉连接已断开，旧数据不可用于控制";

bool IsParameterAction(int action) { return action == kHmiVisionSetNumber || action == kHmiVisionSetText; }

}  // namespace

std::string HmiVisionLink::ChannelKey(const std::string& directory) {
    // The vision program hashes the UTF-16 code units of the same path; ASCII letters fold to lower case.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    // The folding makes "/Opt/Vision" and "/opt/vision" give one key; letters outside ASCII keep
    // their case.
    auto mix = [&hash](std::uint32_t unit) {
        if (unit >= 'A' && unit <= 'Z') unit += 'a' - 'A';
        hash ^= unit;
        hash *= 0x100000001b3ull;
    };
    for (std::size_t at = 0; at < directory.size();) {
        const auto lead = static_cast<unsigned char>(directory[at]);
        const int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
        std::uint32_t point = extra == 0 ? lead : extra == 1 ? lead & 0x1Fu : extra == 2 ? lead & 0x0Fu : lead & 0x07u;
        // A stray continuation byte or a sequence cut off by the end is hashed as U+FFFD and skips
        // one byte. With two bytes left and extra at 2, three are needed, so this branch is taken.
        if (extra < 0 || directory.size() - at <= static_cast<std::size_t>(extra)) {
            mix(0xFFFDu);
            ++at;
            continue;
        }
        // Each further byte adds six bits: E8 A7 86 gives 8, then 0x227, then 0x89C6.
        for (int i = 1; i <= extra; ++i)
            point = (point << 6) | (static_cast<unsigned char>(directory[at + static_cast<std::size_t>(i)]) & 0x3Fu);
        at += static_cast<std::size_t>(extra) + 1;
        // Points beyond 16 bits are hashed as a surrogate pair: 0x1F600 is reduced to 0xF600 and
        // mixes 0xD83D, then 0xDE00.
        if (point >= 0x10000) {
            point -= 0x10000;
            mix(0xD800u + (point >> 10));
            mix(0xDC00u + (point & 0x3FFu));
        } else {
            mix(point);
        }
    }
    return std::to_string(hash);
}

std::uint64_t HmiVisionLink::NewSessionId() {
    try {
        std::random_device device;
        const std::uint64_t id = (static_cast<std::uint64_t>(device()) << 32) | device();
        return id == 0 ? 1 : id;
    } catch (const std::exception&) {
        throw std::runtime_error("无法生成本机连接会话");
    }
}

HmiVisionLink::HmiVisionLink(const std::string& directory, Clock clock)
    : clock_(clock ? std::move(clock) : Clock(hmi::platform::BootMilliseconds)) {
    const std::string key = ChannelKey(directory);
    snapshot_channel_ = HmiSharedChannel::Open("VisionSnapshot." + key, kHmiVisionSnapshotCapacity);
    request_channel_ = HmiSharedChannel::Open("VisionRequest." + key, kHmiVisionRequestCapacity);
    session_ = NewSessionId();
}

bool HmiVisionLink::IsConnected() const {
    const std::uint64_t now = clock_();
    // A snapshot stamped 5000 counts as alive from 5000 to 6999; a stamp ahead of the clock does
    // not count as connected.
    return snapshot_.epoch != 0 && snapshot_.stamp != 0 && now >= snapshot_.stamp && now - snapshot_.stamp < kAliveMs;
}

std::vector<HmiVisionCommandResult> HmiVisionLink::TakeCommandResults() {
    std::vector<HmiVisionCommandResult> taken;
    taken.swap(results_);
    return taken;
}

void HmiVisionLink::Fail(const HmiVisionCommand& command, const std::string& text) {
    status_ = text;
    if (IsParameterAction(command.action)) results_.push_back({command.id, command.key, text, false});
}

void HmiVisionLink::FailAll(const std::string& text) {
    // With nothing pending the status stays as it was, which is why Poll also sets the
    // disconnected text itself.
    for (const HmiVisionCommand& command : pending_) Fail(command, text);
    pending_.clear();
}

bool HmiVisionLink::QueueCommand(int action, int flow, std::string key, double value, std::string text) {
    if (!IsConnected()) {
        status_ = "视觉未连接，命令未发送";
        return false;
    }
    if (pending_.size() >= kMaxPending || flow < 0 || !std::isfinite(value) || text.size() > kHmiVisionTextLimit) {
        status_ = "命令参数无效或队列已满";
        return false;
    }
    pending_.push_back(
        {next_command_id_++, snapshot_.epoch, clock_(), action, flow, std::move(key), value, std::move(text)});
    status_ = "命令已排队，等待视觉程序确认";
    // Lifts the 50 ms spacing between requests, so the next Poll need not hold the command back.
    last_request_write_ = 0;
    return true;
}

void HmiVisionLink::Accept(HmiVisionSnapshot&& fresh) {
    // Cancelling comes before the reply matching, so a reply from the new epoch cannot settle a
    // command queued under the old one. The first snapshot finds epoch 0 stored and cancels
    // nothing.
    if (snapshot_.epoch != 0 && snapshot_.epoch != fresh.epoch) FailAll("视觉工程已切换，旧命令已取消");
    // Command ids restart at 1 with each link, so replies meant for another session could carry
    // the same numbers and are skipped.
    if (fresh.client_session == session_) {
        for (const HmiVisionReply& reply : fresh.replies) {
            for (auto command = pending_.begin(); command != pending_.end(); ++command) {
                if (command->id != reply.command_id) continue;
                status_ = reply.accepted ? reply.message : "拒绝：" + reply.message;
                if (IsParameterAction(command->action))
                    results_.push_back({command->id, command->key, status_, reply.accepted});
                pending_.erase(command);
                break;
            }
        }
    }
    snapshot_ = std::move(fresh);
}

void HmiVisionLink::Poll(const std::vector<HmiVisionSubscription>& views) {
    const std::uint64_t now = clock_();
    if (snapshot_channel_->Read(packet_, snapshot_sequence_)) {
        HmiVisionSnapshot fresh;
        const std::string reason = ParseVisionSnapshot(packet_, fresh);
        if (reason.empty())
            Accept(std::move(fresh));
        else
            status_ = "视觉数据被拒绝: " + reason;
    }
    if (!IsConnected()) {
        snapshot_.frames.clear();
        for (HmiVisionValue& value : snapshot_.values) value.valid = false;
        FailAll(kDisconnectedText);
        status_ = kDisconnectedText;
    }
    for (auto command = pending_.begin(); command != pending_.end();) {
        // A command created at 1000 is kept at 2000 and fails at 2001. Replies were taken in
        // above, so one that arrives with this very poll still counts.
        if (now - command->created > kCommandDeadlineMs) {
            Fail(*command, "视觉命令未在期限内确认，不会自动重放");
            command = pending_.erase(command);
        } else {
            ++command;
        }
    }
    if (now - last_request_write_ < kRequestPeriodMs) return;
    request_stamp_ = now;
    views_.assign(views.begin(),
                  views.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(views.size(), kHmiVisionMaxViews)));
    try {
        // The channel holds only the latest payload, so each request repeats the whole pending
        // list and one overwritten unread loses no command. A refused write leaves
        // last_request_write_ alone, and the next Poll tries again.
        if (request_channel_->Write(BuildVisionRequest({session_, request_stamp_, views_, pending_})))
            last_request_write_ = now;
    } catch (const std::exception& failure) {
        status_ = failure.what();
    }
}
