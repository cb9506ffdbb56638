/*
 * Serves the property panel from the live application object. Most calls are forwarded unchanged,
 * the two Has queries report whether an optional callback is installed, and window requests are
 * left as flags in the display and check states.
 */
#include "app/property_host.h"

#include "app/runtime_hmi.h"
#include "checks/check_windows_state.h"
#include "display/display_state.h"
#include "display/hmi_image.h"
#include "exchange/component_library_state.h"
#include "exchange/component_link_section.h"

HmiTag* AppPropertyHost::FindTag(int id) { return hmi_.FindTag(id); }

HmiDevice* AppPropertyHost::FindDevice(int id) { return hmi_.FindDevice(id); }

HmiWidget* AppPropertyHost::FindWidget(int id) { return hmi_.FindWidget(id); }

bool AppPropertyHost::HasImageChooser() const { return static_cast<bool>(hmi_.choose_image_file); }

// Call only when HasImageChooser() is true: invoking an empty std::function throws
// std::bad_function_call.
std::filesystem::path AppPropertyHost::ChooseImageFile() { return hmi_.choose_image_file(); }

HmiImage AppPropertyHost::ResolveImage(const std::string& reference) { return hmi_.ResolveImage(reference); }

void AppPropertyHost::OpenImageResources() { hmi_.display_state->image_resources_open = true; }

bool AppPropertyHost::HasVisionImages() const { return static_cast<bool>(hmi_.display_state->vision_image); }

bool AppPropertyHost::DrawFlowNodePicker(HmiWidget& widget) { return hmi_.DrawFlowNodePicker(widget); }

void AppPropertyHost::SyncDirectAddressTags(HmiWidget& widget) { hmi_.SyncDirectAddressTags(widget); }

void AppPropertyHost::RequestConnectionCheck() {
    // Two flags: one shows the window, the other asks for a new check.
    hmi_.check_windows->connection_check_open = true;
    hmi_.check_windows->connection_check_requested = true;
}

// The leading :: in the body is needed, as the plain name would find this member instead of the
// free function.
void AppPropertyHost::DrawComponentLinkSection(HmiWidget& widget, bool& modified) {
    ::DrawComponentLinkSection(hmi_, *hmi_.component_library, widget, modified);
}
