#include <algorithm>
#include <cmath>
#include <string>

#include "app/runtime_hmi.h"
#include "editor/editor_state.h"
#include "display/vector_symbols.h"
#include "model/logging/hmi_logger.h"
#include "model/project_io/project_file_limits.h"
#include "model/records/enumerations.h"

namespace {

bool IsSymbol(int symbol) { return symbol >= 0 && symbol < hmi::kVectorSymbolCount; }

const HmiPage* CurrentPage(const RuntimeHmi& hmi) {
    for (const HmiPage& page : hmi.pages)
        if (page.id == hmi.current_page_id) return &page;
    return nullptr;
}

HmiWidget* WidgetOnCurrentPage(RuntimeHmi& hmi, int id) {
    return hmi.widgets.FindIf(
        [&](const HmiWidget& widget) { return widget.id == id && widget.page_id == hmi.current_page_id; });
}

void LogVector(const std::string& line) { HmiLogger::Instance().Write(HmiLogLevel::Info, "HmiVector", line); }

}  // namespace

bool RuntimeHmi::InsertVectorWidget(int symbol, float x, float y, std::string& message) {
    if (!HasEngineerRole() || !IsSymbol(symbol) || !std::isfinite(x) || !std::isfinite(y) || x < 0.0f || y < 0.0f ||
        widgets.size() >= kMaxProjectWidgets) {
        message = "没有编辑权限、符号/位置无效或达到10000控件上限";
        return false;
    }
    const HmiPage* page = CurrentPage(*this);
    if (page == nullptr || x > page->design_width || y > page->design_height) {
        message = "插入位置不在当前页面";
        return false;
    }
    long long id = next_widget_id;
    for (const HmiWidget& widget : widgets) id = std::max(id, static_cast<long long>(widget.id) + 1);
    if (id < 1 || id > kMaxId) {
        message = "控件编号已达上限";
        return false;
    }
    HmiWidget widget;
    widget.id = static_cast<int>(id);
    widget.page_id = current_page_id;
    widget.type = kHmiWidgetImage;
    widget.vector_symbol = symbol;
    widget.name = hmi::VectorSymbolAt(symbol).name + std::to_string(widget.id);
    widget.text.clear();
    widget.x = x;
    widget.y = y;
    widget.width = 100.0f;
    widget.height = 100.0f;
    widget.background_transparent = true;

    RunEditStep([&] {
        widgets.push_back(std::move(widget));
        next_widget_id = static_cast<int>(id) + 1;
        editor_state->primary_widget_id = static_cast<int>(id);
        editor_state->selected_widget_ids = {editor_state->primary_widget_id};
    });
    message.clear();
    LogVector("insert id=" + std::to_string(id) + " symbol=" + hmi::VectorSymbolAt(symbol).keyword);
    return true;
}

bool RuntimeHmi::ReplaceVectorSymbol(int widget_id, int symbol, std::string& message) {
    const HmiWidget* target = WidgetOnCurrentPage(*this, widget_id);
    if (!HasEngineerRole() || !IsSymbol(symbol) || target == nullptr || target->type != kHmiWidgetImage ||
        target->locked || target->vector_master_id != 0) {
        message = "请选择当前页未固定、未关联母版的图片/向量控件；不会把按钮改成装饰图形";
        return false;
    }
    RunEditStep([&] {
        HmiWidget& widget = *WidgetOnCurrentPage(*this, widget_id);
        if (widget.vector_symbol < 0) {
            // A plain picture becomes a decoration: it drops the bindings a picture may have had.
            widget.tag_id = 0;
            widget.write_tag_id = 0;
            widget.direct_address = false;
            widget.vector_state_color = false;
        }
        widget.vector_symbol = symbol;
        widget.image_path.clear();
        widget.background_transparent = true;
    });
    message.clear();
    LogVector("replace id=" + std::to_string(widget_id) + " symbol=" + hmi::VectorSymbolAt(symbol).keyword);
    return true;
}

bool RuntimeHmi::SetWidgetCustomPath(int widget_id, const HmiCustomPath& path, std::string& message) {
    const HmiWidget* target = WidgetOnCurrentPage(*this, widget_id);
    if (!HasEngineerRole() || target == nullptr || target->locked || target->vector_master_id != 0 ||
        target->type != kHmiWidgetImage || target->vector_symbol != hmi::kCustomPathSymbol || !path.IsValid()) {
        message = "请选择当前页未固定、未关联母版的自定义路径；闭合至少3点，开放至少2点，上限128点，坐标0～100";
        return false;
    }
    RunEditStep([&] { WidgetOnCurrentPage(*this, widget_id)->custom_path = path; });
    message.clear();
    return true;
}
