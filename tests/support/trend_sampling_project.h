/*
 * Builds a minimal project in memory and writes it with the project saver, for tests that need a
 * project file with trend sampling switched on. The result is the saver's own, with error passed
 * through to it.
 */
#pragma once

#include <filesystem>
#include <string>

#include "model/project/project_model_test_support.h"
#include "model/project_io/project_saver.h"
#include "model/records/access_config.h"
#include "model/records/enumerations.h"
#include "model/storage/backup_policy.h"

// Saves a new project whose one internal tag, "液位", the trend samples every `interval_ms`.
inline bool SaveTrendSamplingProject(const std::filesystem::path& file, int interval_ms, std::string& error) {
    TestProjectModel model;
    model.NewProject();
    HmiTag tag;
    tag.id = 1;
    tag.name = "液位";
    tag.source = kHmiSourceInternal;
    model.tags = {tag};
    model.trend.enabled = true;
    model.trend.interval_ms = interval_ms;
    // Refers to the tag by its id, 1, set above.
    model.trend.tags = {1};
    return SaveProjectFile(model, HmiAccessConfig{}, file, error, HmiBackupPolicy{});
}
