/*
 * Spreads the enabled devices over lanes, one thread per lane key, and exchanges commands and
 * results with those threads under each lane's mutex. Configure groups the records, retires lanes
 * whose key is gone and updates or starts the rest; QueueWrite hands a command to the lane that
 * holds the tag; Drain collects readings and completions and frees the pending places. The lane
 * map and the retired list have no lock of their own, so calls on one engine must not overlap.
 * Stop ends and joins the threads.
 */
#include "comm/io_engine.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "comm/lane.h"
#include "comm/lane_device_prep.h"
#include "model/logging/hmi_logger.h"
#include "model/records/enumerations.h"

namespace hmi {
namespace {

constexpr int kSourceDevice = 3;
constexpr std::size_t kPendingLimit = 64;
// Releases of momentary writes get more room, so a pressed button can still be let go when
// ordinary writes have used up their 64 places.
constexpr std::size_t kPendingLimitForReleases = 128;

constexpr const char* kConfigurationChanged = "配置已变更，旧命令已取消或其结果已失效";
constexpr const char* kTypeMismatch = "写入类型不一致或字符串超过4096字节";

// The enabled devices of one Configure call, grouped by lane key without copying a record.
// Kept between calls so that an unchanged configuration allocates nothing.
struct Grouping {
    // Device ids below this find their first slot by index, larger ones through the map.
    static constexpr int kDenseIds = 1 << 16;

    std::vector<int> first_slot_of_small_id;
    std::unordered_map<int, int> first_slot_of_large_id;
    std::vector<int> slot_device;
    // Links slots that share a device id, as an index into this same list; -1 ends the chain.
    std::vector<int> next_slot_same_id;
    // Holds indices into the tag list. It grows but never shrinks, to keep the inner buffers, so
    // only the first slot_device.size() entries belong to the current build.
    std::vector<std::vector<int>> slot_tags;
    // Lane key and slot, sorted by key; slots of one lane stand next to each other. Devices
    // without tags are missing here.
    std::vector<std::pair<std::string, int>> keyed_slots;

    // Creates the entry with -1 when the id is new. The reference lasts only until the next call,
    // which may resize the vector.
    int& FirstSlot(int id) {
        if (id >= 0 && id < kDenseIds) {
            if (first_slot_of_small_id.size() <= static_cast<std::size_t>(id)) {
                first_slot_of_small_id.resize(static_cast<std::size_t>(id) + 1, -1);
            }
            return first_slot_of_small_id[static_cast<std::size_t>(id)];
        }
        return first_slot_of_large_id.try_emplace(id, -1).first->second;
    }

    // Looks up without creating an entry, so tags with unknown device ids do not make the tables
    // grow. Negative ids are looked up in the map.
    int FindFirstSlot(int id) const {
        if (id >= 0 && id < kDenseIds) {
            return static_cast<std::size_t>(id) < first_slot_of_small_id.size()
                       ? first_slot_of_small_id[static_cast<std::size_t>(id)]
                       : -1;
        }
        const auto found = first_slot_of_large_id.find(id);
        return found == first_slot_of_large_id.end() ? -1 : found->second;
    }

