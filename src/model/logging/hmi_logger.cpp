#include "model/logging/hmi_logger.h"

#include "model/logging/hmi_log_line.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/steady_clock_ns.h"
#include "platform/thread_name.h"

namespace {

constexpr std::int64_t kBackOffNanoseconds = 1'000'000'000;
constexpr std::string_view kDropReport = "[WARN] [Logger] background_queue_dropped=";
constexpr auto kPollInterval = std::chrono::milliseconds(1);
constexpr int kIdlePolls = 100;
// A quarter of the queue: a burst that fills it this far wakes a polling writer at once.
constexpr std::size_t kWakeThreshold = HmiLogQueue::kCapacity / 4;

}  // namespace

HmiLogger& HmiLogger::Instance() {
    static HmiLogger logger;
    return logger;
}

HmiLogger::~HmiLogger() { Stop(); }

void HmiLogger::Write(int level, std::string_view category, std::string_view message) {
    // Both references are made before locking and the ring's oldest line is released after
    // unlocking, so the mutex covers only moves.
    auto line =
        std::make_shared<const std::string>(FormatLogLine(level, category, message, std::chrono::system_clock::now()));
    auto for_ring = line;
    std::shared_ptr<const std::string> oldest;
    {
        std::lock_guard lock(mutex_);
        oldest = recent_.Push(std::move(for_ring));
        const HmiLogAdmission admission = queue_.PushLine(level, std::move(line), last_sequence_ + 1);
        if (admission != HmiLogAdmission::Queued) {
            dropped_lines.fetch_add(1, std::memory_order_relaxed);
        }
        if (admission == HmiLogAdmission::Dropped) {
            return;
        }
        ++last_sequence_;
        // A writer in its long sleep needs waking; a polling one only when the queue fills.
        if (!writer_waiting_ || (!writer_sleeping_ && queue_.size() != kWakeThreshold)) {
            return;
        }
    }
    wake_.notify_all();
}

void HmiLogger::Start(const std::filesystem::path& data_folder) { Start(data_folder, HmiLogLimits{}); }

void HmiLogger::Start(const std::filesystem::path& data_folder, const HmiLogLimits& limits) {
    std::lock_guard control(control_mutex_);
    StopWriter();
    {
        std::lock_guard lock(mutex_);
        log_folder_ = data_folder / "logs";
        lines_since_flush_ = 0;
        stopping_ = false;
        last_sequence_ = 0;
        flushed_sequence_ = 0;
        retry_after_ = 0;
        dropped_lines = 0;
        write_failures = 0;
        removed_volumes = 0;
        volumes_.Configure(log_folder_, limits);
        writer_running_ = true;
    }
    try {
        writer_ = std::jthread([this](std::stop_token stop) { WriterLoop(stop); });
    } catch (...) {
        std::lock_guard lock(mutex_);
        writer_running_ = false;
        throw;
    }
}

void HmiLogger::Stop() {
    std::lock_guard control(control_mutex_);
    StopWriter();
}

void HmiLogger::StopWriter() {
    {
        std::lock_guard lock(mutex_);
        if (!writer_running_) {
            return;
        }
        stopping_ = true;
    }
    writer_.request_stop();
    wake_.notify_all();
    writer_.join();
    std::lock_guard lock(mutex_);
    writer_running_ = false;
}

void HmiLogger::Flush() {
    std::unique_lock lock(mutex_);
    if (!writer_running_) {
        FlushVolume();
        return;
    }
    const std::uint64_t marker = ++last_sequence_;
    queue_.PushFlushMarker(marker);
    ++pending_markers_;
    wake_.notify_all();
    wake_.wait(lock, [&] { return flushed_sequence_ >= marker || stopping_; });
}

std::deque<std::string> HmiLogger::Recent() {
    std::vector<std::shared_ptr<const std::string>> lines;
    {
        std::lock_guard lock(mutex_);
        lines = recent_.Snapshot();
    }
    std::deque<std::string> copies;
    for (const auto& line : lines) {
        copies.push_back(*line);
    }
    return copies;
}

void HmiLogger::ClearRecent() {
    std::vector<std::shared_ptr<const std::string>> released;
    std::lock_guard lock(mutex_);
    released = recent_.TakeAll();
}

