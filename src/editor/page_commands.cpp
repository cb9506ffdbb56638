#include <algorithm>

#include "app/runtime_hmi.h"
#include "editor/editor_state.h"
#include "editor/project_caps.h"
#include "editor/widget_copy.h"
#include "model/logging/hmi_logger.h"

namespace {

bool RefuseAtCap(const HmiProjectModel& model, const HmiProjectGrowth& growth, const char* action,
                 std::string& message) {
    const std::string cap = ExceededProjectCap(model, growth);
    if (cap.empty()) return false;
    message = std::string(action) + "未执行：" + cap;
    HmiLogger::Instance().Write(HmiLogLevel::Warn, "HmiEditor", message);
    return true;
}

void ShowPage(RuntimeHmi& hmi, int page_id) {
    hmi.current_page_id = page_id;
    hmi.editor_state->selected_widget_ids.clear();
    hmi.editor_state->primary_widget_id = 0;
}

}  // namespace

bool RuntimeHmi::AddNewPage(std::string& message) {
    if (RefuseAtCap(*this, {.pages = 1}, "新建页面", message)) return false;
    next_page_id = NextFreeId(next_page_id, pages);
    HmiPage page;
    page.id = next_page_id++;
    page.name = "页面" + std::to_string(page.id);
    pages.push_back(std::move(page));
    ShowPage(*this, pages.back().id);
    return true;
}

bool RuntimeHmi::CopyPage(int page_id, std::string& message) {
    const auto source = std::find_if(pages.begin(), pages.end(), [&](const HmiPage& p) { return p.id == page_id; });
    if (source == pages.end()) return false;
    HmiProjectGrowth growth{.pages = 1};
    for (const HmiWidget& widget : widgets) {
        if (widget.page_id != page_id) continue;
        ++growth.widgets;
        if (widget.direct_address) ++growth.direct_address_widgets;
    }
    if (RefuseAtCap(*this, growth, "复制页面", message)) return false;

    HmiPage copy = *source;
    next_page_id = NextFreeId(next_page_id, pages);
    copy.id = next_page_id++;
    copy.name += " 副本";
    pages.push_back(std::move(copy));
    const int new_page = pages.back().id;

    next_widget_id = NextFreeId(next_widget_id, widgets);
    const std::size_t count = widgets.size();
    widgets.reserve(count + growth.widgets);
    for (std::size_t i = 0; i < count; ++i) {
        if (widgets[i].page_id != page_id) continue;
        HmiWidget widget = DetachedWidgetCopy(*this, widgets[i]);
        widget.id = next_widget_id++;
        widget.page_id = new_page;
        ResetCopiedWidgetBindings(widget);
        widgets.push_back(std::move(widget));
    }
    ShowPage(*this, new_page);
    return true;
}

bool RuntimeHmi::DeletePage(int page_id) {
    if (pages.size() < 2 ||
        std::none_of(pages.begin(), pages.end(), [&](const HmiPage& p) { return p.id == page_id; }))
        return false;
    const auto first_other =
        std::find_if(pages.begin(), pages.end(), [&](const HmiPage& p) { return p.id != page_id; });
    ShowPage(*this, first_other->id);
    widgets.EraseIf([&](const HmiWidget& widget) { return widget.page_id == page_id; });
    pages.EraseIf([&](const HmiPage& page) { return page.id == page_id; });
    pages.UpdateIf(
        [page_id](const HmiPage& page) {
            return page.underlay_bottom == page_id || page.underlay_middle == page_id || page.underlay_top == page_id;
        },
        [page_id](HmiPage& page) {
            for (int* underlay : {&page.underlay_bottom, &page.underlay_middle, &page.underlay_top}) {
                if (*underlay == page_id) *underlay = 0;
            }
        });
    RemoveOrphanDirectAddressTags();
    return true;
}
