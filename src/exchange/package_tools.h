#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "exchange/tar_tool_runner.h"
#include "platform/owned_tree.h"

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

// Removes a staging folder (or file) with everything in it when the job ends, unless disarmed
// after it was moved into place; whatever modes an archive left there, nothing stays.
class StagingGuard {
public:
    explicit StagingGuard(std::filesystem::path folder) : folder_(std::move(folder)) {}
    ~StagingGuard() {
        if (!folder_.empty()) hmi::platform::RemoveOwnedTree(folder_);
    }
    StagingGuard(const StagingGuard&) = delete;
    StagingGuard& operator=(const StagingGuard&) = delete;
    void Disarm() { folder_.clear(); }
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

}  // namespace hmi::exchange
