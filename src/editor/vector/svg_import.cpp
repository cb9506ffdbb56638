/*
 * Turns SVG text into separately editable path widgets centred on the current page.
 * ImportEditableSvg checks the role and the page, then BuildImport converts the artwork, picks
 * free ids and a fitting scale, and fills a list of widgets without changing the model. The
 * projected file size is tested on that list, and one edit step then appends the widgets, advances
 * the id counters and selects the result. A refusal before that step leaves project and selection
 * as they were, with the reason in message.
 */
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <string>
#include <vector>

#include "display/svg/svg_shapes.h"
#include "display/vector_symbols.h"
#include "editor/editor_state.h"
#include "editor/project_caps.h"
#include "editor/vector/vector_widget_operations.h"
#include "model/logging/hmi_logger.h"
#include "model/project/project_model.h"
#include "model/project_io/project_file_limits.h"
#include "model/project_io/project_file_size.h"
#include "model/records/enumerations.h"

namespace {

// Counted in bytes, not characters: 40 Chinese characters of three UTF-8 bytes each just fit.
constexpr std::size_t kMaxShapeNameBytes = 120;
// Ids are ints, so one at this value has no successor. The id arithmetic runs in long long and is
// compared with this before it is narrowed.
constexpr long long kIdCeiling = std::numeric_limits<int>::max();

// Starts inside out, so the first shape merged replaces all four edges.
struct Bounds {
    float left = std::numeric_limits<float>::infinity();
    float top = std::numeric_limits<float>::infinity();
    float right = -std::numeric_limits<float>::infinity();
    float bottom = -std::numeric_limits<float>::infinity();
};

Bounds ArtworkBounds(const std::vector<hmi_svg::EditableShape>& shapes) {
    Bounds b;
    for (const hmi_svg::EditableShape& shape : shapes) {
        b.left = std::min(b.left, shape.x);
        b.top = std::min(b.top, shape.y);
        b.right = std::max(b.right, shape.x + shape.width);
        b.bottom = std::max(b.bottom, shape.y + shape.height);
    }
    return b;
}

// Leaves position and size to BuildImport, because they depend on the bounds of the whole artwork.
HmiWidget ShapeWidget(const hmi_svg::EditableShape& shape, int id, int page_id, int group_id) {
    HmiWidget widget;
    widget.id = id;
    widget.page_id = page_id;
    widget.type = kHmiWidgetImage;
    widget.vector_symbol = hmi::kCustomPathSymbol;
    widget.custom_path = shape.path;
    widget.group_id = group_id;
    widget.name = shape.name.empty() ? "SVG图形 #" + std::to_string(id) : shape.name;
    widget.text.clear();
    widget.vector_aspect = false;
    widget.vector_stroke = shape.stroke_width;
    widget.vector_fill = shape.fill;
    widget.vector_dash_pattern = shape.dash;
    widget.vector_dash_offset = shape.dash_offset;
    widget.foreground = shape.stroke_color;
    widget.background = shape.fill_color;
    widget.background_transparent = true;
    widget.follow_theme = false;
    return widget;
}

// The import proper once role and page are known; throws on a failed conversion.
bool BuildImport(HmiProjectModel& model, const HmiPage& page, const std::string& svg, std::vector<HmiWidget>& added,
                 int& group_id, std::string& message) {
    const hmi_svg::EditableArtwork artwork = hmi_svg::ConvertEditable(svg);
    const std::vector<hmi_svg::EditableShape>& shapes = artwork.shapes;
    const long long n = static_cast<long long>(shapes.size());
    if (shapes.size() + model.widgets.size() > kMaxProjectWidgets) {
        message = "导入后超过10000控件上限";
        return false;
    }
    // The counters are only a lower bound: with next_widget_id 5 and an existing widget 9,
    // numbering starts at 10. Groups are numbered the same way.
    long long first_id = model.next_widget_id;
    long long group = model.next_group_id;
    for (const HmiWidget& widget : model.widgets) {
        if (widget.id == kIdCeiling || widget.group_id == kIdCeiling) {
            message = "编号空间已满";
            return false;
        }
        first_id = std::max(first_id, static_cast<long long>(widget.id) + 1);
        group = std::max(group, static_cast<long long>(widget.group_id) + 1);
    }
    // Leaves room for the counter after the last new id. With first_id 2147483640 the difference
    // is 7, so 6 shapes pass, ending at 2147483645, and 7 are refused.
    if (first_id < 1 || group < 1 || group > HmiProjectModel::kMaxId || n >= kIdCeiling - first_id) {
        message = "编号空间不足";
        return false;
    }
    const Bounds b = ArtworkBounds(shapes);
    const float art_width = b.right - b.left;
    const float art_height = b.bottom - b.top;
    // Shrinks to at most 80% of the page on either axis and never enlarges. Artwork of 1000 x 300
    // on an 800 x 600 page has limits 0.64 and 1.6, so s is 0.64; the result is 640 x 192 with
    // offsets 80 and 204. On a positive page size, a zero-width drawing divides to infinity and
    // that axis sets no limit.
    const float s = std::min({1.0f, page.design_width * 0.8f / art_width, page.design_height * 0.8f / art_height});
    // Written as !(s > 0) so that NaN would fail too. Refusing an empty shape list also guarantees
    // the caller at least one widget.
    if (shapes.empty() || !std::isfinite(s) || !(s > 0.0f)) {
        message = "页面尺寸或图形尺寸无效";
        return false;
    }
    const float offset_x = (page.design_width - art_width * s) * 0.5f;
    const float offset_y = (page.design_height - art_height * s) * 0.5f;
    // Group 0 means ungrouped: a single object needs no group and uses up no group number.
    group_id = n > 1 ? static_cast<int>(group) : 0;
    added.reserve(shapes.size());
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const hmi_svg::EditableShape& shape = shapes[i];
        // One long name refuses the whole import. The widgets already in added are discarded by
        // the caller.
        if (shape.name.size() > kMaxShapeNameBytes) {
            message = "SVG对象名称超过120字节，请先缩短名称";
            return false;
        }
        HmiWidget widget =
            ShapeWidget(shape, static_cast<int>(first_id + static_cast<long long>(i)), page.id, group_id);
        // Subtracting the artwork's corner first removes the SVG's own origin, so shapes keep
        // their relative positions wherever the drawing lay.
        widget.x = (shape.x - b.left) * s + offset_x;
        widget.y = (shape.y - b.top) * s + offset_y;
        widget.width = shape.width * s;
        widget.height = shape.height * s;
        added.push_back(std::move(widget));
    }
    return true;
}

}  // namespace

