#include "model/project/project_model.h"

// A blank project model. The engineer's favourite colours, text labels and last chosen device
// stay; nothing of the previous project can be undone afterwards.
void HmiProjectModel::NewProject() {
    visual_masters.clear();
    next_visual_master_id = 1;
    selected_master_id = 0;
    master_name_edit.clear();
    master_message.clear();

    ++edit_generation;

    trend = HmiTrendConfig();
    plant_link = HmiPlantLinkConfig();
    recipes.clear();
    next_recipe_id = 1;
    bound_vision_project.clear();

    widgets.clear();
    tags.clear();
    devices.clear();
    alarms.clear();
    localized_texts.clear();
    runtime_language = 0;

    pages = {HmiPage()};

    restricted_macros.clear();
    next_restricted_macro_id = 1;

    current_page_id = 1;

    next_device_id = 1;
    next_tag_id = 1;
    next_widget_id = 1;
    next_component_instance_id = 1;
    next_alarm_id = 1;
    next_group_id = 1;
    next_page_id = 2;

    project_file_.clear();
    StartHistory();
    MarkChanged(kAllCollections);
    ReloadLocalizedTextEdit();
}
