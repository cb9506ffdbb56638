#pragma once

#include "model/logging/hmi_log_limits.h"
#include "platform/new_file.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// Writes log lines into bounded files ("managed log volumes") of one session in the log folder,
// and deletes the oldest managed volumes of any session to keep the folder within its limits.
// Only exact volume names are counted or deleted, and nothing is written or deleted through a
// symbolic link. Every failure is a plain false; the caller counts it and backs off.
// Lines are collected in memory and reach the file at Flush, when the buffer fills, or on close.
class HmiLogVolumeWriter {
public:
    static constexpr std::string_view kPrefix = "Zovodiv_managed_";

    HmiLogVolumeWriter() = default;
    ~HmiLogVolumeWriter();
    HmiLogVolumeWriter(const HmiLogVolumeWriter&) = delete;
    HmiLogVolumeWriter& operator=(const HmiLogVolumeWriter&) = delete;

    // Closes any open volume, takes folder and limits, starts a new session (counter 0).
    // Throws std::invalid_argument("log limits") for limits that cannot hold one volume; the
    // folder and limits are stored all the same.
    void Configure(const std::filesystem::path& folder, const HmiLogLimits& limits);
    // Appends one line and its line feed, opening a new volume first when the line does not fit.
    bool WriteLine(std::string_view line);
    // Hands the collected lines to the system. True when nothing is open or all were written.
    bool Flush();
    // Deletes the oldest managed volumes until one more volume fits; true when it fits.
    bool PruneVolumes();
    // Lines that were accepted by WriteLine but lost in a later failed write, since the last call.
    std::uint64_t TakeLostLines();

    std::uint64_t removed_count() const { return removed_count_; }
    const std::filesystem::path& current_path() const { return current_path_; }
    const std::string& session_id() const { return session_id_; }

    static bool IsManagedVolumeName(std::string_view name);
    static std::string VolumeFileName(std::string_view session_id, std::uint64_t counter);
    static std::string MakeSessionId();

private:
    bool OpenNewVolume();
    bool WriteBuffer();
    void CloseVolume();

    std::filesystem::path folder_;
    std::filesystem::path current_path_;
    hmi::platform::NewFile file_;
    HmiLogLimits limits_;
    std::string session_id_;
    std::uint64_t volume_bytes_ = 0;  // accepted into the open volume, buffered bytes included
    std::uint64_t volume_counter_ = 0;
    std::uint64_t removed_count_ = 0;
    std::string buffer_;
    std::uint64_t buffered_lines_ = 0;
    std::uint64_t stored_bytes_ = 0;  // of the open volume, handed to the system
    std::uint64_t lost_lines_ = 0;
};