namespace hmi {

bool ImportEditableSvg(HmiProjectModel& model, EditorState& editor, const std::string& svg, std::string& message) {
    if (!model.HasEngineerRole()) {
        message = "导入图形需要工程师编辑权限";
        return false;
    }
    const auto page = std::find_if(model.pages.begin(), model.pages.end(),
                                   [&](const HmiPage& p) { return p.id == model.current_page_id; });
    if (page == model.pages.end()) {
        message = "没有当前页面";
        return false;
    }
    std::vector<HmiWidget> added;
    int group_id = 0;
    // Conversion errors and failures while estimating the size end up in message; the edit step
    // below lies outside this handler.
    try {
        if (!BuildImport(model, *page, svg, added, group_id, message)) return false;
        // Paths of thousands of points make large records: a file the save could not write is
        // refused here, as every bulk change does.
        if (const std::string refusal = ProjectFileGrowthRefusal(model, WidgetsFileBytes(model, added));
            !refusal.empty()) {
            message = "导入后" + refusal + "，将无法保存，图形未导入";
            return false;
        }
    } catch (const std::exception& e) {
        message = e.what();
        return false;
    }
    model.RunEditStep([&] {
        editor.selected_widget_ids.clear();
        for (HmiWidget& widget : added) {
            editor.selected_widget_ids.push_back(widget.id);
            model.widgets.push_back(std::move(widget));
        }
        // back() and front() rely on added not being empty, which BuildImport ensures. Ids were
        // assigned in ascending order, so the last one is the highest.
        model.next_widget_id = editor.selected_widget_ids.back() + 1;
        if (group_id != 0) model.next_group_id = group_id + 1;
        editor.primary_widget_id = editor.selected_widget_ids.front();
    });
    message.clear();
    // The elements were moved from, but the vector still has its length, so the count is right.
    HmiLogger::Instance().Write(HmiLogLevel::Info, "HmiVector",
                                "SVG editable import objects=" + std::to_string(added.size()));
    return true;
}

}  // namespace hmi
