/*
 * Carries out the two commands on widgets linked to a library component: one cuts the link, the
 * other copies the component's present look onto them. Both do their checks before entering
 * RunEditStep, so a refused call leaves the project as it was. A link consists of component_source
 * and component_instance_id, with component_slot giving the widget's index among the component's
 * widgets.
 */
#include <algorithm>
#include <memory>
#include <unordered_map>

#include "exchange/component_file.h"
#include "exchange/component_library.h"
#include "exchange/component_links.h"
#include "exchange/component_log.h"
#include "exchange/component_names.h"
#include "exchange/component_strings.h"
#include "exchange/exchange_host.h"
#include "model/logging/hmi_logger.h"
#include "model/project/project_model.h"
#include "model/storage/path_utf8.h"

namespace fs = std::filesystem;

namespace {}  // namespace

namespace hmi {

// Any widget of the group may be given. If widgets 4, 5 and 6 share source "pump" and instance 2,
// detaching 5 frees all three, while instance 3 of "pump" stays linked.
bool DetachComponentLink(HmiProjectModel& model, int widget_id, std::string& message) {
    if (!model.HasEngineerRole()) {
        message = "解除组件关联需要工程师权限";
        return false;
    }
    const auto widget =
        std::find_if(model.widgets.begin(), model.widgets.end(), [&](const HmiWidget& w) { return w.id == widget_id; });
    if (widget == model.widgets.end() || widget->component_source.empty() || widget->component_instance_id <= 0) {
        message = "当前控件不是关联组件实例";
        return false;
    }
    // Copied before the edit, because the update clears these very fields on the found widget;
    // comparing against them directly would miss the rest of the group.
    const std::string source = widget->component_source;
    const int instance = widget->component_instance_id;
    std::size_t detached = 0;
    const bool changed = model.RunEditStep([&] {
        detached = model.widgets.UpdateIf(
            [&](const HmiWidget& w) { return w.component_source == source && w.component_instance_id == instance; },
            [](HmiWidget& w) {
                w.component_source.clear();
                w.component_instance_id = 0;
                w.component_slot = -1;
                w.component_appearance_overrides = 0;
            });
    });
    if (!changed) {
        message = "组件关联未发生变化";
        return false;
    }
    message.clear();
    LogComponent(HmiLogLevel::Info, "detached source=" + source + " widgets=" + std::to_string(detached));
    return true;
}

// Prepares everything outside the project first: opens the component, merges its strings into a
// copy and builds one ready source per component widget. Only then does one edit step write the
// strings and the looks.
bool UpdateLinkedAppearance(HmiProjectModel& model, ComponentLibraryState& library, ExchangeHost& host,
                            const std::string& name, std::string& message) {
    if (!model.HasEngineerRole() || !IsValidComponentName(name)) {
        message = "权限或组件名称无效";
        return false;
    }
    const fs::path file = ComponentLibraryDirectory(library) / PathFromUtf8(name) / "component.hmic";
    std::unique_ptr<HmiProjectModel> opened;
    // With an empty library directory the path would become relative to the working directory, so
    // the file is not opened at all.
    if (!ComponentLibraryDirectory(library).empty() && IsPlainLibraryEntry(file.parent_path(), message))
        opened = host.OpenProjectAside(file, false, message);
    if (!opened) {
        if (message.empty()) message = "无法读取组件来源";
        return false;
    }
    const HmiProjectModel& component = *opened;
    if (component.pages.size() != 1 || component.widgets.empty()) {
        message = "来源组件必须是单页面且包含控件";
        return false;
    }
    // The merge works on a copy, so a later refusal discards it and leaves no stray strings in the
    // project.
    std::vector<HmiLocalizedText> merged_texts = model.localized_texts;
    std::unordered_map<int, int> string_ids;
    if (!MergeComponentStrings(merged_texts, component.localized_texts, string_ids, message)) return false;
    std::vector<HmiWidget> sources;
    sources.reserve(component.widgets.size());
    for (const HmiWidget& widget : component.widgets) {
        // One unresolved string refuses the whole update. Skipping the widget would shift all
        // later sources away from their slots.
        if (!WidgetStringsResolve(widget, string_ids)) {
            message = "组件来源引用了缺失的字符串表条目";
            return false;
        }
        HmiWidget source = component.CopyWidgetWithMaster(widget);
        // The master id belongs to the component's own file and could match an unrelated master in
        // this project; the copy already carries the master's content.
        source.vector_master_id = 0;
        MapWidgetStrings(source, string_ids);
        // Image references are resolved against the library entry's folder, since the project lies
        // elsewhere.
        source.image_path = AbsoluteComponentImageReference(source.image_path, file.parent_path());
        sources.push_back(std::move(source));
    }
    const HmiLinkImpact impact = MeasureLinkImpact(model.widgets, name, sources);
    if (impact.syncable == 0) {
        message = "没有可更新的关联实例；组件已删除、类型改变或实例已解除关联";
        return false;
    }

    const bool changed = model.RunEditStep([&] {
        // Strings and widgets change in the same step, so one undo takes back both. The merged
        // list is moved from and must not be read afterwards.
        model.localized_texts = std::move(merged_texts);
        model.widgets.UpdateIf(
            [&](const HmiWidget& widget) { return widget.component_source == name && IsSyncableLink(widget, sources); },
            [&](HmiWidget& widget) {
                // The slot is used directly as an index, which relies on the filter above having
                // accepted the widget against the same sources.
                ApplyLinkedAppearance(widget, sources[static_cast<std::size_t>(widget.component_slot)]);
            });
    });

    const std::string updated = std::to_string(impact.syncable);
    const std::string held = std::to_string(impact.held);
    if (changed) {
        message = "已更新 " + updated + " 个关联控件";
        if (impact.skipped > 0) message += "；跳过 " + std::to_string(impact.skipped) + " 个类型或结构不匹配控件";
        if (impact.held > 0) message += "；保留本地外观组 " + held + " 项";
        LogComponent(HmiLogLevel::Info, "linked appearance update source=" + name + " updated=" + updated +
                                            " skipped=" + std::to_string(impact.skipped) + " held_groups=" + held);
    } else {
        // Matching widgets without any resulting change still count as success, with a message
        // that says so.
        message = "已检查 " + updated + " 个关联控件；所有可同步外观均保持本地，无需更新";
        LogComponent(HmiLogLevel::Info,
                     "linked appearance update no-op source=" + name + " matched=" + updated + " held_groups=" + held);
    }
    return true;
}

}  // namespace hmi
