/*
 * Creates, links, updates, deletes and renames the shared looks that vector widgets follow by id.
 * Each edit checks the role and its arguments first, reports a refusal through `error` with false
 * or 0, and changes the model only inside RunEditStep. A linked widget stores a copy of the
 * master's appearance beside the id, so an update has to write the new look into each linked
 * widget as well.
 */
#include <algorithm>
#include <string>

#include "model/project/model_log.h"
#include "model/project/project_model.h"
#include "model/project_io/project_file_size.h"
#include "model/project_io/visual_master_validation.h"

namespace {

constexpr const char* kCreateRefused = "选择向量控件并填写唯一名称（1～120字节）；母版上限512项";
constexpr const char* kLinkRefused = "请选择当前页未固定的向量控件和有效母版";
constexpr const char* kUpdateRefused = "更新来源必须为当前页的独立向量控件；先复制或解除关联后编辑";
constexpr const char* kDeleteRefused = "母版不存在或没有编辑权限";
constexpr const char* kRenameRefused = "母版名称无效或重复";
constexpr const char* kAppearanceInvalid = "图形参数无效，无法创建母版";

// Names are compared exactly. Renaming passes the master's own id, so keeping the present name is
// no clash; creation passes 0 because the new master has no id yet.
bool NameTakenByOtherMaster(const std::vector<HmiVisualMaster>& masters, const std::string& name, int except_id) {
    return std::any_of(masters.begin(), masters.end(),
                       [&](const HmiVisualMaster& master) { return master.id != except_id && master.name == name; });
}

bool RefuseMasterEdit(std::string& error, const char* message) {
    error = message;
    return false;
}

}  // namespace

// A widget on another page gives null just like an unknown id, which keeps the edits below to the
// page being shown.
HmiWidget* HmiProjectModel::FindWidgetOnCurrentPage(int widget_id) {
    return widgets.FindIf(
        [&](const HmiWidget& widget) { return widget.id == widget_id && widget.page_id == current_page_id; });
}

HmiVisualMaster* HmiProjectModel::FindVisualMaster(int master_id) {
    return visual_masters.FindIf([master_id](const HmiVisualMaster& master) { return master.id == master_id; });
}

// The copy keeps its vector_master_id; only the look is replaced. If no master has that id, the
// widget's own look stays.
HmiWidget HmiProjectModel::CopyWidgetWithMaster(const HmiWidget& widget) const {
    HmiWidget copy = widget;
    if (widget.vector_master_id != 0) {
        for (const HmiVisualMaster& master : visual_masters) {
            if (master.id == widget.vector_master_id) {
                copy.ApplyAppearance(master.appearance);
                break;
            }
        }
    }
    return copy;
}

// Counts links on every page, not just the current one.
int HmiProjectModel::CountMasterLinks(int master_id) const {
    return static_cast<int>(std::count_if(widgets.begin(), widgets.end(), [master_id](const HmiWidget& widget) {
        return widget.vector_master_id == master_id;
    }));
}

// Returns the new master's id, or 0 when refused. The source widget is not linked to the new
// master; that takes a separate LinkVisualMaster call. The counter moves only inside the edit
// step, so a refused creation uses up no id, and the kMaxId check keeps the increment from passing
// that limit.
int HmiProjectModel::CreateVisualMaster(int widget_id, const std::string& name, std::string& error) {
    const HmiWidget* widget = FindWidgetOnCurrentPage(widget_id);
    if (!HasEngineerRole() || widget == nullptr || !IsMasterVectorWidget(*widget) || !IsValidMasterName(name) ||
        visual_masters.size() >= kMaxVisualMasters || next_visual_master_id >= kMaxId ||
        NameTakenByOtherMaster(visual_masters, name, 0)) {
        error = kCreateRefused;
        return 0;
    }
    // Taken through the widget's master, so a linked widget yields the look of its master rather
    // than whatever its own fields hold.
    HmiMasterAppearance appearance = ExtractAppearance(CopyWidgetWithMaster(*widget));
    if (!appearance.IsValid()) {
        error = kAppearanceInvalid;
        return 0;
    }
    HmiVisualMaster master;
    master.id = next_visual_master_id;
    master.name = name;
    master.appearance = std::move(appearance);
    // Checked before the step begins, so a master that would make the project too large to save
    // never enters the model.
    if (const std::string refusal = ProjectFileGrowthRefusal(*this, RecordFileBytesAtMost(master)); !refusal.empty()) {
        error = "创建后" + refusal + "，将无法保存，未创建母版";
        return 0;
    }
    const int id = master.id;
    RunEditStep([&] {
        visual_masters.push_back(std::move(master));
        ++next_visual_master_id;
    });
    error.clear();
    return id;
}

