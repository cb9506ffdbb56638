/*
 * Creates the object behind each of the editor's window pointers, so they are all set from
 * construction on.
 */
#include "editor/editor_state.h"
#include "editor/plant_link_window.h"

#include "editor/address_replace_state.h"
#include "editor/batch_tool_settings.h"
#include "editor/device_panel_state.h"
#include "editor/direct_address_sync_state.h"
#include "editor/tags/tag_panel_state.h"

namespace hmi {

EditorState::EditorState()
    : batch_tools(std::make_unique<HmiBatchToolSettings>()),
      address_replace(std::make_unique<HmiAddressReplaceState>()),
      direct_address_sync(std::make_unique<DirectAddressSyncState>()),
      device_panel(std::make_unique<HmiDevicePanelState>()),
      tag_panel(std::make_unique<HmiTagPanelState>()),
      plant_link_window(std::make_unique<PlantLinkWindowState>()) {}

// Defaulted here because unique_ptr needs the complete types to delete them, and the header only
// forward-declares them.
EditorState::~EditorState() = default;

}  // namespace hmi
