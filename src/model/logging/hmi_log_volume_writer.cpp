/*
 * Buffers lines in memory and writes them to size-bounded files, making room by deleting old ones.
 * Configure comes before the first WriteLine, because it sets the folder and session id. WriteLine
 * opens a volume on demand through OpenNewVolume, which closes the previous one, prunes the folder
 * and creates the next name. WriteBuffer alone passes bytes to the file and keeps the stored and
 * lost counts. After a failed write the volume is closed, so a later line starts a new one.
 * Nothing here locks, so calls must not overlap.
 */
#include "model/logging/hmi_log_volume_writer.h"

#include "platform/own_data_folder.h"
#include "platform/process_id.h"
#include "platform/reparse_points.h"
#include "platform/steady_clock_ns.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// Lines are handed to the system in chunks of about this size between flushes.
constexpr std::size_t kBufferBytes = 64 * 1024;
// VolumeFileName and IsManagedVolumeName both depend on these widths; if they disagreed, the
// writer's own files would escape pruning.
constexpr std::size_t kSessionDigits = 32;
constexpr std::size_t kCounterDigits = 16;
constexpr std::string_view kSuffix = ".log";

bool IsLowerHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

struct ManagedVolume {
    std::filesystem::path path;
    std::uint64_t size = 0;
    std::filesystem::file_time_type written;
};

}  // namespace

HmiLogVolumeWriter::~HmiLogVolumeWriter() { CloseVolume(); }

bool HmiLogVolumeWriter::IsManagedVolumeName(std::string_view name) {
    const std::size_t length = kPrefix.size() + kSessionDigits + 1 + kCounterDigits + kSuffix.size();
    // The length, 16 + 32 + 1 + 16 + 4 = 69, is compared first, which keeps every fixed offset
    // below within the name.
    if (name.size() != length || name.substr(0, kPrefix.size()) != kPrefix ||
        name.substr(name.size() - kSuffix.size()) != kSuffix) {
        return false;
    }
    const std::string_view session = name.substr(kPrefix.size(), kSessionDigits);
    const std::string_view counter = name.substr(kPrefix.size() + kSessionDigits + 1, kCounterDigits);
    return IsLowerHex(session) && name[kPrefix.size() + kSessionDigits] == '_' && IsLowerHex(counter);
}

std::string HmiLogVolumeWriter::VolumeFileName(std::string_view session_id, std::uint64_t counter) {
    char digits[kCounterDigits + 1] = {};
    // Zero padding makes name order equal counter order: 9 ends in 0009 and 10 in 000a.
    // PruneVolumes relies on this for equal times.
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(counter));
    std::string name(kPrefix);
    name += session_id;
    name += '_';
    name += digits;
    name += kSuffix;
    return name;
}

std::string HmiLogVolumeWriter::MakeSessionId() {
    std::random_device random;
    const auto steady = hmi::platform::SteadyNowNs();
    char text[kSessionDigits + 1] = {};
    // 8 + 8 + 16 hex digits fill exactly kSessionDigits.
    std::snprintf(text, sizeof text, "%08x%08x%016llx", static_cast<unsigned>(hmi::platform::CurrentProcessId()),
                  static_cast<unsigned>(random()), static_cast<unsigned long long>(steady));
    return text;
}

void HmiLogVolumeWriter::Configure(const std::filesystem::path& folder, const HmiLogLimits& limits) {
    // Must precede the resets: closing still writes the old buffer and may delete the file at
    // current_path_.
    CloseVolume();
    folder_ = folder;
    limits_ = limits;
    current_path_.clear();
    volume_bytes_ = 0;
    volume_counter_ = 0;
    removed_count_ = 0;
    lost_lines_ = 0;
    session_id_ = MakeSessionId();
    // A volume larger than the total would make the unsigned subtraction in PruneVolumes wrap to a
    // huge room.
    if (limits.volume_bytes == 0 || limits.volume_bytes > limits.total_bytes || limits.volume_count == 0) {
        throw std::invalid_argument("log limits");
    }
}

bool HmiLogVolumeWriter::WriteLine(std::string_view line) {
    try {
        const std::uint64_t size = line.size() + 1;
        // A line too long for even an empty volume is refused before the open volume is touched.
        if (size > limits_.volume_bytes) {
            return false;
        }
        // A volume may fill exactly to its limit: with 90 of 100 bytes used, a size of 10 still
        // fits and 11 opens a new volume.
        if (!file_.IsOpen() || volume_bytes_ + size > limits_.volume_bytes) {
            if (!OpenNewVolume()) {
                return false;
            }
        }
        buffer_.append(line);
        buffer_ += '\n';
        volume_bytes_ += size;
        ++buffered_lines_;
        if (buffer_.size() >= kBufferBytes && !WriteBuffer()) {
            // WriteBuffer has just counted every buffered line as lost, this one included; without
            // the decrement the caller would count it twice.
            --lost_lines_;  // this line is reported by the false result
            CloseVolume();
            return false;
        }
        return true;
    } catch (...) {
        // Directory iteration in PruneVolumes can throw; here that becomes the same false as any
        // other failure.
        CloseVolume();
        return false;
    }
}

