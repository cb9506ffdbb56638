#pragma once

#include <filesystem>
#include <string>

// The parts of `--help` that Rididod and RididodRun share: the rule of the data folder, for this
// program folder and this user, and the folders in it. Nothing is made to find them.
std::string DataFolderUsage(const std::filesystem::path& program_folder, const std::filesystem::path& user_data_folder);

// The line on standard error for a value switch given last, with no value after it.
std::string MissingValueLine(const char* program, const std::string& argument);

// The line on standard error for an argument the program does not know and so ignores.
std::string IgnoredArgumentLine(const char* program, const std::string& argument);
