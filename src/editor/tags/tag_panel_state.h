#pragma once

#include <future>
#include <string>

#include "editor/tags/tag_list.h"
#include "editor/tags/tag_list_view.h"

// What the tag window keeps for the process, across projects.
struct HmiTagPanelState {
    std::string search;
    // The device imported tags belong to; 0 while none is chosen. Cleared when it is deleted.
    int import_device = 0;
    std::string import_status;
    // A tag list being read off the frame thread, for the device chosen when it started.
    std::future<TagList> reading;
    int reading_device = 0;
    // The text editor of a vision parameter.
    int vision_text_edit_tag_id = 0;
    std::string vision_text_edit_buffer;
    TagListView list;

    // A list still being read was chosen for the previous project's device: it never reaches
    // another project.
    void ForgetProject() {
        reading = {};
        reading_device = 0;
        import_status.clear();
    }
};
