#include "editor/project_caps.h"

#include "model/project/project_model.h"
#include "model/project_io/project_file_limits.h"

namespace {

std::string CapMessage(const char* what, std::size_t cap) {
    return std::string(what) + "超过上限 " + std::to_string(cap);
}

// True when `count` more ids fit above the counter and its records without passing the ceiling.
template <typename Records>
bool IdsFit(int counter, const Records& records, std::size_t count) {
    const long long first = NextFreeId(counter, records);
    return first + static_cast<long long>(count) - 1 <= HmiProjectModel::kMaxId;
}

}  // namespace

std::string ExceededProjectCap(const HmiProjectModel& model, const HmiProjectGrowth& growth) {
    if (model.pages.size() + growth.pages > kMaxProjectPages) return CapMessage("页面数量", kMaxProjectPages);
    if (model.widgets.size() + growth.widgets > kMaxProjectWidgets)
        return CapMessage("控件数量", kMaxProjectWidgets);
    if (model.tags.size() + 2 * growth.direct_address_widgets > kMaxProjectTags)
        return CapMessage("标签数量", kMaxProjectTags);
    if (!IdsFit(model.next_page_id, model.pages, growth.pages)) return "页面编号超过上限";
    if (!IdsFit(model.next_widget_id, model.widgets, growth.widgets)) return "控件编号超过上限";
    return {};
}
