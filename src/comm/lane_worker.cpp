#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "comm/device_settings_rules.h"
#include "comm/lane.h"
#include "comm/lane_clock.h"
#include "comm/steady_time.h"
#include "model/logging/hmi_logger.h"
#include "model/records/enumerations.h"
#include "platform/thread_name.h"

namespace hmi::lane {
namespace {

constexpr int kWritesBeforeDueRead = 4;
constexpr int kPassPauseMinMs = 20;
constexpr int kErrorPauseMinMs = 100;
constexpr int kQueueAgeMinMs = 250;
// A refused session is tried again after a pause that doubles from the first to the last.
constexpr int kFirstRefusalPauseMs = 1000;
constexpr int kLastRefusalPauseMs = 60000;
// A lane nobody drains keeps this many device passes, the newest.
constexpr std::size_t kMaxUndrainedPasses = 1024;

// The lane thread's own poll state of one device.
struct DevicePoll {
    LaneDevice lane_device;
    std::unique_ptr<IDeviceSession> session;
    std::size_t next_tag = 0;
    std::int64_t next_due = 0;
    // Whether the pass under way, and the one before it, met silence of the device; none
    // before the first pass is known.
    bool pass_silent = false;
    bool last_pass_silent = true;
    // What the pass under way heard of the device, decided when it ends.
    bool pass_answered = false;
    std::string pass_silence;
    std::string pass_settings_refusal;
    // Tags written since they were last read, by place: each is read back before the pass goes
    // on, so whoever waits on a write sees its read-back one transaction later wherever the tag
    // stands in the list.
    std::vector<std::size_t> readbacks;
    // While the peer refuses the session: why, and until when no new one is tried.
    std::string refusal;
    int refusal_pause_ms = 0;
    std::int64_t refused_until = 0;
};

// Paces a session the peer refused: a growing pause, said on the reading, and a log line when
// the reason or the pause changes. An answer over a session ends it.
void PaceRefusedSession(DevicePoll& entry, TagReading& reading) {
    const IoFailure failure = reading.failure;
    if (reading.error.empty() || failure == IoFailure::kRefused || failure == IoFailure::kTargetSilent ||
        failure == IoFailure::kNoRoute) {
        entry.refusal.clear();
        entry.refusal_pause_ms = 0;
        entry.refused_until = 0;
        return;
    }
    if (failure != IoFailure::kSessionRefused) return;
    const bool same = entry.refusal == reading.error;
    const int pause = !same || entry.refusal_pause_ms == 0 ? kFirstRefusalPauseMs
                                                           : std::min(entry.refusal_pause_ms * 2, kLastRefusalPauseMs);
    if (!same || pause != entry.refusal_pause_ms) {
        HmiLogger::Instance().Write(HmiLogLevel::Warn, "HMI-Communication",
                                    "device=" + entry.lane_device.device.name + " " + reading.error + "；暂停 " +
                                        std::to_string(pause / 1000) + " 秒后再试");
    }
    entry.refusal = reading.error;
    entry.refusal_pause_ms = pause;
    entry.refused_until = reading.time + MillisecondsNs(pause);
    reading.error += "（" + std::to_string(pause / 1000) + " 秒后重试，设置更改后立即重试）";
}

// What a reading says of its device. A refusal counts as the device's answer only in a pass
// without silence: a gateway refuses some requests while the device behind it is silent.
DeviceAnswer JudgeReading(DevicePoll& entry, const TagReading& reading) {
    if (reading.error.empty()) return DeviceAnswer::kAnswered;
    const DeviceAnswer said = MeaningOf(reading.failure).device;
    if (said == DeviceAnswer::kSilent) entry.pass_silent = true;
    if (said != DeviceAnswer::kAnswered) return said;
    return entry.pass_silent || entry.last_pass_silent ? DeviceAnswer::kNoWord : DeviceAnswer::kAnswered;
}

void Hear(DevicePoll& entry, const TagReading& reading) {
    if (reading.device == DeviceAnswer::kAnswered) entry.pass_answered = true;
    if (reading.device == DeviceAnswer::kSilent && entry.pass_silence.empty()) entry.pass_silence = reading.error;
    if (reading.device == DeviceAnswer::kSettingsRefused && entry.pass_settings_refusal.empty())
        entry.pass_settings_refusal = reading.error;
}

// The device gets one state per pass, from all it heard: one silent tag among answering ones
// is that tag's fault, not the device's.
void EndPass(Lane& lane, DevicePoll& entry, std::int64_t time) {
    DevicePass pass{entry.lane_device.device.id, DeviceAnswer::kNoWord, {}, time};
    if (entry.pass_answered) {
        pass.said = DeviceAnswer::kAnswered;
    } else if (!entry.pass_silence.empty()) {
        pass.said = DeviceAnswer::kSilent;
        pass.error = std::move(entry.pass_silence);
    } else if (!entry.pass_settings_refusal.empty()) {
        pass.said = DeviceAnswer::kSettingsRefused;
        pass.error = std::move(entry.pass_settings_refusal);
    }
    if (pass.said != DeviceAnswer::kNoWord) {
        if (lane.passes.size() >= kMaxUndrainedPasses) lane.passes.erase(lane.passes.begin());
        lane.passes.push_back(std::move(pass));
    }
    entry.pass_answered = false;
    entry.pass_silence.clear();
    entry.pass_settings_refusal.clear();
    entry.last_pass_silent = entry.pass_silent;
    entry.pass_silent = false;
    entry.next_tag = 0;
}

// A device with a tag to read back is due at once, unless its refused session is pausing.
std::int64_t DueAt(const DevicePoll& entry) {
    return entry.readbacks.empty() ? entry.next_due : std::min(entry.next_due, entry.refused_until);
}

void AddReadback(DevicePoll& entry, int tag_id) {
    const std::vector<HmiTag>& tags = entry.lane_device.tags;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        if (tags[i].id != tag_id) continue;
        if (std::find(entry.readbacks.begin(), entry.readbacks.end(), i) == entry.readbacks.end())
            entry.readbacks.push_back(i);
        return;
    }
}

// An exception from a session operation leaves unknown whether the request left.
template <typename Call>
IoReply GuardedTransaction(Call&& call) {
    try {
        return call();
    } catch (const std::exception& error) {
        return {0.0, std::string("通信异常: ") + error.what(), {}};
    } catch (...) {
        return {0.0, "通信驱动未知异常", {}};
    }
}

// Makes a session for `device`. When the factory fails or gives none, nothing has left: the
// reply says why, with the link down.
IoReply MakeSession(const DeviceSessionFactory& factory, const HmiDevice& device, const char* none,
                    std::unique_ptr<IDeviceSession>& session) {
    IoReply made = GuardedTransaction([&]() -> IoReply {
        if (factory) session = factory(device);
        return session ? IoReply{} : LinkDown(none);
    });
    if (!made.error.empty()) made.failure = IoFailure::kLinkDown;
    return made;
}

// One transaction: a read of `tag` when `command` is null, else the command's write.
IoReply Transact(DevicePoll& entry, const Command* command, const HmiTag& tag,
                 std::unique_ptr<IDeviceSession>& lane_session, const DeviceSessionFactory& factory, LaneClock& clock) {
    const HmiDevice& device = entry.lane_device.device;
    if (command != nullptr && !IsRelease(*command)) {
        const std::int64_t limit = MillisecondsNs(std::max(command->device.timeout_ms, kQueueAgeMinMs));
        if (clock.Now() - command->queued_at > limit) return NotSent("命令排队超时，已取消，未补执行");
    }
    std::unique_ptr<IDeviceSession>& session =
        device.transport == kHmiTransportModbusRtu ? lane_session : entry.session;
    // A write meanwhile would try the refused session again.
    if (!session && clock.Now() < entry.refused_until) return NotSent(entry.refusal + "；暂停重试中，未发送");
    if (!session) {
        IoReply made = MakeSession(factory, device, "无法创建通信会话", session);
        if (!made.error.empty()) return made;
    }
    IoReply compatible = session->CheckCompatible(device);
    // Settings the session refuses are the device's to fix: the session stays for the others
    // on its line. Any other misfit makes it anew for the next transaction.
    if (compatible.failure == IoFailure::kSettingsRefused && !compatible.error.empty()) return compatible;
    if (!compatible.error.empty()) return LinkDown(std::move(compatible.error));
    if (command == nullptr) return session->Read(tag);
    if (command->has_text) return session->WriteText(tag, command->text);
    return session->WriteValue(tag, command->value);
}

// Writes 0 to every held output through a fresh session each, oldest press first; returns the
// outcomes.
std::vector<WriteCompletion> ReleasePresses(const std::map<std::uint64_t, Command>& releases,
                                            const DeviceSessionFactory& factory,
                                            const CompletionCallback& on_write_completion, LaneClock& clock) {
    std::vector<WriteCompletion> outcomes;
    for (const auto& [id, command] : releases) {
        std::unique_ptr<IDeviceSession> session;
        IoReply reply = MakeSession(factory, command.device, "无法创建释放连接", session);
        if (session) reply = GuardedTransaction([&] { return session->WriteValue(command.tag, 0.0); });
        session.reset();
        WriteCompletion completion;
        completion.device_id = command.device.id;
        completion.tag_id = command.tag.id;
        completion.error = std::move(reply.error);
        completion.time = clock.Now();
        completion.failure = reply.failure;
        if (on_write_completion) {
            try {
                on_write_completion(completion);
            } catch (...) {
                // A failing observer must not keep the next output held.
            }
        }
        outcomes.push_back(std::move(completion));
    }
    return outcomes;
}

void Record(Lane& lane, double elapsed_ms, bool failed) {
    ++lane.transactions;
    if (failed) ++lane.errors;
    lane.last_ms = elapsed_ms;
    lane.max_ms = std::max(lane.max_ms, elapsed_ms);
    lane.mean_ms += (elapsed_ms - lane.mean_ms) / static_cast<double>(lane.transactions);
}

// Sessions and retired poll entries are closed here, never under the lane mutex: closing a
// serial port or a socket may wait on the device, and the owner thread takes that mutex.
struct Closings {
    std::vector<DevicePoll> polls;
    std::unique_ptr<IDeviceSession> lane_session;
    std::map<std::uint64_t, Command> releases;

