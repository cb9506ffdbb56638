#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "model/project/project_model_test_support.h"
#include "model/project_io/checked_project_read.h"
#include "model/project_io/project_saver.h"
#include "model/records/access_config.h"
#include "model/storage/backup_policy.h"
#include "support/file_text.h"
#include "support/scratch_folder.h"

// The smallest document that is a project: no widgets.
// What an open that failed in the file's form says, whatever the fault.
inline const std::string kGeneric = "组态文件格式无效或读取失败";

inline nlohmann::ordered_json EmptyDocument() {
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    document["version"] = 3;
    document["widgets"] = nlohmann::ordered_json::array();
    return document;
}

// A widget that passes every check: a text widget on page 1.
inline nlohmann::ordered_json PlainWidget(int id) {
    return {{"id", id}, {"page_id", 1}, {"type", 0}, {"width", 100}, {"height", 40}};
}

// The model as a file holds it: records and the access configuration saved beside them.
class FileModel : public TestProjectModel {
public:
    const HmiAccessConfig& SavedAccess() const override { return access; }
    HmiAccessConfig access;
};

inline std::unique_ptr<FileModel> NewFileModel() { return std::make_unique<FileModel>(); }

// Reads `file` with the open's checks into a fresh model, which replaces `model` on success; a
// refused file leaves `model` as it was.
inline bool OpenFile(std::unique_ptr<FileModel>& model, const std::filesystem::path& file, std::string& error) {
    auto read = NewFileModel();
    if (!ReadCheckedProjectFile(*read, read->access, file, error)) return false;
    error.clear();
    model = std::move(read);
    return true;
}

// Writes the document into the folder and reads it as OpenFile does; the error text, empty on
// success.
inline std::string OpenDocument(std::unique_ptr<FileModel>& model, const ScratchFolder& folder,
                                const nlohmann::ordered_json& document) {
    const std::filesystem::path file = folder / "project.hmi";
    WriteText(file, document.dump());
    std::string error;
    const bool opened = OpenFile(model, file, error);
    if (opened && !error.empty()) return "opened but error set: " + error;
    if (!opened && error.empty()) return "refused without a message";
    return error;
}

// Writes the model with its access configuration as the program's save does.
inline std::string SaveTo(const FileModel& model, const std::filesystem::path& file, bool backup = false) {
    std::string error;
    HmiBackupPolicy policy;
    policy.enabled = backup;
    const bool saved = SaveProjectFile(model, model.access, file, error, policy);
    if (saved && !error.empty()) return "saved but error set: " + error;
    if (!saved && error.empty()) return "refused without a message";
    return error;
}

// The first snapshot member that differs, with the index of the first differing element; ""
// when the snapshots are equal. Makes a failed comparison say where to look.
inline std::string SnapshotDifference(const ProjectSnapshot& a, const ProjectSnapshot& b) {
    auto vectors = [](const char* name, const auto& x, const auto& y) -> std::string {
        if (x.size() != y.size()) return std::string(name) + " count";
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (!(x[i] == y[i])) return std::string(name) + " #" + std::to_string(i);
        }
        return "";
    };
    for (const std::string& difference :
         {vectors("widgets", a.widgets, b.widgets), vectors("pages", a.pages, b.pages),
          vectors("devices", a.devices, b.devices), vectors("tags", a.tags, b.tags),
          vectors("alarms", a.alarms, b.alarms), vectors("favorite_colors", a.favorite_colors, b.favorite_colors),
          vectors("text_library", a.text_library, b.text_library),
          std::string(a.bound_vision_project == b.bound_vision_project ? "" : "vision project"),
          vectors("recipes", a.recipes, b.recipes), std::string(a.trend == b.trend ? "" : "trend"),
          vectors("visual_masters", a.visual_masters, b.visual_masters),
          vectors("localized_texts", a.localized_texts, b.localized_texts),
          vectors("restricted_macros", a.restricted_macros, b.restricted_macros),
          std::string(a.runtime_language == b.runtime_language ? "" : "runtime_language")}) {
        if (!difference.empty()) return difference;
    }
    return "";
}
