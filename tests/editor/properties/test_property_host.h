#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "display/hmi_image.h"
#include "editor/properties/property_host.h"
#include "model/project/project_model.h"

// The pickers' host in a test: look-ups over the model's own lists, no chooser, no vision
// program, a count of each request to another window, and the component link section the test
// installs (none by default).
class TestPropertyHost final : public hmi::PropertyHost {
public:
    explicit TestPropertyHost(HmiProjectModel& model) : model_(model) {}

    HmiTag* FindTag(int id) override {
        return model_.tags.FindIf([id](const HmiTag& tag) { return tag.id == id; });
    }
    HmiDevice* FindDevice(int id) override {
        return model_.devices.FindIf([id](const HmiDevice& device) { return device.id == id; });
    }
    HmiWidget* FindWidget(int id) override {
        return model_.widgets.FindIf([id](const HmiWidget& widget) { return widget.id == id; });
    }
    bool HasImageChooser() const override { return false; }
    std::filesystem::path ChooseImageFile() override { return {}; }
    HmiImage ResolveImage(const std::string&) override { return {}; }
    void OpenImageResources() override { ++image_resources_requests; }
    bool HasVisionImages() const override { return false; }
    bool DrawFlowNodePicker(HmiWidget&) override { return false; }
    void SyncDirectAddressTags(HmiWidget&) override { ++direct_address_syncs; }
    void RequestConnectionCheck() override { ++connection_check_requests; }
    void DrawComponentLinkSection(HmiWidget& widget, bool& modified) override {
        if (component_link_section) component_link_section(widget, modified);
    }

    int image_resources_requests = 0;
    int direct_address_syncs = 0;
    int connection_check_requests = 0;
    std::function<void(HmiWidget&, bool&)> component_link_section;

private:
    HmiProjectModel& model_;
};