    // Chains each new slot in front of the earlier ones with the same id. Two enabled devices with
    // id 7 in slots 0 and 1 give next_slot_same_id {-1, 0} and a first slot of 1, so a tag of
    // device 7 lands in slot 1 and then in slot 0. The result holds indices only and is valid as
    // long as the two lists stay as they are.
    void Build(const std::vector<HmiDevice>& devices, const std::vector<HmiTag>& tags) {
        std::fill(first_slot_of_small_id.begin(), first_slot_of_small_id.end(), -1);
        first_slot_of_large_id.clear();
        slot_device.clear();
        next_slot_same_id.clear();
        keyed_slots.clear();
        for (std::size_t i = 0; i < devices.size(); ++i) {
            if (!devices[i].enabled) continue;
            const int slot = static_cast<int>(slot_device.size());
            slot_device.push_back(static_cast<int>(i));
            int& first = FirstSlot(devices[i].id);
            next_slot_same_id.push_back(first);
            first = slot;
        }
        if (slot_tags.size() < slot_device.size()) slot_tags.resize(slot_device.size());
        for (std::size_t s = 0; s < slot_device.size(); ++s) slot_tags[s].clear();
        for (std::size_t t = 0; t < tags.size(); ++t) {
            if (tags[t].source != kSourceDevice) continue;
            // A tag whose device is disabled or absent finds -1 and is left out.
            for (int slot = FindFirstSlot(tags[t].device_id); slot >= 0; slot = next_slot_same_id[slot]) {
                slot_tags[slot].push_back(static_cast<int>(t));
            }
        }
        for (std::size_t s = 0; s < slot_device.size(); ++s) {
            if (!slot_tags[s].empty()) keyed_slots.emplace_back(LaneKey(devices[slot_device[s]]), static_cast<int>(s));
        }
        // Stable, so slots with equal keys stay in device order. Unchanged compares by position
        // and would otherwise see a change where there is none.
        std::stable_sort(keyed_slots.begin(), keyed_slots.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }

    bool HasKey(const std::string& key) const {
        const auto it = std::lower_bound(keyed_slots.begin(), keyed_slots.end(), key,
                                         [](const auto& entry, const std::string& k) { return entry.first < k; });
        return it != keyed_slots.end() && it->first == key;
    }
};

void Log(HmiLogLevel level, const std::string& message) {
    HmiLogger::Instance().Write(level, "HMI-Communication", message);
}

// Moves the releases a lane wrote on its own (command id 0) out of its completions; the caller
// holds the lane's lock.
void TakeOwnReleases(lane::Lane& lane, std::vector<WriteCompletion>& into) {
    for (WriteCompletion& completion : lane.completions)
        if (completion.command_id == 0) into.push_back(std::move(completion));
    // A second pass over the same list: it relies on command_id still being 0 in the completions
    // moved from above.
    std::erase_if(lane.completions, [](const WriteCompletion& completion) { return completion.command_id == 0; });
}

LaneStatus StatusOf(const lane::Lane& lane) {
    return {lane.key,    lane.devices.size(), lane.queue.size(), lane.pending.size(), lane.transactions,
            lane.errors, lane.last_ms,        lane.max_ms,       lane.mean_ms};
}

}  // namespace

struct IoEngine::State {
    DeviceSessionFactory factory;
    std::shared_ptr<LaneClock> clock;
    WriteCompletionCallback on_write_completion;
    // Held by pointer because each thread keeps a reference to its lane; the address must survive
    // the move into the retired list.
    std::map<std::string, std::unique_ptr<lane::Lane>> lanes;
    // Lanes told to end whose threads may still be running. They stay here until exited is seen,
    // as the thread still uses the lane.
    std::vector<std::unique_ptr<lane::Lane>> retired;
    // The releases retired lanes wrote on their own, for the next Drain.
    std::vector<WriteCompletion> retired_releases;
    // Starts at 1 because 0 is taken: QueueWrite returns it for a refusal, and completions carry
    // it for releases a lane wrote on its own.
    std::uint64_t next_command_id = 1;
    Grouping grouping;
    HmiDevice probe;

    // The lists the last Configure was given. The places and sizes also catch a list that was
    // replaced or grown without a new revision.
    struct Configured {
        RecordRevisions revisions;
        const HmiDevice* devices = nullptr;
        std::size_t device_count = 0;
        const HmiTag* tags = nullptr;
        std::size_t tag_count = 0;

        bool operator==(const Configured&) const = default;
    };
    Configured configured;
    // The last Configure left every lane running and no old thread to wait for, so nothing is
    // due until the lists change.
    bool settled = false;

    using SlotRange = std::pair<std::vector<std::pair<std::string, int>>::const_iterator,
                                std::vector<std::pair<std::string, int>>::const_iterator>;

