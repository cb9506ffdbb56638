/*
 * Checks the visual masters of a model and the widget links to them, stopping at the first fault.
 * The masters go first because the ids gathered there are what the links are checked against.
 * `error` is written only on failure.
 */
#include "model/project_io/visual_master_validation.h"

#include <unordered_set>

#include "model/project/project_model.h"
#include "model/project_io/project_file_limits.h"

bool IsMasterVectorWidget(const HmiWidget& widget) {
    return widget.type == kHmiWidgetImage && widget.vector_symbol >= 0 && widget.image_path.empty();
}

bool ValidateVisualMasters(const HmiProjectModel& hmi, std::string& error) {
    if (hmi.visual_masters.size() > HmiProjectModel::kMaxVisualMasters || hmi.next_visual_master_id < 1 ||
        hmi.next_visual_master_id > HmiProjectModel::kMaxId) {
        error = "外观母版数量或编号无效";
        return false;
    }
    std::unordered_set<int> ids;
    std::unordered_set<std::string> names;
    for (const HmiVisualMaster& master : hmi.visual_masters) {
        // The insert into each set fails on a duplicate, so one pass finds repeated ids and names.
        // Ids start at 1 because 0 in a widget means no master.
        if (master.id < 1 || master.id > kMaxVisualMasterId || !ids.insert(master.id).second ||
            !names.insert(master.name).second || !IsValidMasterName(master.name) || !master.appearance.IsValid()) {
            error = "外观母版编号/名称重复或图形参数无效";
            return false;
        }
    }
    for (const HmiWidget& widget : hmi.widgets) {
        if (widget.vector_master_id == 0) continue;
        // An existing id is not enough: a widget that has since been given an image file fails
        // here too.
        if (widget.vector_master_id < 0 || ids.count(widget.vector_master_id) == 0 || !IsMasterVectorWidget(widget)) {
            error = "控件引用了不存在或不兼容的外观母版，原工程未改动";
            return false;
        }
    }
    return true;
}
