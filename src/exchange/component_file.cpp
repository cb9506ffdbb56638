/*
 * Moves widgets between a project and a component file. Export copies the selected widgets into a
 * blank project, gathers the strings, tags and devices they refer to and saves that project.
 * Insertion opens the file as a second model, builds renumbered copies of its records aside, and
 * appends them to the live model in one edit transaction once the last check has passed. The id
 * maps must be complete before the widgets are copied, since the references in a widget are
 * translated through them. The dialog action runs one or the other and reports the outcome.
 */
#include "exchange/component_file.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <imgui.h>

#include "editor/project_caps.h"
#include "editor/widget_copy.h"
#include "exchange/component_log.h"
#include "exchange/component_names.h"
#include "exchange/component_strings.h"
#include "exchange/exchange_host.h"
#include "exchange/imported_pictures.h"
#include "model/logging/hmi_logger.h"
#include "model/project/project_model.h"
#include "model/project_io/project_document_writer.h"
#include "model/project_io/project_file_limits.h"
#include "model/project_io/project_file_size.h"
#include "model/project_io/project_saver.h"
#include "model/records/access_config.h"
#include "model/records/enumerations.h"
#include "model/storage/backup_policy.h"
#include "model/storage/image_reference.h"
#include "model/storage/path_utf8.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kComponentExtension = ".hmic";
constexpr const char* kImportedSuffix = "（组件）";
// Each counter must leave room for a whole component below the id ceiling.
constexpr long long kLastWidgetIdStart = 2147473646;
// A start at the widget limit 2147473646 leaves 10000 ids up to 2147483645 and a stored counter of
// 2147483646, which still fits an int; the tag limit leaves 100000 ids in the same way.
constexpr long long kLastTagIdStart = 2147383646;
constexpr long long kLastDeviceIdStart = 2147482622;
constexpr long long kLastGroupIdStart = 2147473646;
constexpr int kLastInstanceId = 2147483646;

bool HasComponentExtension(const fs::path& file) { return file.extension().string() == kComponentExtension; }

// The first id free for new records: beyond the stored counter and beyond each id in use, so a
// counter that lags behind cannot cause duplicates. Counter 5 with ids 3 and 9 gives 10. The sum
// is done in long long because an id of 2147483647 plus one would overflow an int.
template <typename Records>
long long NextId(int counter, const Records& records) {
    long long next = counter;
    for (const auto& record : records) next = std::max(next, static_cast<long long>(record.id) + 1);
    return next;
}

long long NextGroupId(int counter, const std::vector<HmiWidget>& widgets) {
    long long next = counter;
    for (const HmiWidget& widget : widgets) next = std::max(next, static_cast<long long>(widget.group_id) + 1);
    return next;
}

// For these two actions target_page_id names a page of the project the widget came from, so export
// and insertion both set it to 0.
bool IsPageTargetAction(int button_action) { return button_action == 4 || button_action == 5; }

// Adding first lets one test catch a NaN or infinity in whichever value has it, and also finite
// values whose sum leaves the float range, such as 3e38 + 3e38.
bool Finite(float a, float b, float c) { return std::isfinite(a + b + c); }

// The blank project a component is written as; nothing asks it for a role.
class ComponentProject final : public HmiProjectModel {
public:
    bool HasEngineerRole() const override { return false; }
};

// The read and write tags of direct-address widgets that nothing else of the component uses: the
// sync names them after their widget's id, so the inserted widgets get their own instead.
std::unordered_set<int> DirectAddressOwnTags(const HmiProjectModel& component) {
    // Candidates are collected from all direct-address widgets before the second loop strikes out
    // shared ones, since the sharing widget may come earlier in the list. Tags 7 and 8 of a
    // direct-address widget, with 7 also shown by an ordinary one, leave only 8.
    std::unordered_set<int> own;
    for (const HmiWidget& widget : component.widgets)
        if (widget.direct_address) own.insert({widget.tag_id, widget.write_tag_id});
    for (const HmiWidget& widget : component.widgets) {
        for (const int id : {widget.click_tag_id, widget.display_condition_tag_id, widget.interaction_condition_tag_id})
            own.erase(id);
        if (!widget.direct_address) {
            own.erase(widget.tag_id);
            own.erase(widget.write_tag_id);
        }
    }
    own.erase(0);
    return own;
}

