/*
 * Gives tests a RuntimeHmi over the real device session factory and one-string results for opening
 * and saving a project. The helpers compare the returned flag with the error text, so a success
 * that leaves text behind, or a refusal without any, comes back as its own message and fails a
 * check for an empty string.
 */
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/runtime_hmi.h"
#include "comm/device_session.h"
#include "model/project_io/project_file_test_support.h"
#include "model/storage/backup_policy.h"

inline std::unique_ptr<RuntimeHmi> NewHmi() { return std::make_unique<RuntimeHmi>(hmi::CreateDeviceSession); }

// Writes the document into the folder and opens it; the error text, empty on success.
inline std::string OpenDocument(RuntimeHmi& hmi, const ScratchFolder& folder, const nlohmann::ordered_json& document) {
    const std::filesystem::path file = folder / "project.hmi";
    WriteText(file, document.dump());
    std::string error;
    const bool opened = hmi.OpenProject(file, error);
    if (opened && !error.empty()) return "opened but error set: " + error;
    if (!opened && error.empty()) return "refused without a message";
    return error;
}

// Empty means saved. Backups stay off unless the caller asks, whatever default the policy itself
// carries.
inline std::string SaveTo(RuntimeHmi& hmi, const std::filesystem::path& file, bool backup = false) {
    std::string error;
    HmiBackupPolicy policy;
    policy.enabled = backup;
    const bool saved = hmi.SaveProject(file, error, policy);
    if (saved && !error.empty()) return "saved but error set: " + error;
    if (!saved && error.empty()) return "refused without a message";
    return error;
}
