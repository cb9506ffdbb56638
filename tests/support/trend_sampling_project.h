#pragma once

#include <filesystem>
#include <string>

#include "app/runtime_hmi.h"
#include "comm/device_session.h"
#include "model/records/enumerations.h"
#include "model/storage/backup_policy.h"

// Saves a new project whose one internal tag, "液位", the trend samples every `interval_ms`.
inline bool SaveTrendSamplingProject(const std::filesystem::path& file, int interval_ms, std::string& error)
{
    RuntimeHmi hmi(hmi::CreateDeviceSession);
    hmi.NewProject();
    HmiTag tag;
    tag.id = 1;
    tag.name = "液位";
    tag.source = kHmiSourceInternal;
    hmi.tags = {tag};
    hmi.trend.enabled = true;
    hmi.trend.interval_ms = interval_ms;
    hmi.trend.tags = {1};
    return hmi.SaveProject(file, error, HmiBackupPolicy{});
}