// Click-action and condition references of a component widget: a tag the component carries
// takes its imported copy; any other record the file names by id alone (a tag it does not carry,
// a page, an alarm rule, a macro) is not known to be this project's record of that id, so the
// reference is cleared and named in `cleared`.
void UnbindForeignReferences(HmiWidget& widget, const std::unordered_map<int, int>& tag_ids,
                             std::vector<std::string>& cleared) {
    // Must describe the field before zeroing it, as the text quotes the old number. A field
    // already 0 was unset and is not reported.
    const auto clear = [&](int& field, const char* what) {
        if (field == 0) return;
        cleared.push_back("控件“" + widget.name + "”的" + what + "（原编号 " + std::to_string(field) + "）");
        field = 0;
    };
    for (const auto& [field, what] :
         {std::pair{&widget.click_tag_id, "点击动作变量"}, std::pair{&widget.display_condition_tag_id, "显示条件变量"},
          std::pair{&widget.interaction_condition_tag_id, "操作条件变量"}}) {
        const auto found = tag_ids.find(*field);
        if (found != tag_ids.end())
            *field = found->second;
        else
            clear(*field, what);
    }
    clear(widget.click_page_id, "点击动作页面");
    clear(widget.click_alarm_id, "点击动作报警规则");
    clear(widget.click_macro_id, "点击动作宏");
}

std::string ClearedReferencesText(const std::vector<std::string>& cleared) {
    std::string text = "组件已插入；以下引用在本工程中没有对应记录，已清除，请重新绑定：";
    for (const std::string& item : cleared) text += "\n" + item;
    return text;
}

}  // namespace

std::string AbsoluteComponentImageReference(const std::string& reference, const fs::path& folder) {
    if (reference.empty()) return reference;
    // A reference that names nothing here stays as written, so the next save names it.
    const ImageReferenceTarget target = ResolveImageReference(folder, reference);
    return target.error.empty() ? PathToUtf8(target.path) : reference;
}

// Works in passes whose order matters: widgets first, which name the tags, strings and devices
// they use; then tags, which name further devices; devices last. The live model is only read.
bool ExportComponentFile(const HmiProjectModel& model, const std::vector<int>& selected_widget_ids,
                         const fs::path& file, std::string& message) {
    if (!model.HasEngineerRole()) {
        message = "导出组件需要工程师权限";
        return false;
    }
    if (!HasComponentExtension(file)) {
        message = "组件使用.hmic扩展名";
        return false;
    }
    ComponentProject component;
    component.NewProject();
    component.SetProjectFile(model.ProjectFile());
    component.widgets.clear();

    const std::unordered_set<int> selected(selected_widget_ids.begin(), selected_widget_ids.end());
    std::unordered_set<int> tag_ids;
    std::unordered_set<int> string_ids;
    std::unordered_set<int> device_ids;
    // Both start far beyond usual canvas coordinates so that the first widget sets them. Widgets
    // at x 120 and 200 give left 120 and are stored at 0 and 80.
    float left = 1e30f;
    float top = 1e30f;
    for (const HmiWidget& widget : model.widgets) {
        if (widget.page_id != model.current_page_id || selected.count(widget.id) == 0) continue;
        component.widgets.push_back(DetachedWidgetCopy(model, widget));
        // The tags a widget shows, writes or is conditioned on travel with it.
        tag_ids.insert({widget.tag_id, widget.write_tag_id, widget.click_tag_id, widget.display_condition_tag_id,
                        widget.interaction_condition_tag_id});
        for (const int id :
             {widget.text_resource_id, widget.vision_start_text_resource_id, widget.vision_stop_text_resource_id}) {
            if (id != 0) string_ids.insert(id);
        }
        if (widget.direct_address) device_ids.insert({widget.read_device, widget.write_device});
        left = std::min(left, widget.x);
        top = std::min(top, widget.y);
    }
    if (component.widgets.empty()) {
        message = "请先选择要保存的控件";
        return false;
    }
    for (HmiWidget& widget : component.widgets.MutableAll()) {
        widget.page_id = 1;
        widget.x -= left;
        widget.y -= top;
        if (IsPageTargetAction(widget.button_action)) widget.target_page_id = 0;
    }
    for (const HmiLocalizedText& entry : model.localized_texts) {
        if (string_ids.count(entry.id) != 0) component.localized_texts.push_back(entry);
    }
    for (const HmiTag& tag : model.tags) {
        if (tag_ids.count(tag.id) == 0) continue;
        component.tags.push_back(tag);
        device_ids.insert(tag.device_id);
    }
    for (const HmiDevice& device : model.devices) {
        if (device_ids.count(device.id) == 0) continue;
        component.devices.push_back(device);
        component.devices.back().enabled = false;
    }
    // Written by the model code directly: saving an application object would also bind history
    // stores beside the component file. A blank project's access settings are the defaults.
    return SaveProjectFile(component, HmiAccessConfig(), file, message, HmiBackupPolicy{false, 10});
}