bool HmiLogVolumeWriter::Flush() {
    if (!file_.IsOpen()) {
        return true;
    }
    if (!WriteBuffer()) {
        CloseVolume();
        return false;
    }
    return true;
}

std::uint64_t HmiLogVolumeWriter::TakeLostLines() { return std::exchange(lost_lines_, 0); }

bool HmiLogVolumeWriter::OpenNewVolume() {
    CloseVolume();
    if (!hmi::platform::PathFreeOfReparsePoints(folder_)) {
        return false;
    }
    // The user's alone whatever the umask: a log tells what the user did.
    if (!hmi::platform::HoldPrivateDataFolder(folder_.parent_path(), folder_.filename().string()).IsOpen() ||
        !hmi::platform::PathFreeOfReparsePoints(folder_)) {
        return false;
    }
    if (!PruneVolumes()) {
        return false;
    }
    // Raised before the file is created, so a failed attempt uses up its name and the next one
    // tries another.
    ++volume_counter_;
    current_path_ = folder_ / VolumeFileName(session_id_, volume_counter_);
    // Creating only a new name also refuses a link or file of that name placed there meanwhile.
    if (!file_.Create(current_path_)) {
        return false;
    }
    volume_bytes_ = 0;
    stored_bytes_ = 0;
    // On failure stored_bytes_ is still 0, so CloseVolume also deletes the empty file.
    if (!file_.SetPermissions(hmi::platform::kPrivateFileMode)) {
        CloseVolume();
        return false;
    }
    return true;
}

bool HmiLogVolumeWriter::WriteBuffer() {
    if (buffer_.empty()) {
        return true;
    }
    const bool written = file_.Write(buffer_.data(), buffer_.size());
    if (written) {
        stored_bytes_ += buffer_.size();
    } else {
        lost_lines_ += buffered_lines_;
    }
    // Cleared after a failure too: those lines are already counted as lost and are not tried
    // again.
    buffer_.clear();
    buffered_lines_ = 0;
    return written;
}

void HmiLogVolumeWriter::CloseVolume() {
    if (!file_.IsOpen()) {
        return;
    }
    // The result can be ignored, since a failure is already recorded in lost_lines_.
    WriteBuffer();
    file_.Close();
    // A volume that never received a byte (a full disk) must not linger and push real volumes
    // out of the folder's limits later.
    if (stored_bytes_ == 0 && hmi::platform::PathFreeOfReparsePoints(current_path_)) {
        std::error_code error;
        std::filesystem::remove(current_path_, error);
    }
}

bool HmiLogVolumeWriter::PruneVolumes() {
    std::vector<ManagedVolume> volumes;
    std::uint64_t total = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
        const std::string name = entry.path().filename().string();
        if (!IsManagedVolumeName(name) || !hmi::platform::PathFreeOfReparsePoints(entry.path()) ||
            !entry.is_regular_file() || entry.is_symlink()) {
            continue;
        }
        ManagedVolume volume{entry.path(), entry.file_size(), entry.last_write_time()};
        total += volume.size;
        volumes.push_back(std::move(volume));
    }
    // Oldest first; within one session the counter in the name breaks ties of equal times.
    std::sort(volumes.begin(), volumes.end(), [](const ManagedVolume& a, const ManagedVolume& b) {
        return a.written != b.written ? a.written < b.written : a.path < b.path;
    });
    // Space for one full new volume is set aside: with the defaults, old volumes may keep 256 - 16
    // = 240 MiB. Likewise the count must end below its limit, at 255 or fewer.
    const std::uint64_t room = limits_.total_bytes - limits_.volume_bytes;
    std::uint64_t count = volumes.size();
    for (const ManagedVolume& volume : volumes) {
        if (total <= room && count < limits_.volume_count) {
            break;
        }
        if (!hmi::platform::PathFreeOfReparsePoints(folder_) || !hmi::platform::PathFreeOfReparsePoints(volume.path)) {
            continue;
        }
        std::error_code error;
        // A volume that could not be removed stays in both sums, so the loop goes on to the next
        // newer one and the final result still reflects it.
        if (std::filesystem::remove(volume.path, error) && !error) {
            ++removed_count_;
            --count;
            total -= volume.size;
        }
    }
    return total <= room && count < limits_.volume_count;
}
