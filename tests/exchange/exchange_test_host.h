#pragma once

#include <imgui.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "exchange/exchange_host.h"
#include "model/project/project_model_test_support.h"
#include "model/project_io/checked_project_read.h"
#include "model/project_io/project_saver.h"
#include "model/records/access_config.h"

// A project file read into a model of its own with the checks the program's open runs; null with
// the open's message otherwise.
inline std::unique_ptr<TestProjectModel> OpenModelFile(const std::filesystem::path& file, std::string& message) {
    auto model = MakeModel();
    HmiAccessConfig access;
    if (!ReadCheckedProjectFile(*model, access, file, message)) return nullptr;
    message.clear();
    return model;
}

// The model written to `file` as the program's save writes it, with no login configured.
inline bool SaveModelFile(const HmiProjectModel& model, const std::filesystem::path& file, std::string& message,
                          const HmiBackupPolicy& backup) {
    return SaveProjectFile(model, HmiAccessConfig{}, file, message, backup);
}

// The rest of the program as the component library and component files see it: projects aside
// are opened with the model's own reader, the selection and dialogs are what the test set, and
// warnings are recorded.
class TestExchangeHost final : public hmi::ExchangeHost {
public:
    std::unique_ptr<HmiProjectModel> OpenProjectAside(const std::filesystem::path& file, bool,
                                                      std::string& message) override {
        return OpenModelFile(file, message);
    }
    std::vector<int> SelectedWidgetIds() const override { return selection; }
    void SelectInsertedWidgets(const std::vector<int>& widget_ids) override { selection = widget_ids; }
    ImVec2 DesignerInsertPosition() const override { return insert_position; }
    void DropPaletteChoice() override {}
    void SyncDirectAddressTags(HmiWidget&) override {}
    // Kept also when the open failed: then the preview is an untouched blank model.
    bool OpenComponentPreview(const std::filesystem::path& file, std::string& message) override {
        preview = OpenModelFile(file, message);
        const bool opened = preview != nullptr;
        if (!opened) preview = MakeModel();
        return opened;
    }
    const HmiProjectModel* ComponentPreview() const override { return preview.get(); }
    void ClearComponentPreview() override { preview.reset(); }
    void DrawPreviewImage(const std::string&, int, ImVec2, ImVec2) override {}
    std::filesystem::path ChooseComponentFile(bool save) override {
        asked_to_save.push_back(save);
        return chosen;
    }
    bool OpenFolder(const std::filesystem::path&) override { return false; }
    void ShowWarning(const std::string& text, const std::string& caption) override {
        warnings.push_back(caption + "：" + text);
    }

    // The designer's selection; the last id of an insertion is the primary widget.
    std::vector<int> selection;
    ImVec2 insert_position;
    std::filesystem::path chosen;
    std::unique_ptr<TestProjectModel> preview;
    std::vector<bool> asked_to_save;
    std::vector<std::string> warnings;
};
