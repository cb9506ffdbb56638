#pragma once

#include <imgui.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "exchange/exchange_host.h"
#include "model/project/project_model.h"
#include "model/project_io/checked_project_read.h"
#include "model/records/access_config.h"

// The project model on its own, edited by an engineer: what the exchange works on.
class BenchProjectModel final : public HmiProjectModel {
public:
    bool HasEngineerRole() const override { return true; }
};

// A project file read into a model of its own with the checks the program's open runs; null with
// the reason in `message` otherwise.
inline std::unique_ptr<BenchProjectModel> OpenBenchProject(const std::filesystem::path& file, HmiAccessConfig& access,
                                                           std::string& message) {
    auto model = std::make_unique<BenchProjectModel>();
    if (!ReadCheckedProjectFile(*model, access, file, message)) return nullptr;
    return model;
}

// The rest of the program as a component insertion sees it: projects aside are read by the
// model's reader; no window, dialog or selection is there.
class BenchExchangeHost final : public hmi::ExchangeHost {
public:
    std::unique_ptr<HmiProjectModel> OpenProjectAside(const std::filesystem::path& file, bool,
                                                      std::string& message) override {
        HmiAccessConfig access;
        return OpenBenchProject(file, access, message);
    }
    std::vector<int> SelectedWidgetIds() const override { return {}; }
    void SelectInsertedWidgets(const std::vector<int>&) override {}
    ImVec2 DesignerInsertPosition() const override { return {}; }
    void DropPaletteChoice() override {}
    void SyncDirectAddressTags(HmiWidget&) override {}
    bool OpenComponentPreview(const std::filesystem::path&, std::string&) override { return false; }
    const HmiProjectModel* ComponentPreview() const override { return nullptr; }
    void ClearComponentPreview() override {}
    void DrawPreviewImage(const std::string&, int, ImVec2, ImVec2) override {}
    std::filesystem::path ChooseComponentFile(bool) override { return {}; }
    bool OpenFolder(const std::filesystem::path&) override { return false; }
    void ShowWarning(const std::string&, const std::string&) override {}
};