// Everything that can refuse comes first and works on local copies, so an early return leaves
// `model` as it was. Only after the size check does it open a transaction, and from there on it
// has no failing return.
bool InsertComponent(HmiProjectModel& model, hmi::ExchangeHost& host, const fs::path& file, float x, float y,
                     const std::string& link_source, std::string& message) {
    if (!model.HasEngineerRole()) {
        message = "插入组件需要工程师权限";
        return false;
    }
    const bool linked = !link_source.empty();
    // NaN needs its own test since it passes x < 0. The name of a linked source is checked because
    // it is stored in each inserted widget.
    if (!HasComponentExtension(file) || !std::isfinite(x) || !std::isfinite(y) || x < 0.0f || y < 0.0f ||
        (linked && !IsValidComponentName(link_source))) {
        message = "组件格式、来源或位置无效";
        return false;
    }
    const std::unique_ptr<HmiProjectModel> opened = host.OpenProjectAside(file, false, message);
    if (!opened) return false;
    const HmiProjectModel& component = *opened;
    if (const std::string absolute = hmi::exchange::AbsolutePictureReference(ProjectImageReferences(component));
        !absolute.empty()) {
        message = "组件图片引用了本机绝对路径，未插入：" + absolute;
        return false;
    }

    HmiProjectGrowth growth;
    growth.widgets = component.widgets.size();
    for (const HmiWidget& widget : component.widgets) growth.direct_address_widgets += widget.direct_address ? 1 : 0;
    if (component.widgets.empty() || component.pages.size() != 1 ||
        model.widgets.size() + component.widgets.size() > kMaxProjectWidgets ||
        model.tags.size() + component.tags.size() > kMaxProjectTags ||
        model.devices.size() + component.devices.size() > kMaxProjectDevices ||
        !ExceededProjectCap(model, growth).empty()) {
        message = "组件为空、含多个页面或数量超限";
        return false;
    }
    for (const HmiWidget& widget : component.widgets) {
        if (!Finite(x, widget.x, widget.width) || !Finite(y, widget.y, widget.height)) {
            message = "组件坐标超出有效范围";
            return false;
        }
    }

    // The additions are built aside and appended in one edit transaction: one undo step.
    long long next_widget = NextId(model.next_widget_id, model.widgets);
    long long next_tag = NextId(model.next_tag_id, model.tags);
    long long next_device = NextId(model.next_device_id, model.devices);
    long long next_group = NextGroupId(model.next_group_id, model.widgets);
    if (next_widget > kLastWidgetIdStart || next_tag > kLastTagIdStart || next_device > kLastDeviceIdStart ||
        next_group > kLastGroupIdStart || (linked && model.next_component_instance_id >= kLastInstanceId)) {
        message = "对象编号已达上限";
        return false;
    }

    // A copy of the table is extended, so a refused merge leaves the model's own untouched.
    // string_ids leads from the component's entry ids to those in the merged table.
    std::vector<HmiLocalizedText> texts = model.localized_texts;
    std::unordered_map<int, int> string_ids;
    if (!MergeComponentStrings(texts, component.localized_texts, string_ids, message)) return false;
    for (const HmiWidget& widget : component.widgets) {
        if (!WidgetStringsResolve(widget, string_ids)) {
            message = "组件引用了缺失的字符串表条目";
            return false;
        }
    }

    std::vector<HmiDevice> devices;
    std::unordered_map<int, int> device_ids;
    for (HmiDevice device : component.devices) {
        // Recorded before the id is overwritten: with next_device at 7, component device 3 gives
        // the pair 3 to 7, and the next device takes 8.
        device_ids[device.id] = static_cast<int>(next_device);
        device.id = static_cast<int>(next_device++);
        device.name += kImportedSuffix;
        device.enabled = false;
        device.online = false;
        devices.push_back(std::move(device));
    }
    std::vector<HmiTag> tags;
    std::unordered_map<int, int> tag_ids;
    const std::unordered_set<int> widget_own_tags = DirectAddressOwnTags(component);
    for (HmiTag tag : component.tags) {
        // Left without an entry in tag_ids, such a tag maps to 0 in its widget, and the sync at
        // the end makes a fresh one.
        if (widget_own_tags.count(tag.id) != 0) continue;
        tag_ids[tag.id] = static_cast<int>(next_tag);
        tag.id = static_cast<int>(next_tag++);
        tag.name += kImportedSuffix;
        const auto device = device_ids.find(tag.device_id);
        // A tag whose device is not in the file becomes deviceless instead of keeping a number
        // that may belong to another device here.
        tag.device_id = device == device_ids.end() ? 0 : device->second;
        tag.valid = tag.source == 0;
        tag.status = "新导入，请核对绑定";
        // Sources 1 and 2 also lose address and symbol path, so they have to be bound anew; other
        // sources keep theirs.
        if (tag.source == 1 || tag.source == 2) {
            tag.address.clear();
            tag.symbol_path.clear();
        }
        tags.push_back(std::move(tag));
    }
    // 0 means unbound. Falling back to the old id would tie the widget to an unrelated record that
    // happens to share the number.
    const auto mapped = [](const std::unordered_map<int, int>& ids, int id) {
        const auto found = ids.find(id);
        return found == ids.end() ? 0 : found->second;
    };
    std::vector<std::string> cleared;

    const int instance = linked ? model.next_component_instance_id : 0;
    const fs::path component_folder = file.parent_path();
    std::unordered_map<int, int> group_ids;
    std::vector<HmiWidget> widgets;
    widgets.reserve(component.widgets.size());
    for (std::size_t slot = 0; slot < component.widgets.size(); ++slot) {
        // Copied through the component, which owns the master, before the master id is dropped:
        // that id means nothing in the receiving project.
        HmiWidget widget = component.CopyWidgetWithMaster(component.widgets[slot]);
        widget.vector_master_id = 0;
        widget.id = static_cast<int>(next_widget++);
        widget.page_id = model.current_page_id;
        widget.x += x;
        widget.y += y;
        widget.image_path = AbsoluteComponentImageReference(widget.image_path, component_folder);
        widget.tag_id = mapped(tag_ids, widget.tag_id);
        widget.write_tag_id = mapped(tag_ids, widget.write_tag_id);
        // Relies on tag_ids being complete. Tags skipped as widget-owned cannot turn up here,
        // because DirectAddressOwnTags excludes those used by a click or condition.
        UnbindForeignReferences(widget, tag_ids, cleared);
        MapWidgetStrings(widget, string_ids);
        widget.read_device = mapped(device_ids, widget.read_device);
        widget.write_device = mapped(device_ids, widget.write_device);
        if (widget.group_id != 0) {
            // emplace keeps the number given at the first sight of a group, and next_group moves
            // on only for a new one: starting at 20, groups 3, 3 and 5 become 20, 20 and 21.
            const auto [group, fresh] = group_ids.emplace(widget.group_id, static_cast<int>(next_group));
            if (fresh) ++next_group;
            widget.group_id = group->second;
        }
        if (IsPageTargetAction(widget.button_action)) widget.target_page_id = 0;
        widget.vision_flow_id = 0;
        widget.vision_node_id = 0;
        widget.component_source = link_source;
        widget.component_instance_id = instance;
        // The slot is the widget's place in the component file, which together with the source and
        // the instance tells it apart from its siblings; -1 for independent copies.
        widget.component_slot = linked ? static_cast<int>(slot) : -1;
        widgets.push_back(std::move(widget));
    }

    // Estimates the growth of the project file. Merged strings follow the existing ones, so
    // entries from the old size onward are the new ones and shared entries add nothing.
    std::uintmax_t added = 0;
    for (std::size_t i = model.localized_texts.size(); i < texts.size(); ++i) added += RecordFileBytesAtMost(texts[i]);
    for (const HmiDevice& device : devices) added += RecordFileBytesAtMost(device);
    for (const HmiTag& tag : tags) added += RecordFileBytesAtMost(tag);
    added += WidgetsFileBytes(model, widgets);
    if (std::string refusal = ProjectFileGrowthRefusal(model, added); !refusal.empty()) {
        message = "插入后" + refusal + "，将无法保存，组件未插入";
        return false;
    }

    // One undo step of its own; a frame's open transaction is reopened for what follows.
    const bool frame_transaction = model.edit_pending;
    // Closes what the frame has changed so far, which would otherwise fall into the same undo
    // step.
    model.CommitEdit();
    model.BeginEdit();
    model.localized_texts = std::move(texts);
    model.devices.insert(model.devices.end(), devices.begin(), devices.end());
    model.tags.insert(model.tags.end(), tags.begin(), tags.end());
    std::vector<int> inserted_ids;
    inserted_ids.reserve(widgets.size());
    for (const HmiWidget& widget : widgets) inserted_ids.push_back(widget.id);
    host.SelectInsertedWidgets(inserted_ids);
    const std::size_t first_new = model.widgets.size();
    model.widgets.insert(model.widgets.end(), std::make_move_iterator(widgets.begin()),
                         std::make_move_iterator(widgets.end()));
    // Raised before the sync below runs, so that it finds counters already past the imported ids.
    model.next_widget_id = static_cast<int>(next_widget);
    model.next_tag_id = static_cast<int>(next_tag);
    model.next_device_id = static_cast<int>(next_device);
    model.next_group_id = static_cast<int>(next_group);
    // The inserted direct-address widgets get their own hidden tags in the same undo step.
    for (std::size_t i = first_new; i < model.widgets.size(); ++i)
        if (model.widgets[i].direct_address) host.SyncDirectAddressTags(model.widgets[i]);
    if (linked) ++model.next_component_instance_id;
    model.CommitEdit();
    if (frame_transaction) model.BeginEdit();

    message.clear();
    LogComponent(HmiLogLevel::Info, "inserted widgets=" + std::to_string(inserted_ids.size()) +
                                        (linked ? " linked=" + link_source : std::string(" independent")) +
                                        " imported devices disabled");
    // Returns true with a message when references were cleared, so callers must judge by the
    // result and not by an empty message.
    if (!cleared.empty()) {
        message = ClearedReferencesText(cleared);
        LogComponent(HmiLogLevel::Warn, message);
        host.ShowWarning(message, "组件库");
    }
    return true;
}