std::filesystem::path HmiLogger::log_folder() {
    std::lock_guard lock(mutex_);
    return log_folder_;
}

void HmiLogger::WriterLoop(std::stop_token stop) {
    hmi::platform::NameCurrentThread("log writer");
    std::uint64_t reported_drops = 0;
    std::vector<HmiLogQueueItem> batch;
    batch.reserve(kWriterBatch);
    int idle_polls = 0;
    bool caught_up = true;
    std::unique_lock lock(mutex_);
    for (;;) {
        if (caught_up) {
            // While lines keep coming the writer takes what gathered once per poll interval, so
            // callers never pay for waking it and seldom meet it at the mutex; a flush, a stop or
            // a filling queue cut the interval short. After a quiet spell it sleeps until a
            // caller wakes it.
            writer_waiting_ = true;
            if (idle_polls < kIdlePolls) {
                wake_.wait_for(lock, stop, kPollInterval,
                               [&] { return stopping_ || pending_markers_ > 0 || queue_.size() >= kWakeThreshold; });
            } else {
                writer_sleeping_ = true;
                wake_.wait(lock, stop, [&] { return stopping_ || !queue_.empty(); });
                writer_sleeping_ = false;
            }
            writer_waiting_ = false;
        }
        if (queue_.empty()) {
            if (stopping_ || stop.stop_requested()) {
                lock.unlock();
                FlushVolume();
                return;
            }
            ++idle_polls;
            caught_up = true;
            continue;
        }
        idle_polls = 0;
        // A bounded batch per turn keeps the writer's share of the mutex small.
        while (!queue_.empty() && batch.size() < kWriterBatch) {
            batch.push_back(queue_.PopFront());
            if (batch.back().flush_marker) {
                --pending_markers_;
            }
        }
        caught_up = queue_.empty();
        lock.unlock();
        for (const HmiLogQueueItem& item : batch) {
            if (item.flush_marker) {
                FlushVolume();
                lock.lock();
                flushed_sequence_ = std::max(flushed_sequence_, item.sequence);
                lock.unlock();
                wake_.notify_all();
                continue;
            }
            WriteQueuedLine(*item.line, reported_drops);
            if (item.level == static_cast<int>(HmiLogLevel::Warn) ||
                item.level == static_cast<int>(HmiLogLevel::Error) || lines_since_flush_ >= kLinesPerFlush) {
                FlushVolume();
            }
        }
        // Idle moments hand the lines to the system, so a crash loses none that waited.
        if (caught_up && lines_since_flush_ > 0) {
            FlushVolume();
        }
        batch.clear();
        lock.lock();
    }
}

void HmiLogger::WriteQueuedLine(const std::string& line, std::uint64_t& reported_drops) {
    const std::uint64_t dropped = dropped_lines.load();
    if (dropped != reported_drops) {
        std::string report(kDropReport);
        report += std::to_string(dropped - reported_drops);
        report += " total=";
        report += std::to_string(dropped);
        WriteWithBackOff(report);
        reported_drops = dropped;
    }
    WriteWithBackOff(line);
    // Stored only when it changed, so the counter's cache line stays put while lines stream.
    if (removed_volumes.load(std::memory_order_relaxed) != volumes_.removed_count()) {
        removed_volumes.store(volumes_.removed_count());
    }
    ++lines_since_flush_;
}

bool HmiLogger::WriteWithBackOff(std::string_view line) {
    const std::int64_t now = hmi::platform::SteadyNowNs();
    bool written = false;
    if (now >= retry_after_) {
        written = volumes_.WriteLine(line);
        if (!written) {
            retry_after_ = now + kBackOffNanoseconds;
        }
    }
    if (!written) {
        write_failures.fetch_add(1);
    }
    CountLostLines();
    return written;
}

void HmiLogger::FlushVolume() {
    if (!volumes_.Flush()) {
        write_failures.fetch_add(1);
        retry_after_ = hmi::platform::SteadyNowNs() + kBackOffNanoseconds;
    }
    CountLostLines();
    lines_since_flush_ = 0;
}

void HmiLogger::CountLostLines() {
    const std::uint64_t lost = volumes_.TakeLostLines();
    if (lost > 0) {
        write_failures.fetch_add(lost);
    }
}
