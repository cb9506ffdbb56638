#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "exchange/tar_tool_runner.h"
#include "platform/held_folder.h"

namespace hmi::exchange {

// The tar tool a package job runs and its time limit; tests hand in stand-ins.
struct PackageTools {
    std::filesystem::path tar = TarToolPath();
    std::chrono::milliseconds time_limit = kTarTimeLimit;
};

// A package is named ".zip" in any letter case.
inline bool HasZipExtension(const std::filesystem::path& zip) {
    std::string extension = zip.extension().string();
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension == ".zip";
}

// Removes a staging folder the job made below `parent`, with everything in it, when the job ends,
// unless disarmed after it was moved into place; wherever someone renamed it and whatever modes an
// archive left there, nothing of it stays, and nothing else is touched.
class StagingGuard {
public:
    StagingGuard(const hmi::platform::HeldFolder& parent, const hmi::platform::HeldFolder& folder, std::string name)
        : parent_(parent), folder_(folder), name_(std::move(name)) {}
    ~StagingGuard() {
        if (armed_) parent_.RemoveTree(folder_, name_);
    }
    StagingGuard(const StagingGuard&) = delete;
    StagingGuard& operator=(const StagingGuard&) = delete;
    void Disarm() { armed_ = false; }

private:
    const hmi::platform::HeldFolder& parent_;
    const hmi::platform::HeldFolder& folder_;
    std::string name_;
    bool armed_ = true;
};

}  // namespace hmi::exchange
