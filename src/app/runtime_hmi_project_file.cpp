/*
 * Saves, opens and reads project files for the application object. Saving and reading both do the
 * step that can fail first and touch the follow-up state only after it succeeded.
 */
#include <string>
#include <unordered_map>
#include <utility>

#include "app/project_opener.h"
#include "app/runtime_hmi.h"
#include "checks/check_windows_state.h"
#include "model/project_io/project_file_reader.h"
#include "model/project_io/project_saver.h"
#include "runtime/runtime_state.h"

// The file is written before anything is adopted or rebound, so after a failed save the three
// histories stay bound as they were. The map stored is filled by the save and handed to
// AdoptSavedFile.
bool RuntimeHmi::SaveProject(const std::filesystem::path& target, std::string& error, const HmiBackupPolicy& backup) {
    std::unordered_map<std::string, std::string> stored;
    if (!SaveProjectFile(*this, SavedAccess(), target, error, backup, &stored)) return false;
    AdoptSavedFile(target, stored);
    // Findings about where the pictures lie were about the model before its save.
    check_windows->build_precheck_requested = true;
    BindAlarmHistory(target);
    BindActionHistory(target);
    BindTrendHistory(target);
    return true;
}

bool RuntimeHmi::OpenProject(const std::filesystem::path& file, std::string& error) {
    return OpenProjectFile(*this, file, error);
}

// Access settings are read into a local and reach the session only after a successful read, so a
// failed one leaves the session's settings alone.
bool RuntimeHmi::ReadProjectFile(const std::filesystem::path& file, std::string& error) {
    HmiAccessConfig access;
    if (!ReadProjectFileInto(*this, access, file, error)) return false;
    runtime_state->access_session.ApplyConfig(std::move(access));
    return true;
}