    bool empty() const { return polls.empty() && !lane_session && releases.empty(); }
    std::vector<WriteCompletion> Run(const DeviceSessionFactory& factory, const CompletionCallback& on_write_completion,
                                     LaneClock& clock) {
        polls.clear();
        lane_session.reset();
        if (releases.empty()) return {};
        std::vector<WriteCompletion> outcomes = ReleasePresses(releases, factory, on_write_completion, clock);
        releases.clear();
        return outcomes;
    }
};

void AppendCompletions(Lane& lane, std::vector<WriteCompletion> outcomes) {
    for (WriteCompletion& outcome : outcomes) lane.completions.push_back(std::move(outcome));
}

// The outcomes of the presses released for settings older than `generation`, which settle the
// releases those settings still owed: both change in one lock, so the owner sees a release owed
// until it sees how the lane's own release went.
void AppendOldReleases(Lane& lane, std::vector<WriteCompletion> outcomes, std::uint64_t generation) {
    AppendCompletions(lane, std::move(outcomes));
    std::erase_if(lane.owed, [&](const auto& entry) { return entry.second.command.generation < generation; });
}

// The oldest owed release of the current settings whose time has come; else when the next one
// is due. It stays owed while it is tried, so that the owner never sees it settled before its
// answer. One of older settings is written with its press instead.
std::optional<Command> TakeDueOwedRelease(Lane& lane, std::int64_t now, std::optional<std::int64_t>& next_due) {
    for (auto it = lane.owed.begin(); it != lane.owed.end(); ++it) {
        if (it->second.command.generation < lane.generation) continue;
        if (it->second.retry_at <= now) {
            it->second.retry_at = std::numeric_limits<std::int64_t>::max();
            return it->second.command;
        }
        next_due = std::min(next_due.value_or(it->second.retry_at), it->second.retry_at);
    }
    return std::nullopt;
}

// A confirmed release lets go of every earlier press of its tag, and of every release of it
// still owed.
void SettleRelease(Lane& lane, const Command& release) {
    const auto settled = [&](std::uint64_t id, const Command& other) {
        return id <= release.id && other.tag.id == release.tag.id && other.generation == release.generation;
    };
    std::erase_if(lane.pressed, [&](const auto& entry) { return settled(entry.first, entry.second); });
    std::erase_if(lane.owed, [&](const auto& entry) { return settled(entry.first, entry.second.command); });
}

}  // namespace

