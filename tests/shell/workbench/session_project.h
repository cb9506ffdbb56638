#pragma once

#include <filesystem>
#include <string>

#include "model/project/project_model.h"
#include "model/project_io/checked_project_read.h"
#include "model/project_io/project_saver.h"
#include "model/records/access_config.h"
#include "model/storage/backup_policy.h"

// The project file a session starts the program on, written by the program's own project save
// (no history version kept).
inline bool SaveSessionProject(const HmiProjectModel& model, const std::filesystem::path& file, std::string& error,
                               const HmiAccessConfig& access = {}) {
    return SaveProjectFile(model, access, file, error, HmiBackupPolicy{});
}

// Reads a project file a session wrote into a freshly made model, with the checks the program
// applies before it takes an opened file: what a session saved is compared as the program sees it.
inline bool OpenSessionProject(HmiProjectModel& model, const std::filesystem::path& file, std::string& error) {
    HmiAccessConfig access;
    return ReadCheckedProjectFile(model, access, file, error);
}
