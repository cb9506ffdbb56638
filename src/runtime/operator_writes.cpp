/*
 * Follows operator writes from the moment they are queued until their result is known, and tells
 * each result on the widget and in the action trace. FollowOperatorWrite files a write under its
 * command id; ReportFollowedCompletion settles it when the lane answers, and ReportOverdueWrites
 * speaks up when no answer comes in time. Unanswered writes move to a per-tag list that waits for
 * a later reading. Failed releases that a lane keeps retrying move to a list of owed releases,
 * which ends with a confirmed release, a reconfigured lane or a stop. All these lists live in the
 * runtime state.
 */
#include "runtime/operator_writes.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "comm/io_records.h"
#include "comm/steady_time.h"
#include "model/records/enumerations.h"
#include "model/records/widget_feedback.h"
#include "platform/monotonic_clock.h"
#include "runtime/action_recording.h"
#include "runtime/runtime_state.h"
#include "runtime/runtime_tick.h"
#include "runtime/write_failure_text.h"

namespace hmi {
namespace {

constexpr int kQueueAgeMinMs = 250;
constexpr std::int64_t kOutcomeFeedbackMs = 8000;
constexpr const char* kNotReplayed = "未重发，请核对现场状态后再操作。";
constexpr const char* kReleaseUnknown = "输出可能仍为 ON，请核对现场状态。";
constexpr const char* kLaneSource = "通信通道";

// How long a write may take: its wait in the lane's queue, after which the lane cancels it, and
// one transaction, each bounded by the device's time-out.
int WriteLimitMs(const HmiDevice* device) {
    const int timeout = device != nullptr ? device->timeout_ms : 0;
    // A time-out of 1000 ms gives 2000 ms. A time-out of 100 ms, or no device, is raised to the
    // 250 ms minimum and gives 500 ms.
    return 2 * std::max(timeout, kQueueAgeMinMs);
}

HmiWidget* FindWidget(HmiProjectModel& model, int id) {
    // Id 0 belongs to the temporary widgets of event actions: they get no feedback, but their
    // results still reach the trace.
    if (id == 0) return nullptr;
    return model.widgets.FindIf([id](const HmiWidget& widget) { return widget.id == id; });
}

// The outcome on the widget's feedback and in the action trace at `level` (none when negative).
// A warning or an error tells a failure or an unknown outcome, never an accepted write.
void Report(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, const RuntimeState::FollowedWrite& write,
            const std::string& text, int level, bool accepted) {
    if (HmiWidget* widget = FindWidget(model, write.widget_id))
        SetWidgetFeedback(*widget, text, accepted, kOutcomeFeedbackMs);
    if (level >= 0) RecordAction(state, host, write.source, text, level);
}

// Levels -1 and 0 count as accepted, 1 and 2 as not. A caller that needs another pairing uses the
// longer form.
void Report(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, const RuntimeState::FollowedWrite& write,
            const std::string& text, int level) {
    Report(model, state, host, write, text, level, level <= 0);
}

// The owed releases of a tag settled by a release the lane wrote on its own.
void SettleOwedReleases(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, int tag_id,
                        const std::string& text) {
    // Owed releases are keyed by command id, so several can belong to one tag and the whole list
    // is searched. erase returns the next entry, which is why the loop advances by hand.
    for (auto it = state.owed_releases.begin(); it != state.owed_releases.end();) {
        if (it->second.tag_id != tag_id) {
            ++it;
            continue;
        }
        // Level -1 updates the widget alone, because ReportLaneRelease has already put this text
        // in the trace.
        Report(model, state, host, it->second, text, -1);
        it = state.owed_releases.erase(it);
    }
}

std::string TagAndDevice(HmiProjectModel& model, RuntimeState& state, const WriteCompletion& release) {
    const HmiTag* tag = FindTagToRead(model, state, release.tag_id);
    const HmiDevice* device = FindDevice(model, state, release.device_id);
    return (tag != nullptr ? tag->name : "变量 #" + std::to_string(release.tag_id)) + " ← 0（设备 " +
           (device != nullptr ? device->name : "未知") + "）";
}

// A release a lane wrote on its own, told in the trace; a confirmed one settles what its tag owed.
void ReportLaneRelease(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, const WriteCompletion& release,
                       const char* why) {
    const std::string text =
        std::string("松开（") + why + "）：" + TagAndDevice(model, state, release) + "：" + LaneReleaseText(release);
    RecordAction(state, host, kLaneSource, text, release.error.empty() ? 0 : 2);
    if (release.error.empty()) {
        SettleOwedReleases(model, state, host, release.tag_id, text);
        return;
    }
    // The release is still owed after a failure. The flag records how the latest try ended, for
    // the wording ReportStoppedLaneReleases uses later.
    for (auto& [id, owed] : state.owed_releases)
        if (owed.tag_id == release.tag_id) owed.last_try_unanswered = ResultUnknown(release.failure);
}

}  // namespace

// Call this after the write has been queued, since the command id is taken from pending_writes. A
// tag that is unknown, not read from a device or without a pending write is not followed.
void FollowOperatorWrite(HmiProjectModel& model, RuntimeState& state, const HmiWidget& widget, int tag_id,
                         const std::string& value_text, bool release) {
    const HmiTag* tag = FindTagToRead(model, state, tag_id);
    const auto pending = state.pending_writes.find(tag_id);
    if (tag == nullptr || tag->source != kHmiSourceDevice || pending == state.pending_writes.end()) return;
    const HmiDevice* device = FindDevice(model, state, tag->device_id);
    RuntimeState::FollowedWrite write;
    write.widget_id = widget.id;
    write.tag_id = tag_id;
    write.source = widget.id != 0 ? "控件 #" + std::to_string(widget.id) : widget.name;
    // Tag and device names are stored as text now, so later reports still name them if the project
    // has changed meanwhile.
    write.what = tag->name + " ← " + value_text + "（设备 " + (device != nullptr ? device->name : "未知") + "）";
    write.limit_ms = WriteLimitMs(device);
    write.deadline_ns = SteadyNowNs() + MillisecondsNs(write.limit_ms);
    write.release = release;
    // Keyed by command id, so two writes to one tag are followed separately when their ids differ.
    state.followed_writes[pending->second] = std::move(write);
}

std::string WrittenValueText(double value) {
    char text[32];
    // Eight significant digits without trailing zeros: 12.50 shows as 12.5, and 123456789 as
    // 1.2345679e+08.
    std::snprintf(text, sizeof text, "%.8g", value);
    return text;
}

std::string LaneReleaseText(const WriteCompletion& release) {
    if (release.error.empty()) return "通信通道已写出松开值 0，PLC 已应答";
    const std::string reason = WriteFailureReason(release.error, release.failure);
    if (ResultUnknown(release.failure))
        return "通信通道写松开值 0 未获 PLC 应答，原因：" + reason + "，结果未知。输出可能仍为 ON，请核对现场状态";
    if (release.failure == IoFailure::kRefused)
        return "通信通道写松开值 0 被 PLC 拒绝，原因：" + reason + "。输出可能仍为 ON，请核对现场状态";
    return "通信通道写松开值 0 失败，原因：" + reason + "。输出可能仍为 ON，请核对现场状态";
}

// A completion is matched in three steps. Command id 0 is a release the lane wrote by itself. An
// id in owed_releases is a retry of a release whose first failure was already told. Any other id
// is looked up among the followed writes and ignored if it is not there.
void ReportFollowedCompletion(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host,
                              const WriteCompletion& completion, const std::unordered_set<std::uint64_t>& lane_owed) {
    if (completion.command_id == 0) {
        ReportLaneRelease(model, state, host, completion, "通信通道重新配置");
        return;
    }
    if (const auto owed = state.owed_releases.find(completion.command_id); owed != state.owed_releases.end()) {
        // Each failed retry leaves the release owed, told once already.
        if (!completion.error.empty()) {
            owed->second.last_try_unanswered = ResultUnknown(completion.failure);
            return;
        }
        Report(model, state, host, owed->second, "已补写松开值：" + owed->second.what + "，PLC 已应答，等待读取反馈",
               0);
        state.owed_releases.erase(owed);
        return;
    }
    const auto it = state.followed_writes.find(completion.command_id);
    if (it == state.followed_writes.end()) return;
    // Moved out before the erase, because the reports below still need the write and the iterator
    // is dead afterwards.
    const RuntimeState::FollowedWrite write = std::move(it->second);
    state.followed_writes.erase(it);
    // An answer in time shows on the widget alone. After an overdue report the trace holds an
    // unknown result, so the confirmation is recorded there too.
    if (completion.error.empty()) {
        // A result told unknown is settled in the trace as well.
        Report(model, state, host, write,
               std::string(write.overdue ? "结果已确认：" : "") + "PLC 已应答写入：" + write.what + "，等待读取反馈",
               write.overdue ? 0 : -1);
        return;
    }
    const std::string reason = WriteFailureReason(completion.error, completion.failure);
    // A request that left and got no answer may have been carried out: its result is unknown
    // until a reading of the tag shows it.
    const bool unknown = ResultUnknown(completion.failure);
    // Kept by tag, so a newer unknown result replaces an older one for the same tag. The
    // completion time is the mark that a reading must pass to count as later.
    if (unknown) {
        RuntimeState::FollowedWrite watched = write;
        watched.unknown_since_ns = completion.time;
        state.unknown_results[write.tag_id] = std::move(watched);
    }
    // A failed release is reported at level 2 even when its result is unknown, since the output
    // may still be on; an ordinary write with an unknown result gets level 1. Just the releases
    // named in `lane_owed` are promised a retry and kept.
    if (write.release) {
        const bool owed = lane_owed.contains(completion.command_id);
        const std::string head = unknown                                     ? "松开结果未知："
                                 : completion.failure == IoFailure::kRefused ? "松开写入被 PLC 拒绝："
                                                                             : "松开写入失败：";
        Report(model, state, host, write,
               head + write.what + "，原因：" + reason + (unknown ? "，PLC 未应答" : "") + "。输出可能仍为 ON；" +
                   (owed ? "通信通道将重试写入松开值 0，直到 PLC 确认。" : "请核对现场状态。"),
               2);
        if (owed) {
            // Filed under the same command id, so that a later completion with that id is taken as
            // a retry by the owed check above.
            RuntimeState::FollowedWrite& kept = state.owed_releases[completion.command_id];
            kept = write;
            kept.last_try_unanswered = unknown;
        }
        return;
    }
    if (unknown) {
        Report(model, state, host, write,
               "结果未知：" + write.what + "，原因：" + reason + "，PLC 未应答，写入可能已执行。" + kNotReplayed, 1);
        return;
    }
    Report(model, state, host, write, "写入失败：" + write.what + "，原因：" + reason + "。" + kNotReplayed, 2);
}

// `lane_owed` holds the command ids whose releases the lanes still retry; an owed release outside
// it is reported as given up and dropped. Completions should be handled first: a confirmed release
// still listed here, but already gone from the set, would be told as not written.
void ReportLaneOwedReleases(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host,
                            const std::unordered_set<std::uint64_t>& lane_owed) {
    for (auto it = state.owed_releases.begin(); it != state.owed_releases.end();) {
        if (lane_owed.contains(it->first)) {
            ++it;
            continue;
        }
        Report(model, state, host, it->second,
               "松开未补写：" + it->second.what + "，通信通道已重新配置，不再重试写入松开值 0。" + kReleaseUnknown, 2);
        it = state.owed_releases.erase(it);
    }
}

void ReportReadingAfterUnknownResult(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host,
                                     const TagReading& reading) {
    const auto it = state.unknown_results.find(reading.tag_id);
    // A failed reading, or one no later than the unknown result, proves nothing and leaves the
    // entry waiting. With a mark of 500, a reading at 500 is passed over and one at 501 is told.
    if (it == state.unknown_results.end() || !reading.error.empty() || reading.time <= it->second.unknown_since_ns)
        return;
    const RuntimeState::FollowedWrite write = std::move(it->second);
    // Removed with the first usable reading, so later readings of the tag say nothing more.
    state.unknown_results.erase(it);
    const HmiTag* tag = FindTagToRead(model, state, reading.tag_id);
    const std::string shown = tag != nullptr && tag->value_type == kHmiValueString ? "“" + reading.text + "”"
                                                                                   : WrittenValueText(reading.value);
    // Told for information; what the device did with the write is still not known.
    Report(model, state, host, write, "结果未知的写入 " + write.what + " 之后读取到 " + shown + "。", 0, false);
}

void ReportOverdueWrites(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, std::int64_t now_ns) {
    for (auto& [id, write] : state.followed_writes) {
        // The deadline itself counts as overdue: with a limit of 2000 ms, nothing is said at 1999
        // ms and the report comes at 2000 ms. now_ns must come from the same steady clock that set
        // the deadline.
        if (write.overdue || now_ns < write.deadline_ns) continue;
        // Tells the write once but leaves it followed, so that a late completion can still settle
        // it.
        write.overdue = true;
        Report(model, state, host, write,
               "结果未知：" + write.what + "，" + std::to_string(write.limit_ms) + " ms 内未收到 PLC 应答。" +
                   (write.release ? kReleaseUnknown : kNotReplayed),
               1);
    }
}

// Ends the following of every open write at once. A completion arriving later finds no entry and
// is ignored, unless it belongs to an owed release or has command id 0.
void ReportUnansweredWrites(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, const char* reason) {
    for (const auto& entry : state.followed_writes)
        Report(
            model, state, host, entry.second,
            "写入未确认：" + entry.second.what + "，原因：" + reason + "，未收到 PLC 应答，结果未知。" + kNotReplayed,
            2);
    state.followed_writes.clear();
}

void ReportStoppedLaneReleases(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host,
                               const std::vector<WriteCompletion>& lane_releases) {
    // These must come before the owed releases. A confirmed lane release removes what its tag
    // owed, and a failed one updates the flag read below; in the other order, a release the PLC
    // answered would be told as unconfirmed.
    for (const WriteCompletion& release : lane_releases) ReportLaneRelease(model, state, host, release, "通信停止");
    for (const auto& [id, owed] : state.owed_releases) {
        const char* last_try =
            owed.last_try_unanswered ? "最后一次写入松开值 0 未获 PLC 应答，结果未知" : "松开值未能写出";
        Report(model, state, host, owed,
               "松开未确认：" + owed.what + "，通信已停止，" + last_try + "。输出可能仍为 ON，请核对现场状态", 2);
    }
    state.owed_releases.clear();
}

}  // namespace hmi
