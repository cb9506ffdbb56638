/*
 * Adds, copies and deletes pages together with the widgets on them. Adding and copying first
 * estimate the growth and ask RefuseAtCap; until it agrees, no record or id counter in the model
 * changes. Every command that succeeds ends up showing another page through ShowPage, which drops
 * the selection.
 */
#include "editor/page_commands.h"

#include <algorithm>

#include "editor/direct_address_tags.h"
#include "editor/project_caps.h"
#include "editor/widget_copy.h"
#include "model/logging/hmi_logger.h"
#include "model/project_io/project_file_size.h"

namespace hmi {
namespace {

// True means refused, with the reason in message and in the log; when the growth fits, message is
// left untouched.
bool RefuseAtCap(const HmiProjectModel& model, const HmiProjectGrowth& growth, const char* action,
                 std::string& message) {
    const std::string cap = ExceededProjectCap(model, growth);
    if (cap.empty()) return false;
    message = std::string(action) + "未执行：" + cap;
    HmiLogger::Instance().Write(HmiLogLevel::Warn, "HmiEditor", message);
    return true;
}

// The selection is cleared because the selected widgets belong to the page being left.
void ShowPage(HmiProjectModel& model, EditorState& state, int page_id) {
    model.current_page_id = page_id;
    state.selected_widget_ids.clear();
    state.primary_widget_id = 0;
}

}  // namespace

bool AddNewPage(HmiProjectModel& model, EditorState& state, std::string& message) {
    HmiPage page;
    page.id = NextFreeId(model.next_page_id, model.pages);
    page.name = "页面" + std::to_string(page.id);
    if (RefuseAtCap(model, {.pages = 1, .file_bytes = RecordFileBytesAtMost(page)}, "新建页面", message)) return false;
    // Advanced only after the cap check, so a refused page uses up no id.
    model.next_page_id = page.id + 1;
    model.pages.push_back(std::move(page));
    ShowPage(model, state, model.pages.back().id);
    return true;
}

// Works in two passes: the first builds throwaway copies to measure the growth, the second makes
// the real ones. A change to how a copy is made belongs in both, or the check no longer matches
// what is added.
bool CopyPage(HmiProjectModel& model, EditorState& state, int page_id, std::string& message) {
    const auto source =
        std::find_if(model.pages.begin(), model.pages.end(), [&](const HmiPage& p) { return p.id == page_id; });
    if (source == model.pages.end()) return false;
    // Bounded as the copies will be written: ids at their widest, the page's name lengthened.
    HmiProjectGrowth growth{.pages = 1};
    HmiPage page_copy = *source;
    page_copy.id = HmiProjectModel::kMaxId;
    page_copy.name += " 副本";
    growth.file_bytes = RecordFileBytesAtMost(page_copy);
    for (const HmiWidget& widget : model.widgets) {
        if (widget.page_id != page_id) continue;
        ++growth.widgets;
        if (widget.direct_address) ++growth.direct_address_widgets;
        HmiWidget copy = DetachedWidgetCopy(model, widget);
        copy.id = HmiProjectModel::kMaxId;
        copy.page_id = HmiProjectModel::kMaxId;
        ResetCopiedWidgetBindings(copy);
        growth.file_bytes += WidgetFileBytes(model, copy);
    }
    if (RefuseAtCap(model, growth, "复制页面", message)) return false;

    // Copied before push_back, which may move the pages and leave source dangling.
    HmiPage copy = *source;
    model.next_page_id = NextFreeId(model.next_page_id, model.pages);
    copy.id = model.next_page_id++;
    copy.name += " 副本";
    model.pages.push_back(std::move(copy));
    const int new_page = model.pages.back().id;

    model.next_widget_id = NextFreeId(model.next_widget_id, model.widgets);
    // The count is fixed before the loop, so the copies appended to the same list are not walked.
    // The first pass counted the widgets to come, which lets one reserve cover them.
    const std::size_t count = model.widgets.size();
    model.widgets.reserve(count + growth.widgets);
    for (std::size_t i = 0; i < count; ++i) {
        if (model.widgets[i].page_id != page_id) continue;
        HmiWidget widget = DetachedWidgetCopy(model, model.widgets[i]);
        widget.id = model.next_widget_id++;
        widget.page_id = new_page;
        ResetCopiedWidgetBindings(widget);
        model.widgets.push_back(std::move(widget));
    }
    ShowPage(model, state, new_page);
    return true;
}

// Refuses an unknown id and the last remaining page, so the project keeps a page to show.
bool DeletePage(HmiProjectModel& model, EditorState& state, int page_id) {
    if (model.pages.size() < 2 ||
        std::none_of(model.pages.begin(), model.pages.end(), [&](const HmiPage& p) { return p.id == page_id; }))
        return false;
    const auto first_other =
        std::find_if(model.pages.begin(), model.pages.end(), [&](const HmiPage& p) { return p.id != page_id; });
    // Done while first_other is still valid, as the erasing below may invalidate it. The view
    // moves to that page whichever page was current.
    ShowPage(model, state, first_other->id);
    model.widgets.EraseIf([&](const HmiWidget& widget) { return widget.page_id == page_id; });
    model.pages.EraseIf([&](const HmiPage& page) { return page.id == page_id; });
    // Other pages may use the deleted one as an underlay. Only matching slots become 0: deleting
    // page 7 turns the slots 4, 7, 0 into 4, 0, 0.
    model.pages.UpdateIf(
        [page_id](const HmiPage& page) {
            return page.underlay_bottom == page_id || page.underlay_middle == page_id || page.underlay_top == page_id;
        },
        [page_id](HmiPage& page) {
            for (int* underlay : {&page.underlay_bottom, &page.underlay_middle, &page.underlay_top}) {
                if (*underlay == page_id) *underlay = 0;
            }
        });
    // Comes last, because the hidden tags of the erased widgets lose their references only once
    // those widgets are gone.
    RemoveOrphanDirectAddressTags(model);
    return true;
}

}  // namespace hmi
