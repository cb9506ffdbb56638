#pragma once

#include <filesystem>
#include <string_view>

namespace hmi {

// The database of one store for a project file: "<project folder>/<folder>/<file name>.sqlite",
// the project's full file name, extension included (line1.hmi gives line1.hmi.sqlite). An empty
// project path (a project never saved) gives an empty path.
std::filesystem::path HistoryDatabasePath(const std::filesystem::path& project_file, std::string_view folder);

}  // namespace hmi
