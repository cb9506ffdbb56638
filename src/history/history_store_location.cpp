/*
 * Derives the database path from the project path and folder name without touching the disk:
 * folder "trend_history" and project "/p/plant.hmi" give "/p/trend_history/plant.sqlite", while an
 * empty path clears it.
 */
#include "history/history_store_location.h"

#include <utility>

namespace hmi {

HistoryStoreLocation::HistoryStoreLocation(std::string folder_name, std::size_t max_rows)
    : folder_name_(std::move(folder_name)), max_rows_(max_rows) {}

void HistoryStoreLocation::SetProjectPath(const std::filesystem::path& project_file) {
    if (project_file.empty()) {
        database_path_.clear();
        return;
    }
    std::filesystem::path file_name = project_file.stem();
    file_name += ".sqlite";
    database_path_ = project_file.parent_path() / folder_name_ / file_name;
}

}  // namespace hmi
