#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace hmi {

// Where one history store keeps its database: "<folder>/<project stem>.sqlite" beside the
// project file, or nowhere (events kept for the session only) while no project file is set.
class HistoryStoreLocation {
public:
    HistoryStoreLocation(std::string folder_name, std::size_t max_rows);

    void SetProjectPath(const std::filesystem::path& project_file);
    const std::filesystem::path& DatabasePath() const { return database_path_; }
    std::size_t MaxRows() const { return max_rows_; }

private:
    std::string folder_name_;
    std::size_t max_rows_;
    std::filesystem::path database_path_;
};

}  // namespace hmi
