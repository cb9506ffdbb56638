#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "exchange/tar_tool_runner.h"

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

}  // namespace hmi::exchange
