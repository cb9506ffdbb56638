#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with everything in it.
class LogScratch {
public:
    LogScratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "rididod-log-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~LogScratch() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    LogScratch(const LogScratch&) = delete;
    LogScratch& operator=(const LogScratch&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The managed volumes in a folder, in name order (session, then counter).
inline std::vector<std::filesystem::path> VolumesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> volumes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().filename().string().rfind("Zovodiv_managed_", 0) == 0) {
            volumes.push_back(entry.path());
        }
    }
    std::sort(volumes.begin(), volumes.end());
    return volumes;
}

// Every line of every managed volume, volumes in name order.
inline std::vector<std::string> LinesIn(const std::filesystem::path& folder) {
    std::vector<std::string> lines;
    for (const auto& volume : VolumesIn(folder)) {
        std::ifstream stream(volume, std::ios::binary);
        for (std::string line; std::getline(stream, line);) {
            lines.push_back(line);
        }
    }
    return lines;
}

inline bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}
