/*
 * Works out where a project's history database lies, creating nothing on disk.
 */
#include "history/history_database_path.h"

namespace hmi {

std::filesystem::path HistoryDatabasePath(const std::filesystem::path& project_file, std::string_view folder) {
    if (project_file.empty()) {
        return {};
    }
    // An absolute path keeps its meaning if the working directory changes later.
    const std::filesystem::path project = std::filesystem::absolute(project_file).lexically_normal();
    std::filesystem::path file_name = project.filename();
    file_name += ".sqlite";
    return project.parent_path() / folder / file_name;
}

}  // namespace hmi