void Signal(Lane& lane) {
    {
        std::lock_guard lock(lane.mutex);
        lane.stop = true;
        lane.queue.clear();
    }
    lane.wake.notify_all();
}

Lane::~Lane() {
    Signal(*this);
    if (thread.joinable()) thread.join();
}

void Run(Lane& lane, DeviceSessionFactory factory, CompletionCallback on_write_completion) {
    std::vector<DevicePoll> polls;
    std::uint64_t seen_generation = 0;
    std::size_t rotation = 0;
    int writes_in_row = 0;
    std::unique_ptr<IDeviceSession> lane_session;
    Closings closings;
    LaneClock& clock = *lane.clock;

    platform::NameCurrentThread("io lane");
    std::unique_lock lock(lane.mutex);
    while (!lane.stop) {
        if (lane.generation != seen_generation) {
            if (seen_generation != 0) {
                // The releases still owed under the old settings are written with the presses.
                for (auto it = lane.pressed.begin(); it != lane.pressed.end();) {
                    if (it->second.generation < lane.generation) {
                        closings.releases.insert(lane.pressed.extract(it++));
                    } else {
                        ++it;
                    }
                }
            }
            for (DevicePoll& poll : polls) closings.polls.push_back(std::move(poll));
            polls.clear();
            if (lane_session) closings.lane_session = std::move(lane_session);
            polls.reserve(lane.devices.size());
            for (const LaneDevice& lane_device : lane.devices) polls.emplace_back().lane_device = lane_device;
            seen_generation = lane.generation;
            rotation = 0;
        }

        const std::int64_t now = clock.Now();
        DevicePoll* due = nullptr;
        std::optional<std::int64_t> next_due;
        const std::size_t n = polls.size();
        for (std::size_t i = 0; i < n; ++i) {
            DevicePoll& candidate = polls[(rotation + i) % n];
            if (candidate.lane_device.tags.empty()) continue;
            const std::int64_t due_at = DueAt(candidate);
            if (due_at <= now) {
                due = &candidate;
                rotation = (rotation + i + 1) % n;
                break;
            }
            next_due = std::min(next_due.value_or(due_at), due_at);
        }

        // A written tag is read back before the next write or another device's read, so that
        // whoever waits on the write hears it one transaction later.
        DevicePoll* readback = nullptr;
        for (DevicePoll& candidate : polls) {
            if (candidate.readbacks.empty() || DueAt(candidate) > now) continue;
            readback = &candidate;
            break;
        }

        // An owed release goes before everything: it is the output's safe state.
        std::optional<Command> command = TakeDueOwedRelease(lane, now, next_due);
        DevicePoll* entry = nullptr;
        if (!command && readback == nullptr && !lane.queue.empty() &&
            !(writes_in_row >= kWritesBeforeDueRead && due != nullptr)) {
            command = std::move(lane.queue.front());
            lane.queue.pop_front();
            ++writes_in_row;
        }
        if (command) {
            for (DevicePoll& poll : polls) {
                if (poll.lane_device.device.id == command->device.id) entry = &poll;
                if (entry != nullptr) break;
            }
        } else if (readback != nullptr) {
            // A read-back belongs to its write: the writes in a row still count.
            entry = readback;
        } else if (due != nullptr) {
            writes_in_row = 0;
            entry = due;
        } else if (closings.empty()) {
            // Idle until the next device is due; a write, a new configuration or a stop wakes
            // the lane at once, so nothing else needs it earlier.
            clock.Wait(lock, lane.wake, now, next_due);
            continue;
        }

        lock.unlock();
        std::vector<WriteCompletion> released = closings.Run(factory, on_write_completion, clock);
        if (entry == nullptr) {
            lock.lock();
            AppendOldReleases(lane, std::move(released), seen_generation);
            continue;
        }

        const bool reading_back = !command && !entry->readbacks.empty();
        std::size_t tag_index = entry->next_tag;
        if (reading_back) {
            tag_index = entry->readbacks.front();
            entry->readbacks.erase(entry->readbacks.begin());
        }
        const HmiTag& tag = command ? command->tag : entry->lane_device.tags[tag_index];
        const std::int64_t t0 = clock.Now();
        std::string settings_refusal = ValidateDeviceSettings(entry->lane_device.device);
        IoReply reply =
            !settings_refusal.empty() ? SettingsRefused(std::move(settings_refusal)) : GuardedTransaction([&] {
                return Transact(*entry, command ? &*command : nullptr, tag, lane_session, factory, clock);
            });
        const std::int64_t t1 = clock.Now();
        TagReading reading;
        reading.device_id = entry->lane_device.device.id;
        reading.tag_id = tag.id;
        reading.value = reply.value;
        reading.elapsed_ms = static_cast<double>(t1 - t0) / 1000000.0;
        reading.error = std::move(reply.error);
        reading.time = t1;
        reading.text = std::move(reply.text);
        reading.failure = reply.failure;
        if (!std::isfinite(reading.value) && reading.error.empty()) {
            reading.error = "设备返回非有限数值";
            reading.failure = IoFailure::kUnanswered;
        }
        PaceRefusedSession(*entry, reading);
        const bool failed = !reading.error.empty();
        // A refusal is an answer over a sound link: the session stays.
        if (failed && LinkInDoubt(reading.failure)) {
            if (entry->lane_device.device.transport == kHmiTransportModbusRtu) {
                lane_session.reset();
            } else {
                entry->session.reset();
            }
        }

        lock.lock();
        AppendOldReleases(lane, std::move(released), seen_generation);
        if (lane.stop) break;
        if (lane.generation != seen_generation) continue;
        Record(lane, reading.elapsed_ms, failed);
        if (command) {
            if (IsRelease(*command) && !failed) SettleRelease(lane, *command);
            if (IsRelease(*command) && failed) {
                const int pause = std::max(entry->lane_device.device.poll_ms, kErrorPauseMinMs);
                lane.owed[command->id] = OwedRelease{*command, t1 + MillisecondsNs(pause)};
            }
            lane.readings.erase(tag.id);
            WriteCompletion completion{
                reading.device_id, reading.tag_id,          reading.value, reading.elapsed_ms, std::move(reading.error),
                reading.time,      std::move(reading.text), command->id,   reading.failure};
            // The written tag is read back next, whatever the write's outcome; the pass goes on
            // after it, never inside a refused session's pause.
            AddReadback(*entry, completion.tag_id);
            lane.completions.push_back(std::move(completion));
            entry->next_due = std::max(entry->next_due, entry->refused_until);
            continue;
        }
        const LaneDevice& polled = entry->lane_device;
        if (!reading_back) ++entry->next_tag;
        // A read-back between two passes belongs to neither: the device's state comes from
        // whole passes alone.
        const bool between_passes = reading_back && entry->next_tag == 0;
        if (between_passes) {
            reading.device = reading.error.empty() ? DeviceAnswer::kAnswered : MeaningOf(reading.failure).device;
        } else {
            reading.device = JudgeReading(*entry, reading);
            Hear(*entry, reading);
        }
        // A link in doubt, or settings that keep every request back, fail the whole device; an
        // answer over a working link concerns its tag alone.
        if (failed && (LinkInDoubt(reading.failure) || reading.failure == IoFailure::kSettingsRefused)) {
            for (const HmiTag& other : polled.tags) {
                if (other.id == reading.tag_id) continue;
                TagReading copy = reading;
                copy.tag_id = other.id;
                lane.readings[other.id] = std::move(copy);
            }
            if (!between_passes) EndPass(lane, *entry, t1);
            // Read-backs wait out the error pause too; every tag carries the failure meanwhile.
            entry->readbacks.clear();
            entry->next_due = t1 + MillisecondsNs(std::max(polled.device.poll_ms, kErrorPauseMinMs));
            entry->next_due = std::max(entry->next_due, entry->refused_until);
        } else if (!reading_back && entry->next_tag >= polled.tags.size()) {
            EndPass(lane, *entry, t1);
            entry->next_due = t1 + MillisecondsNs(std::max(polled.device.poll_ms, kPassPauseMinMs));
        }
        const int tag_id = reading.tag_id;
        lane.readings[tag_id] = std::move(reading);
    }

    lock.unlock();
    polls.clear();
    lane_session.reset();
    std::vector<WriteCompletion> released = closings.Run(factory, on_write_completion, clock);
    std::map<std::uint64_t, Command> held;
    {
        std::lock_guard guard(lane.mutex);
        AppendOldReleases(lane, std::move(released), seen_generation);
        held.swap(lane.pressed);
    }
    released = ReleasePresses(held, factory, on_write_completion, clock);
    {
        std::lock_guard guard(lane.mutex);
        AppendCompletions(lane, std::move(released));
        lane.owed.clear();
    }
    lane.exited = true;
}

}  // namespace hmi::lane
