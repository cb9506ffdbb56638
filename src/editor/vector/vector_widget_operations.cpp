/*
 * Inserts a library symbol as a widget, swaps the symbol of an existing one, and stores a custom
 * path. Each operation checks its conditions first, returning false with a message and an
 * unchanged model if one fails, and makes its change inside a single RunEditStep. Widgets are
 * addressed by id and must lie on the current page to be changed. Inserting also moves the
 * selection to the new widget; the other two leave the selection alone.
 */
#include "editor/vector/vector_widget_operations.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "display/vector_symbols.h"
#include "editor/editor_state.h"
#include "editor/project_caps.h"
#include "model/logging/hmi_logger.h"
#include "model/project/project_model.h"
#include "model/project_io/project_file_limits.h"
#include "model/project_io/project_file_size.h"
#include "model/records/enumerations.h"

namespace {

bool IsSymbol(int symbol) { return symbol >= 0 && symbol < hmi::kVectorSymbolCount; }

// Null when the id is unknown or belongs to another page. The pointer leads into the widget list,
// so do not keep it across an insertion.
HmiWidget* WidgetOnCurrentPage(HmiProjectModel& model, int id) {
    return model.widgets.FindIf(
        [&](const HmiWidget& widget) { return widget.id == id && widget.page_id == model.current_page_id; });
}

void LogVector(const std::string& line) { HmiLogger::Instance().Write(HmiLogLevel::Info, "HmiVector", line); }

}  // namespace

namespace hmi {

// Null when no page has the current id. The pointer leads into model.pages.
const HmiPage* CurrentPage(const HmiProjectModel& model) {
    for (const HmiPage& page : model.pages)
        if (page.id == model.current_page_id) return &page;
    return nullptr;
}

bool InsertVectorWidget(HmiProjectModel& model, EditorState& editor, int symbol, float x, float y,
                        std::string& message) {
    // The finite test is needed because NaN would pass both the comparisons with 0 and those with
    // the page size. The count uses >= since one widget is about to be added.
    if (!model.HasEngineerRole() || !IsSymbol(symbol) || !std::isfinite(x) || !std::isfinite(y) || x < 0.0f ||
        y < 0.0f || model.widgets.size() >= kMaxProjectWidgets) {
        message = "没有编辑权限、符号/位置无效或达到10000控件上限";
        return false;
    }
    const HmiPage* page = CurrentPage(model);
    if (page == nullptr || x > page->design_width || y > page->design_height) {
        message = "插入位置不在当前页面";
        return false;
    }
    // Takes the counter or one past the highest id in use, whichever is larger: counter 5 with an
    // existing widget 9 gives 10. The long long type keeps the + 1 from overflowing.
    long long id = model.next_widget_id;
    for (const HmiWidget& widget : model.widgets) id = std::max(id, static_cast<long long>(widget.id) + 1);
    if (id < 1 || id > HmiProjectModel::kMaxId) {
        message = "控件编号已达上限";
        return false;
    }
    HmiWidget widget;
    widget.id = static_cast<int>(id);
    widget.page_id = model.current_page_id;
    widget.type = kHmiWidgetImage;
    widget.vector_symbol = symbol;
    widget.name = hmi::VectorSymbolAt(symbol).name + std::to_string(widget.id);
    widget.text.clear();
    widget.x = x;
    widget.y = y;
    widget.width = 100.0f;
    widget.height = 100.0f;
    widget.background_transparent = true;
    // Tested on the finished widget, as its name and other fields count towards the record's size.
    if (const std::string refusal = ProjectFileGrowthRefusal(model, WidgetFileBytes(model, widget)); !refusal.empty()) {
        message = "插入后" + refusal + "，将无法保存，矢量图形未插入";
        return false;
    }

    model.RunEditStep([&] {
        // The widget is moved away here, so the lines after it use id.
        model.widgets.push_back(std::move(widget));
        model.next_widget_id = static_cast<int>(id) + 1;
        editor.primary_widget_id = static_cast<int>(id);
        editor.selected_widget_ids = {editor.primary_widget_id};
    });
    message.clear();
    LogVector("insert id=" + std::to_string(id) + " symbol=" + hmi::VectorSymbolAt(symbol).keyword);
    return true;
}

bool ReplaceVectorSymbol(HmiProjectModel& model, int widget_id, int symbol, std::string& message) {
    const HmiWidget* target = WidgetOnCurrentPage(model, widget_id);
    // Only image widgets qualify, which keeps buttons and other controls from losing their
    // function.
    if (!model.HasEngineerRole() || !IsSymbol(symbol) || target == nullptr || target->type != kHmiWidgetImage ||
        target->locked || target->vector_master_id != 0) {
        message = "请选择当前页未固定、未关联母版的图片/向量控件；不会把按钮改成装饰图形";
        return false;
    }
    model.RunEditStep([&] {
        HmiWidget& widget = *WidgetOnCurrentPage(model, widget_id);
        // A negative symbol marks a plain picture. A widget that already shows a symbol skips this
        // block and keeps its tag bindings and state colouring.
        if (widget.vector_symbol < 0) {
            // A plain picture becomes a decoration: it drops the bindings a picture may have had.
            widget.tag_id = 0;
            widget.write_tag_id = 0;
            widget.direct_address = false;
            widget.vector_state_color = false;
        }
        widget.vector_symbol = symbol;
        // The symbol takes the picture's place; position, size and name stay as they were.
        widget.image_path.clear();
        widget.background_transparent = true;
    });
    message.clear();
    LogVector("replace id=" + std::to_string(widget_id) + " symbol=" + hmi::VectorSymbolAt(symbol).keyword);
    return true;
}

// Works only on widgets that already carry the custom path symbol; it does not turn a library
// symbol into a path. The path replaces the old one whole, and an invalid one is refused before
// the edit step begins.
bool SetWidgetCustomPath(HmiProjectModel& model, int widget_id, const HmiCustomPath& path, std::string& message) {
    const HmiWidget* target = WidgetOnCurrentPage(model, widget_id);
    if (!model.HasEngineerRole() || target == nullptr || target->locked || target->vector_master_id != 0 ||
        target->type != kHmiWidgetImage || target->vector_symbol != hmi::kCustomPathSymbol || !path.IsValid()) {
        message = "请选择当前页未固定、未关联母版的自定义路径；闭合至少3点，开放至少2点，上限128点，坐标0～100";
        return false;
    }
    // The dereference relies on the null check of target above, made with the same id and page.
    model.RunEditStep([&] { WidgetOnCurrentPage(model, widget_id)->custom_path = path; });
    message.clear();
    return true;
}

}  // namespace hmi
