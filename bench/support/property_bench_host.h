#pragma once

#include <filesystem>
#include <string>

#include "display/display_state.h"
#include "display/hmi_image.h"
#include "display/runtime_display.h"
#include "editor/designer_gestures.h"
#include "editor/direct_address_tags.h"
#include "editor/properties/property_host.h"
#include "exchange/component_library_state.h"
#include "exchange/component_link_section.h"
#include "runtime/runtime_tick.h"
#include "support/page_bench_project.h"
#include "vision/flow_node_picker.h"
#include "vision/vision_state.h"

// The property panel's host as the program's adapter serves it, over the page benchmarks'
// project: records found through the runtime's indexes, pictures resolved by the display, the
// component link and flow pickers drawn by their own subsystems over states of their own. No
// picture chooser is installed; the windows it opens are only flagged.
class PropertyBenchHost final : public hmi::PropertyHost {
public:
    explicit PropertyBenchHost(PageBenchProject& project) : project_(project) {}

    HmiTag* FindTag(int id) override { return hmi::FindTag(project_.model, project_.runtime, id); }
    HmiDevice* FindDevice(int id) override { return hmi::FindDevice(project_.model, project_.runtime, id); }
    HmiWidget* FindWidget(int id) override { return hmi::FindWidget(project_.model, id); }
    bool HasImageChooser() const override { return false; }
    std::filesystem::path ChooseImageFile() override { return {}; }
    HmiImage ResolveImage(const std::string& reference) override {
        return hmi::ResolveImage(project_.model, project_.display, reference);
    }
    void OpenImageResources() override { project_.display.image_resources_open = true; }
    bool HasVisionImages() const override { return static_cast<bool>(project_.display.vision_image); }
    bool DrawFlowNodePicker(HmiWidget& widget) override { return hmi::DrawFlowNodePicker(vision_, widget); }
    void SyncDirectAddressTags(HmiWidget& widget) override {
        hmi::SyncDirectAddressTags(project_.model, project_.editor, project_.designer_host, widget);
    }
    void RequestConnectionCheck() override { ++connection_checks_requested; }
    void DrawComponentLinkSection(HmiWidget& widget, bool& modified) override {
        ::DrawComponentLinkSection(project_.model, library_, widget, modified);
    }

    int connection_checks_requested = 0;

private:
    PageBenchProject& project_;
    hmi::VisionState vision_;
    hmi::ComponentLibraryState library_;
};
