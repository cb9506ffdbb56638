/*
 * Declares the two ports through which the exchange code reaches the application. AppExchangeHost
 * is tied to one live application object and serves the editor's component work.
 * AppPackageProjectHost holds no state, and its const methods build a new instance per call, so
 * package jobs share nothing through it.
 */
#pragma once

#include "exchange/exchange_host.h"
#include "exchange/package_project_host.h"

class RuntimeHmi;

// The exchange's port onto the application object.
class AppExchangeHost final : public hmi::ExchangeHost {
public:
    explicit AppExchangeHost(RuntimeHmi& hmi) : hmi_(hmi) {}

    // Null on failure, with the reason in `message`; otherwise the caller owns the project.
    std::unique_ptr<HmiProjectModel> OpenProjectAside(const std::filesystem::path& file, bool communication_off,
                                                      std::string& message) override;
    std::vector<int> SelectedWidgetIds() const override;
    void SelectInsertedWidgets(const std::vector<int>& widget_ids) override;
    ImVec2 DesignerInsertPosition() const override;
    void DropPaletteChoice() override;
    void SyncDirectAddressTags(HmiWidget& widget) override;
    bool OpenComponentPreview(const std::filesystem::path& file, std::string& message) override;
    // Null until a preview was opened and again after ClearComponentPreview; the application keeps
    // ownership.
    const HmiProjectModel* ComponentPreview() const override;
    void ClearComponentPreview() override;
    void DrawPreviewImage(const std::string& reference, int image_mode, ImVec2 min, ImVec2 max) override;
    std::filesystem::path ChooseComponentFile(bool save) override;
    bool OpenFolder(const std::filesystem::path& folder) override;
    void ShowWarning(const std::string& text, const std::string& caption) override;

private:
    // Not owned: the application object must outlive this host.
    RuntimeHmi& hmi_;
};

// The package jobs' projects: fresh offline application objects, made on the job's thread.
class AppPackageProjectHost final : public hmi::exchange::PackageProjectHost {
public:
    std::unique_ptr<hmi::exchange::PackageProject> MakeExportProject(
        const hmi::exchange::PackageExportInput& input) const override;
    // True when the file opens as a project; `pictures` then receives its image references.
    bool OpensOffline(const std::filesystem::path& file, std::string& message,
                      std::vector<std::string>& pictures) const override;
};
