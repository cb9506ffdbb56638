#pragma once

#include <filesystem>
#include <string>

// What `Rididod --help` prints: every switch, the exit codes, and where the data folder and the
// logs are.
std::string RididodUsage(const std::filesystem::path& program_folder, const std::filesystem::path& user_data_folder);