    // Compares by position, so the same devices or tags in another order count as a change. The
    // counts are compared before the elements, which keeps the indexing in range.
    bool Unchanged(const lane::Lane& lane, SlotRange group, const std::vector<HmiDevice>& devices,
                   const std::vector<HmiTag>& tags) {
        if (lane.devices.size() != static_cast<std::size_t>(group.second - group.first)) return false;
        std::size_t position = 0;
        for (auto it = group.first; it != group.second; ++it, ++position) {
            const LaneDevice& held = lane.devices[position];
            const int slot = it->second;
            if (!SameLaneDevice(held.device, devices[grouping.slot_device[slot]], probe)) return false;
            const std::vector<int>& tag_indices = grouping.slot_tags[slot];
            if (held.tags.size() != tag_indices.size()) return false;
            for (std::size_t k = 0; k < tag_indices.size(); ++k) {
                if (!SameLaneTag(held.tags[k], tags[tag_indices[k]])) return false;
            }
        }
        return true;
    }

    // Works on copies, so the caller's records stay as they are. It takes no lock; the caller
    // builds the list first and holds the lane's mutex only for the swap.
    std::vector<LaneDevice> Prepared(SlotRange group, const std::vector<HmiDevice>& devices,
                                     const std::vector<HmiTag>& tags) const {
        std::vector<LaneDevice> prepared;
        for (auto it = group.first; it != group.second; ++it) {
            LaneDevice lane_device{devices[grouping.slot_device[it->second]], {}};
            PrepareLaneDevice(lane_device.device);
            for (int t : grouping.slot_tags[it->second]) {
                lane_device.tags.push_back(tags[t]);
                PrepareLaneTag(lane_device.tags.back());
            }
            prepared.push_back(std::move(lane_device));
        }
        return prepared;
    }

    // Moves the releases the retired lanes wrote on their own into `into`, and, when `owed` is
    // given, the ids of the releases they still owe; a lane whose thread ended is forgotten.
    void TakeRetiredReleases(std::vector<WriteCompletion>& into, std::vector<std::uint64_t>* owed) {
        std::erase_if(retired, [&](const std::unique_ptr<lane::Lane>& old) {
            // Read before the completions are taken. Read afterwards, it could turn true for a
            // thread that added a last release in between, and that release would vanish with the
            // lane. A lane that ends after this line simply stays until the next call.
            const bool ended = old->exited.load();
            std::lock_guard lock(old->mutex);
            TakeOwnReleases(*old, into);
            if (owed != nullptr)
                for (const auto& [id, release] : old->owed) owed->push_back(id);
            return ended;
        });
    }

