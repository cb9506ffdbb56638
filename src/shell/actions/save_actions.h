#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "model/storage/backup_policy.h"

namespace hmi {
struct RuntimeState;
}  // namespace hmi

// The shell state a save reads and changes; every member refers to state `main` owns for the
// life of the process.
struct ProjectSaveContext {
    const std::filesystem::path& project_path;   // the model's file: empty for a project never saved
    bool& changed;                               // the project has changes not in its file
    std::string& notice;                         // the message window's text
    const bool& locked;                          // locked production runtime: never saves
    const HmiBackupPolicy& backup;               // VersionedBackups and VersionRetention
    std::vector<std::filesystem::path>& recent;  // recent projects, newest first
    const std::filesystem::path& settings_file;  // "hmi_settings.ini"
    const std::filesystem::path& data_folder;    // its "unsaved-projects" holds no project's own file
};

// The file a plain save writes into: the project's file, or empty when there is none to write
// into (a project never saved, or a copy opened from the data folder's "unsaved-projects").
std::filesystem::path OwnSaveFile(const std::filesystem::path& project_path, const std::filesystem::path& data_folder);

// Asks for the file to save to (the project save dialog); an empty path means cancelled.
using ProjectSaveFileChooser = std::function<std::filesystem::path()>;

// Writes the open project to `target` with the backup policy; false with the reason in `error`.
using ProjectWriter =
    std::function<bool(const std::filesystem::path& target, std::string& error, const HmiBackupPolicy& backup)>;

// Saves the open project to its own save file, or to a chosen file for save-as and for a
// project that has none. True when saved: the changed flag cleared and the recent list updated; the
// writer has given the model its new file. False when refused (role, locked runtime), cancelled or failed; a failure's
// message stands in the notice and the changed flag is unchanged. The role is read and the
// login prompt raised in the runtime's state; `write` saves the file.
bool SaveProjectAction(hmi::RuntimeState& runtime, const ProjectWriter& write, ProjectSaveContext& context,
                       bool save_as, const ProjectSaveFileChooser& choose_save_file);

// The user's answer to "工程已修改，是否保存？".
enum class UnsavedChangesAnswer { yes, no, cancel };

// The question of the unsaved-changes guard: caption "保存修改", Yes, No and Cancel, question icon.
inline constexpr const char* kUnsavedChangesText = "工程已修改，是否保存？";
inline constexpr const char* kUnsavedChangesCaption = "保存修改";

// The unsaved-changes guard's decision: true lets the caller go on (close, open, new, switch).
// A clean project goes on without asking; otherwise Cancel stops, No goes on (the caller drops
// the changes) and Yes goes on only when `save` succeeded.
bool DecideUnsavedChanges(bool changed, const std::function<UnsavedChangesAnswer()>& ask,
                          const std::function<bool()>& save);

// The guard as every caller that would drop the open project uses it: asks through `ask` and
// saves with SaveProjectAction without save-as.
bool ConfirmSaveChanges(hmi::RuntimeState& runtime, const ProjectWriter& write, ProjectSaveContext& context,
                        const std::function<UnsavedChangesAnswer()>& ask,
                        const ProjectSaveFileChooser& choose_save_file);