bool InsertComponentFile(HmiProjectModel& model, hmi::ExchangeHost& host, const fs::path& file, float x, float y,
                         std::string& message) {
    return InsertComponent(model, host, file, x, y, std::string(), message);
}

void ComponentFileAction(HmiProjectModel& model, hmi::ExchangeHost& host, bool save, bool& modified) {
    const fs::path file = host.ChooseComponentFile(save);
    if (file.empty()) return;
    std::string message;
    bool done = false;
    if (save) {
        done = ExportComponentFile(model, host.SelectedWidgetIds(), file, message);
    } else {
        const ImVec2 position = host.DesignerInsertPosition();
        // InsertComponent refuses negative positions, so they are clamped: (-30, 45) inserts at
        // (0, 45).
        const float x = std::max(0.0f, position.x);
        const float y = std::max(0.0f, position.y);
        done = InsertComponent(model, host, file, x, y, std::string(), message);
        if (done) modified = true;
    }
    if (done) {
        LogComponent(HmiLogLevel::Info,
                     save ? "组件已保存，迁移请携带同名.assets目录" : "组件已插入，请核对设备和导航绑定");
        return;
    }
    // The reason goes to the log; the warning only points there. Cleared references do not come
    // this way, as InsertComponent has already shown them and returned true.
    LogComponent(HmiLogLevel::Error, message);
    host.ShowWarning("组件操作失败，请查看运行日志。", "组件库");
}
