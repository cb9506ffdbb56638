/*
 * Implements hmi::ExchangeHost without a designer window: one list of widget ids is set at
 * construction, handed out on request and replaced when an insertion reports its new widgets.
 */
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <imgui.h>

#include "exchange/exchange_host.h"
#include "model/project/project_model.h"

// The designer's side of the component library as far as storing a selection needs it: the
// selected widgets; every other request of the library is refused or ignored.
class SelectionExchangeHost final : public hmi::ExchangeHost {
public:
    // The ids are kept as given, with no check against a project, and their order and duplicates
    // survive.
    explicit SelectionExchangeHost(std::vector<int> selected) : selected_(std::move(selected)) {}

    std::unique_ptr<HmiProjectModel> OpenProjectAside(const std::filesystem::path&, bool, std::string& message) override
    {
        message = "no project aside in this test";
        return nullptr;
    }
    std::vector<int> SelectedWidgetIds() const override { return selected_; }
    // Replaces the list rather than adding to it: built with {1, 2} and then told {7},
    // SelectedWidgetIds() returns {7}.
    void SelectInsertedWidgets(const std::vector<int>& widget_ids) override { selected_ = widget_ids; }
    ImVec2 DesignerInsertPosition() const override { return ImVec2(0.0f, 0.0f); }
    void DropPaletteChoice() override {}
    void SyncDirectAddressTags(HmiWidget&) override {}
    bool OpenComponentPreview(const std::filesystem::path&, std::string&) override { return false; }
    // Null agrees with OpenComponentPreview(), which refuses each file, so there is never a
    // preview to return.
    const HmiProjectModel* ComponentPreview() const override { return nullptr; }
    void ClearComponentPreview() override {}
    void DrawPreviewImage(const std::string&, int, ImVec2, ImVec2) override {}
    std::filesystem::path ChooseComponentFile(bool) override { return {}; }
    bool OpenFolder(const std::filesystem::path&) override { return false; }
    void ShowWarning(const std::string&, const std::string&) override {}

private:
    std::vector<int> selected_;
};
