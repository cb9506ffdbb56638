#pragma once

#include <filesystem>
#include <string>

// What `RididodRun --help` prints: every switch, the exit codes, and where the data folder, the
// settings, the snapshots and the logs are.
std::string RididodRunUsage(const std::filesystem::path& program_folder, const std::filesystem::path& user_data_folder);