    // A lane whose thread cannot start shows the reason on all its tags and is tried again by
    // the next Configure; the program goes on.
    void Start(lane::Lane& lane) {
        // Cleared before the thread exists; clearing it later could hide the end of a thread that
        // had already finished.
        lane.exited = false;
        try {
            lane.thread = std::thread(lane::Run, std::ref(lane), factory, on_write_completion);
        } catch (const std::system_error& error) {
            // No thread runs, so a later retirement must not wait for one.
            lane.exited = true;
            const std::string reason = std::string("通信线程无法启动: ") + error.what();
            std::lock_guard lock(lane.mutex);
            // Configure tries again each time it runs in full, so only the first failure in a row
            // is logged. The stored reason also makes QueueWrite refuse commands for this lane.
            if (lane.start_failure.empty()) Log(HmiLogLevel::Error, "lane " + lane.key + " " + reason);
            lane.start_failure = reason;
            const std::int64_t now = clock->Now();
            for (const LaneDevice& lane_device : lane.devices) {
                for (const HmiTag& tag : lane_device.tags) {
                    TagReading& reading = lane.readings[tag.id];
                    reading = TagReading{lane_device.device.id, tag.id, 0.0, 0.0, reason, now, {}};
                }
            }
            return;
        }
        // From here on the thread is running, so the lane's fields need the lock. The start is
        // logged only when it ends a run of failures.
        std::lock_guard lock(lane.mutex);
        if (!lane.start_failure.empty()) Log(HmiLogLevel::Info, "lane " + lane.key + " thread started");
        lane.start_failure.clear();
    }
};

IoEngine::IoEngine(DeviceSessionFactory factory, WriteCompletionCallback on_write_completion,
                   std::shared_ptr<LaneClock> clock)
    : state_(std::make_unique<State>()) {
    state_->factory = std::move(factory);
    state_->clock = std::move(clock);
    state_->on_write_completion = std::move(on_write_completion);
}

// The completions Stop returns are dropped here; an owner who needs them calls Stop first.
IoEngine::~IoEngine() { Stop(); }

// Returns at once when the revisions, places and sizes match the last call and nothing is left to
// do. The pointers are only compared, never followed, so lists freed since then do no harm.
void IoEngine::Configure(const std::vector<HmiDevice>& devices, const std::vector<HmiTag>& tags,
                         RecordRevisions revisions) {
    State& s = *state_;
    const State::Configured given{revisions, devices.data(), devices.size(), tags.data(), tags.size()};
    if (s.settled && s.configured == given) return;
    Configure(devices, tags);
    // Stored after the full Configure, because that one clears it.
    s.configured = given;
}

// Works in this order: group the new records, retire lanes whose key is gone, then go through the
// groups and update, start or hold back a lane for each. Lanes whose records did not change keep
// their queue, readings and pending writes.
void IoEngine::Configure(const std::vector<HmiDevice>& devices, const std::vector<HmiTag>& tags) {
    State& s = *state_;
    s.configured = {};
    s.grouping.Build(devices, tags);
    const auto& keyed = s.grouping.keyed_slots;

    for (auto it = s.lanes.begin(); it != s.lanes.end();) {
        if (s.grouping.HasKey(it->first)) {
            ++it;
            continue;
        }
        // Signalled but not joined, so Configure does not wait for a transaction still under way.
        lane::Signal(*it->second);
        s.retired.push_back(std::move(it->second));
        it = s.lanes.erase(it);
    }

    // Each round takes one run of equal keys: for the keys a, a, b the groups are entries 0 to 1
    // and then entry 2.
    for (auto begin = keyed.begin(); begin != keyed.end();) {
        auto end = begin;
        while (end != keyed.end() && end->first == begin->first) ++end;
        const State::SlotRange group{begin, end};
        const std::string& key = begin->first;
        begin = end;

        const auto existing = s.lanes.find(key);
        if (existing != s.lanes.end()) {
            lane::Lane& lane = *existing->second;
            // Only this thread writes `devices`, so comparing needs no lock and keeps the lane
            // thread's bookkeeping from waiting for a long tag list.
            if (!s.Unchanged(lane, group, devices, tags)) {
                // Swapped, so the old list is freed after the lock is given back.
                std::vector<LaneDevice> replaced = s.Prepared(group, devices, tags);
                {
                    std::lock_guard lock(lane.mutex);
                    lane.devices.swap(replaced);
                    // Commands carry the generation they were queued under, which tells those of
                    // the old settings from those of the new.
                    ++lane.generation;
                    // A queued write never left; one in flight or just done has an outcome
                    // nobody will read.
                    std::unordered_map<std::uint64_t, bool> queued;
                    // Must be collected before the queue is cleared, since the outcome of each
                    // pending write depends on it. With 4 and 5 pending and only 5 still queued, 5
                    // is reported as not sent and 4 as unanswered.
                    for (const lane::Command& command : lane.queue) queued[command.id] = true;
                    lane.queue.clear();
                    lane.readings.clear();
                    lane.passes.clear();
                    // Only the releases the lane wrote on its own outlive its old settings.
                    std::erase_if(lane.completions,
                                  [](const WriteCompletion& completion) { return completion.command_id != 0; });
                    // Each pending write gets exactly one completion here, since the finished ones
                    // were just removed. The entries themselves stay in pending until Drain hands
                    // the completions over.
                    for (const auto& [id, tag_id] : lane.pending) {
                        WriteCompletion cancelled;
                        cancelled.tag_id = tag_id;
                        cancelled.error = kConfigurationChanged;
                        cancelled.command_id = id;
                        cancelled.failure = queued.contains(id) ? IoFailure::kNotSent : IoFailure::kUnanswered;
                        lane.completions.push_back(std::move(cancelled));
                    }
                }
                lane.wake.notify_all();
            }
            // True for a lane whose earlier start failed; it is tried again even when its records
            // did not change.
            if (!lane.thread.joinable()) s.Start(lane);
            continue;
        }
        const bool old_thread_running = std::any_of(s.retired.begin(), s.retired.end(),
                                                    [&](const auto& old) { return old->key == key && !old->exited; });
        // A key whose old thread is still ending gets no lane in this call, so two threads never
        // serve the same key at once.
        if (old_thread_running) continue;
        auto lane = std::make_unique<lane::Lane>(key, s.clock);
        // No lock is needed yet, as the thread starts only after the list is in place.
        lane->devices = s.Prepared(group, devices, tags);
        // Taken before the pointer moves into the map; the lane itself stays where it is, so the
        // reference remains good.
        lane::Lane& started = *lane;
        s.lanes.emplace(key, std::move(lane));
        s.Start(started);
    }

    // Parks the releases for the next Drain and forgets retired lanes that have ended.
    s.TakeRetiredReleases(s.retired_releases, nullptr);
    // A thread that failed to start is not joinable, which keeps settled false and lets the next
    // Configure try again.
    s.settled = s.retired.empty() && std::all_of(s.lanes.begin(), s.lanes.end(),
                                                 [](const auto& entry) { return entry.second->thread.joinable(); });
}

// Returns the command's id with error cleared, or 0 with the reason in error. A text write passes
// its text by pointer and must still give a finite value. The first lane holding the tag decides;
// its lock is held from the search to the queueing, so the tag and device pointers stay valid.
std::uint64_t IoEngine::QueueWrite(int tag_id, double value, std::string& error, bool momentary,
                                   const std::string* text) {
    State& s = *state_;
    if (!std::isfinite(value)) {
        error = "输入不是有效数值";
        return 0;
    }
    for (auto& [key, lane_ptr] : s.lanes) {
        lane::Lane& lane = *lane_ptr;
        std::unique_lock lock(lane.mutex);
        const LaneDevice* owner = nullptr;
        const HmiTag* tag = nullptr;
        for (const LaneDevice& lane_device : lane.devices) {
            for (const HmiTag& candidate : lane_device.tags) {
                if (candidate.id == tag_id) {
                    owner = &lane_device;
                    tag = &candidate;
                    break;
                }
            }
            if (tag != nullptr) break;
        }
        if (tag == nullptr) continue;

        if (!tag->writable) {
            error = "变量只读";
            return 0;
        }
        const bool string_tag = tag->value_type == kHmiValueString;
        // Text must be given for a string tag and only for one; it must fit the size limit and
        // cannot be momentary.
        if ((text != nullptr) != string_tag || (text != nullptr && (text->size() > kMaxTagTextBytes || momentary))) {
            error = kTypeMismatch;
            return 0;
        }
        // A momentary write of zero is the letting go of a button. With 64 writes pending a new
        // press is refused, while a release is still accepted until 128 are pending.
        const bool release = momentary && text == nullptr && value == 0.0;
        if (lane.pending.size() >= (release ? kPendingLimitForReleases : kPendingLimit)) {
            error = "通信写入队列已满，命令未接收";
            return 0;
        }
        if (!lane.start_failure.empty()) {
            error = "通信线程无法启动，命令未接收";
            return 0;
        }

        const std::uint64_t id = s.next_command_id++;
        // The place stays taken until Drain delivers the completion, not just until the lane has
        // done the write. A caller that stops draining will therefore run into the limit.
        lane.pending.emplace(id, tag_id);
        lane::Command command{*tag,
                              owner->device,
                              value,
                              id,
                              lane.generation,
                              momentary,
                              s.clock->Now(),
                              text != nullptr ? *text : std::string(),
                              text != nullptr};
        // A press stores its matching release beforehand, the same command with value 0 under the
        // press's id. The copy has to be made before the command is moved into the queue.
        if (momentary && value != 0.0) {
            lane::Command release_command = command;
            release_command.value = 0.0;
            lane.pressed.emplace(id, std::move(release_command));
        }
        lane.queue.push_back(std::move(command));
        // Unlocked before the wake-up, so the lane thread does not run straight into a held mutex.
        lock.unlock();
        lane.wake.notify_all();
        error.clear();
        return id;
    }
    // Reached when no lane holds the tag, which also covers a device whose new lane is held back
    // by an old thread.
    error = "设备未启用或地址未配置";
    return 0;
}

// Locks one lane after another, so the result is consistent within a lane but not across lanes.
// Readings, passes and completions are handed out once; owed releases are only copied and show up
// again in each Drain for as long as the lane lists them.
IoResults IoEngine::Drain() {
    IoResults results;
    // The result starts empty, so the swap also empties the parked list.
    results.completions.swap(state_->retired_releases);
    for (auto& [key, lane_ptr] : state_->lanes) {
        lane::Lane& lane = *lane_ptr;
        std::lock_guard lock(lane.mutex);
        for (auto& [tag_id, reading] : lane.readings) results.readings.push_back(std::move(reading));
        lane.readings.clear();
        for (DevicePass& pass : lane.passes) results.passes.push_back(std::move(pass));
        lane.passes.clear();
        for (WriteCompletion& completion : lane.completions) {
            // Frees the place counted by QueueWrite. For a lane's own release the id is 0, which
            // is never pending, and the erase does nothing.
            lane.pending.erase(completion.command_id);
            results.completions.push_back(std::move(completion));
        }
        lane.completions.clear();
        for (const auto& [id, owed] : lane.owed) results.owed_releases.push_back(id);
    }
    // A retired lane still owes its releases until it has told how it released their presses.
    state_->TakeRetiredReleases(results.completions, &results.owed_releases);
    return results;
}

std::vector<LaneStatus> IoEngine::LaneStatuses() const { return CopyLaneStatuses(true); }

std::vector<LaneStatus> IoEngine::RecentLaneStatuses() const { return CopyLaneStatuses(false); }

// With wait false, a lane whose mutex is busy contributes its last copied status instead of
// holding up the caller. The first copy of a lane does wait, since there is no older one to show.
std::vector<LaneStatus> IoEngine::CopyLaneStatuses(bool wait) const {
    std::vector<LaneStatus> rows;
    rows.reserve(state_->lanes.size());
    for (const auto& [key, lane_ptr] : state_->lanes) {
        lane::Lane& lane = *lane_ptr;
        std::unique_lock lock(lane.mutex, std::try_to_lock);
        if (lock.owns_lock() || wait || !lane.status_copied) {
            if (!lock.owns_lock()) lock.lock();
            lane.last_status = StatusOf(lane);
            lane.status_copied = true;
        }
        rows.push_back(lane.last_status);
    }
    return rows;
}

// Returns the completions nobody drained, including parked releases of retired lanes. A second
// call finds no lanes and returns an empty list.
std::vector<WriteCompletion> IoEngine::Stop() {
    State& s = *state_;
    // All lanes are signalled before the first join, so they wind down side by side and the waits
    // do not add up.
    for (auto& [key, lane] : s.lanes) lane::Signal(*lane);
    for (auto& lane : s.retired) lane::Signal(*lane);
    std::vector<WriteCompletion> undrained;
    undrained.swap(s.retired_releases);
    const auto take = [&](lane::Lane& lane) {
        // Joined before the lock is taken: the thread may need the mutex to finish, and
        // completions it writes at the very end are then included.
        if (lane.thread.joinable()) lane.thread.join();
        std::lock_guard lock(lane.mutex);
        for (WriteCompletion& completion : lane.completions) undrained.push_back(std::move(completion));
        lane.completions.clear();
    };
    for (auto& [key, lane] : s.lanes) take(*lane);
    for (auto& lane : s.retired) take(*lane);
    s.lanes.clear();
    s.retired.clear();
    // Without this, a Configure with the same lists would return early and start no lanes.
    s.settled = false;
    return undrained;
}

}  // namespace hmi
