#pragma once

#include "model/logging/hmi_brief_mutex.h"
#include "model/logging/hmi_log_level.h"
#include "model/logging/hmi_log_limits.h"
#include "model/logging/hmi_log_queue.h"
#include "model/logging/hmi_log_volume_writer.h"
#include "model/logging/hmi_recent_lines.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

// The process-wide logger. Write never waits for the disk: it formats the line, keeps it in the
// ring of recent lines and hands it to a bounded queue that one writer thread empties into the
// managed log volumes. Lines lost to the full queue are counted and reported in the log itself.
// The program uses Instance(); separate objects exist only for tests and measurements.
class HmiLogger {
public:
    static constexpr std::size_t kRecentLines = 1000;
    static constexpr std::size_t kCacheLine = 64;
    // Lines after which the writer hands the volume's lines to the system at the latest.
    static constexpr int kLinesPerFlush = 64;
    // Items the writer takes from the queue per turn of the mutex.
    static constexpr std::size_t kWriterBatch = 64;

    static HmiLogger& Instance();

    HmiLogger() = default;
    ~HmiLogger();
    HmiLogger(const HmiLogger&) = delete;
    HmiLogger& operator=(const HmiLogger&) = delete;

    // Callable from any thread at any time, before Start and after Stop included.
    void Write(int level, std::string_view category, std::string_view message);
    void Write(HmiLogLevel level, std::string_view category, std::string_view message) {
        Write(static_cast<int>(level), category, message);
    }

    // Starts file logging into the folder "logs" of data_folder (a running writer is stopped
    // first). Lines queued before the start are written first, in order.
    void Start(const std::filesystem::path& data_folder);
    void Start(const std::filesystem::path& data_folder, const HmiLogLimits& limits);
    // Writes every queued line, then ends the writer thread. Nothing to do without a writer.
    void Stop();
    // Returns once every line queued before the call is in the volume and handed to the system.
    // Must not be called from the writer thread.
    void Flush();

    std::deque<std::string> Recent();
    void ClearRecent();

    std::filesystem::path log_folder();

    // Read by the runtime log window at any time without locking. Callers raise the first, the
    // writer thread the other two: each side keeps its own cache line.
    alignas(kCacheLine) std::atomic<std::uint64_t> dropped_lines{0};   // lost to the full queue
    alignas(kCacheLine) std::atomic<std::uint64_t> write_failures{0};  // lines not written, plus failed flushes
    std::atomic<std::uint64_t> removed_volumes{0};                     // old volumes deleted to make room

private:
    void StopWriter();
    void WriterLoop(std::stop_token stop);
    void WriteQueuedLine(const std::string& line, std::uint64_t& reported_drops);
    bool WriteWithBackOff(std::string_view line);
    void FlushVolume();
    void CountLostLines();

    // What every Write touches under the lock lies together, away from the writer's own members.
    alignas(kCacheLine) HmiBriefMutex mutex_;
    bool writer_waiting_ = false;   // the writer waits between batches
    bool writer_sleeping_ = false;  // the writer waits for a caller to wake it
    std::uint64_t last_sequence_ = 0;
    HmiRecentLines recent_{kRecentLines};
    HmiLogQueue queue_;

    alignas(kCacheLine) std::mutex control_mutex_;  // serialises Start and Stop
    std::condition_variable_any wake_;
    std::filesystem::path log_folder_;
    HmiLogVolumeWriter volumes_;
    std::jthread writer_;
    bool writer_running_ = false;
    bool stopping_ = false;
    std::size_t pending_markers_ = 0;  // flush markers in the queue
    std::uint64_t flushed_sequence_ = 0;
    int lines_since_flush_ = 0;
    std::int64_t retry_after_ = 0;  // steady-clock nanoseconds; no file write before this
};
