/*
 * Connects the component and package exchange to the application object. One group of methods
 * works on the live editor: selection, insert position, palette choice, host dialogs and the
 * component preview held by the application. The other builds separate RuntimeHmi instances,
 * either to read a file aside or to precheck, save and reopen a package's project. Those package
 * instances are marked as offline previews before a project enters them.
 */
#include "app/exchange_host.h"

#include <imgui.h>

#include <utility>
#include <vector>

#include "app/runtime_hmi.h"
#include "checks/check_issues.h"
#include "comm/device_session.h"
#include "display/display_state.h"
#include "editor/editor_state.h"
#include "exchange/package_export.h"
#include "model/project_io/project_document_writer.h"
#include "model/storage/backup_policy.h"
#include "runtime/runtime_state.h"

namespace fs = std::filesystem;

std::unique_ptr<HmiProjectModel> AppExchangeHost::OpenProjectAside(const fs::path& file, bool communication_off,
                                                                   std::string& message) {
    auto project = std::make_unique<RuntimeHmi>(hmi::CreateDeviceSession);
    // Comes before OpenProject, so the file's devices are loaded into an instance whose
    // communication is already switched off.
    if (communication_off) project->SetRunning(false);
    if (!project->OpenProject(file, message)) return nullptr;
    return project;
}

std::vector<int> AppExchangeHost::SelectedWidgetIds() const { return hmi_.editor_state->selected_widget_ids; }

void AppExchangeHost::SelectInsertedWidgets(const std::vector<int>& widget_ids) {
    hmi_.editor_state->selected_widget_ids = widget_ids;
    // The last inserted widget becomes the primary one: ids {4, 7, 9} give 9, and an empty list
    // gives 0, meaning none.
    hmi_.editor_state->primary_widget_id = widget_ids.empty() ? 0 : widget_ids.back();
}

ImVec2 AppExchangeHost::DesignerInsertPosition() const {
    return ImVec2(hmi_.editor_state->designer_insert_position.x, hmi_.editor_state->designer_insert_position.y);
}

void AppExchangeHost::DropPaletteChoice() {
    // -1 stands for no choice in both fields; the two are cleared together so that neither a
    // widget type nor a symbol stays pending.
    hmi_.editor_state->pending_widget_type = -1;
    hmi_.editor_state->pending_vector_symbol = -1;
}

void AppExchangeHost::SyncDirectAddressTags(HmiWidget& widget) { hmi_.SyncDirectAddressTags(widget); }

bool AppExchangeHost::OpenComponentPreview(const fs::path& file, std::string& message) {
    // The new instance replaces the earlier preview before the file is read. After a failed open
    // ComponentPreview() is therefore still not null, and the returned bool is what tells success.
    hmi_.component_library_preview = std::make_unique<RuntimeHmi>(hmi::CreateDeviceSession);
    RuntimeHmi& preview = *hmi_.component_library_preview;
    preview.SetRunning(false);
    const bool opened = preview.OpenProject(file, message);
    // A fresh instance has no image loader from the shell; it borrows the live one so that
    // DrawPreviewImage can load the component's pictures.
    preview.display_state->load_image = hmi_.display_state->load_image;
    return opened;
}

const HmiProjectModel* AppExchangeHost::ComponentPreview() const { return hmi_.component_library_preview.get(); }

void AppExchangeHost::ClearComponentPreview() { hmi_.component_library_preview.reset(); }

void AppExchangeHost::DrawPreviewImage(const std::string& reference, int image_mode, ImVec2 min, ImVec2 max) {
    // Needs a preview made by OpenComponentPreview and not cleared since. The final true asks for
    // an outline and the reason where a picture cannot be shown.
    hmi_.component_library_preview->DrawImage(reference, image_mode, min, max, true);
}

fs::path AppExchangeHost::ChooseComponentFile(bool save) {
    return hmi_.choose_component_file ? hmi_.choose_component_file(save) : fs::path();
}

// False also when no host installed the callback.
bool AppExchangeHost::OpenFolder(const fs::path& folder) { return hmi_.open_folder && hmi_.open_folder(folder); }

void AppExchangeHost::ShowWarning(const std::string& text, const std::string& caption) {
    if (hmi_.show_warning) hmi_.show_warning(text, caption);
}

namespace {

// A project of the job's own, filled from the export input, so that checking and saving it leave
// the live model alone.
class AppPackageProject final : public hmi::exchange::PackageProject {
public:
    explicit AppPackageProject(const hmi::exchange::PackageExportInput& input)
        : project_(std::make_unique<RuntimeHmi>(hmi::CreateDeviceSession)) {
        // Set first because a successful save points the history stores at its target, and an
        // offline preview keeps no history.
        project_->runtime_state->offline_preview = true;
        project_->ApplySnapshot(input.snapshot);
        project_->SetProjectFile(input.project_file);
        // The access configuration travels beside the snapshot and has to be applied separately.
        project_->runtime_state->access_session.ApplyConfig(input.access);
    }

    std::vector<HmiPrecheckIssue> Precheck() const override { return project_->PrecheckProject(); }

    bool Save(const fs::path& file, std::string& message) override {
        // SaveProject takes a backup policy; a disabled one keeps backups out of the export.
        HmiBackupPolicy no_backup;
        no_backup.enabled = false;
        return project_->SaveProject(file, message, no_backup);
    }

private:
    std::unique_ptr<RuntimeHmi> project_;
};

}  // namespace

std::unique_ptr<hmi::exchange::PackageProject> AppPackageProjectHost::MakeExportProject(
    const hmi::exchange::PackageExportInput& input) const {
    return std::make_unique<AppPackageProject>(input);
}

bool AppPackageProjectHost::OpensOffline(const fs::path& file, std::string& message,
                                         std::vector<std::string>& pictures) const {
    auto loaded = std::make_unique<RuntimeHmi>(hmi::CreateDeviceSession);
    // Must precede OpenProject, which would otherwise bind history stores to the file on success.
    loaded->runtime_state->offline_preview = true;
    if (!loaded->OpenProject(file, message)) return false;
    // Filled after a successful open; on failure `pictures` keeps what the caller passed in.
    pictures = ProjectImageReferences(*loaded);
    return true;
}
