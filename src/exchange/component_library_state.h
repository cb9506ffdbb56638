#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace hmi {

// The window "可复用组件库" between frames, and the component entry being dragged.
struct ComponentLibraryState {
    std::filesystem::path component_library_directory;
    bool component_library_open = false;
    bool component_library_rescan = false;
    bool component_library_show_archived = false;
    std::vector<std::string> component_library_names;
    std::string component_library_selected;
    std::string component_library_message;
    std::string component_library_search;
    std::string component_library_new_name;
    bool component_library_insert_linked = false;
    bool component_library_confirm_archive = false;
    bool component_library_confirm_update = false;
    // The "component.hmic" of the library entry being dragged; the designer's canvas drop reads
    // it and clears it when the button is released.
    std::filesystem::path component_drag_path;
    // The last refusal of the property panel's detach button.
    std::string component_link_message;
};

}  // namespace hmi
