/*
 * Checks that an edit keeps the project within its count, id and file size limits.
 * ExceededProjectCap judges a planned growth, WidgetFileBytes gives an upper estimate that can
 * feed such a plan, and AppendNewTag checks and adds a single tag. A refusal comes back as message
 * text, an empty string as consent.
 */
#include "editor/project_caps.h"

#include <algorithm>
#include <utility>

#include "model/project/project_model.h"
#include "model/project_io/project_file_limits.h"
#include "model/project_io/project_file_size.h"
#include "model/records/enumerations.h"

namespace {

std::string CapMessage(const char* what, std::size_t cap) {
    return std::string(what) + "超过上限 " + std::to_string(cap);
}

}  // namespace

std::string ExceededProjectCap(const HmiProjectModel& model, const HmiProjectGrowth& growth) {
    if (model.pages.size() + growth.pages > kMaxProjectPages) return CapMessage("页面数量", kMaxProjectPages);
    if (model.widgets.size() + growth.widgets > kMaxProjectWidgets) return CapMessage("控件数量", kMaxProjectWidgets);
    // Two tags are reserved for each direct-address widget, as an upper bound: 3 widgets count as
    // 6 even if some need only one.
    if (model.tags.size() + 2 * growth.direct_address_widgets > kMaxProjectTags)
        return CapMessage("标签数量", kMaxProjectTags);
    if (!IdsFit(model.next_page_id, model.pages, growth.pages)) return "页面编号超过上限";
    if (!IdsFit(model.next_widget_id, model.widgets, growth.widgets)) return "控件编号超过上限";
    if (!IdsFit(model.next_tag_id, model.tags, 2 * growth.direct_address_widgets)) return "标签编号超过上限";
    const long long group = NextFreeGroupId(model.next_group_id, model.widgets);
    // The last id taken is group + groups - 1: from 7, three groups take 7, 8 and 9. The sum is in
    // long long so that it cannot overflow near the ceiling.
    if (group + static_cast<long long>(growth.groups) - 1 > HmiProjectModel::kMaxId) return "控件组编号超过上限";
    if (growth.file_bytes > 0) return ProjectFileGrowthRefusal(model, growth.file_bytes);
    return {};
}

std::string AppendNewTag(HmiProjectModel& model, HmiTag tag, const std::string& verb) {
    if (model.tags.size() >= kMaxProjectTags || tag.id > HmiProjectModel::kMaxId)
        return "变量数量或编号已达上限，未" + verb + "变量。";
    if (const std::string refusal = ProjectFileGrowthRefusal(model, RecordFileBytesAtMost(tag)); !refusal.empty())
        return verb + "后" + refusal + "，将无法保存，未" + verb + "变量。";
    // Both refusals return before this point, so a refused tag leaves the model and its counter
    // untouched.
    model.next_tag_id = tag.id + 1;
    model.tags.push_back(std::move(tag));
    return {};
}

std::uintmax_t WidgetFileBytes(const HmiProjectModel& model, const HmiWidget& widget) {
    std::uintmax_t bytes = WidgetFileBytesAtMost(model, widget);
    if (!widget.direct_address) return bytes;
    // The hidden tags as the synchronisation makes them, ids at their widest.
    HmiTag tag;
    tag.id = HmiProjectModel::kMaxId;
    tag.source = kHmiSourceDevice;
    tag.device_id = widget.read_device;
    tag.name = DirectAddressTagName(HmiProjectModel::kMaxId, false);
    tag.address = widget.read_area + std::to_string(std::max(widget.read_address, 0));
    bytes += RecordFileBytesAtMost(tag);
    // One address for both directions needs one tag. Otherwise the record is reused for the write
    // tag, with device, name and address replaced.
    if (widget.same_rw) return bytes;
    tag.device_id = widget.write_device;
    tag.name = DirectAddressTagName(HmiProjectModel::kMaxId, true);
    tag.address = widget.write_area + std::to_string(std::max(widget.write_address, 0));
    return bytes + RecordFileBytesAtMost(tag);
}