// A master_id of 0 removes the link; any other id must belong to an existing master, and negative
// ids are refused.
bool HmiProjectModel::LinkVisualMaster(int widget_id, int master_id, std::string& error) {
    HmiWidget* widget = FindWidgetOnCurrentPage(widget_id);
    if (!HasEngineerRole() || widget == nullptr || widget->locked || !IsMasterVectorWidget(*widget) || master_id < 0 ||
        (master_id != 0 && FindVisualMaster(master_id) == nullptr)) {
        return RefuseMasterEdit(error, kLinkRefused);
    }
    RunEditStep([&] {
        // The look of the old master, if any, stays in the widget's own fields.
        HmiWidget* target = FindWidgetOnCurrentPage(widget_id);
        *target = CopyWidgetWithMaster(*target);
        // Must come after the copy above, which finds the old master through this id. For a widget
        // linked to 3 and a master_id of 0, the look of 3 is first written into the widget and
        // then the link is dropped; the other way round, that lookup would be skipped.
        target->vector_master_id = master_id;
        if (master_id != 0) target->ApplyAppearance(FindVisualMaster(master_id)->appearance);
    });
    error.clear();
    return true;
}

// Takes the look of an unlinked widget on the current page and gives it to the master and to its
// linked widgets on all pages. The source widget stays unlinked.
bool HmiProjectModel::UpdateVisualMaster(int master_id, int widget_id, std::string& error) {
    const HmiWidget* widget = FindWidgetOnCurrentPage(widget_id);
    if (!HasEngineerRole() || FindVisualMaster(master_id) == nullptr || widget == nullptr ||
        widget->vector_master_id != 0 || !IsMasterVectorWidget(*widget)) {
        return RefuseMasterEdit(error, kUpdateRefused);
    }
    HmiMasterAppearance appearance = ExtractAppearance(*widget);
    if (!appearance.IsValid()) return RefuseMasterEdit(error, kUpdateRefused);
    RunEditStep([&] {
        HmiVisualMaster* master = FindVisualMaster(master_id);
        master->appearance = std::move(appearance);
        // `master` points into visual_masters, and this call changes only widgets, so the pointer
        // can be used throughout.
        widgets.UpdateIf([master_id](const HmiWidget& linked) { return linked.vector_master_id == master_id; },
                         [master](HmiWidget& linked) { linked.ApplyAppearance(master->appearance); });
    });
    LogModelInfo("HmiMaster", "appearance updated id=" + std::to_string(master_id));
    error.clear();
    return true;
}

// Links do not block deletion: linked widgets become independent ones in the same edit step.
bool HmiProjectModel::DeleteVisualMaster(int master_id, std::string& error) {
    if (!HasEngineerRole() || FindVisualMaster(master_id) == nullptr) return RefuseMasterEdit(error, kDeleteRefused);
    RunEditStep([&] {
        // Linked widgets keep the master's current look.
        const HmiMasterAppearance appearance = FindVisualMaster(master_id)->appearance;
        widgets.UpdateIf([master_id](const HmiWidget& linked) { return linked.vector_master_id == master_id; },
                         [&appearance](HmiWidget& linked) {
                             linked.ApplyAppearance(appearance);
                             linked.vector_master_id = 0;
                         });
        // Erased last, once no widget names this id any more, so the step leaves no link to a
        // missing master.
        visual_masters.EraseIf([master_id](const HmiVisualMaster& m) { return m.id == master_id; });
    });
    error.clear();
    return true;
}

// Widgets link by id, so a new name needs no change in them.
bool HmiProjectModel::RenameVisualMaster(int master_id, const std::string& name, std::string& error) {
    if (!HasEngineerRole() || FindVisualMaster(master_id) == nullptr || !IsValidMasterName(name) ||
        NameTakenByOtherMaster(visual_masters, name, master_id)) {
        return RefuseMasterEdit(error, kRenameRefused);
    }
    RunEditStep([&] { FindVisualMaster(master_id)->name = name; });
    error.clear();
    return true;
}
