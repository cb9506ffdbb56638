/*
 * Carries out a previewed replacement: it rebuilds the preview from the live model, demands that
 * both are equal, and only then writes the planned widgets between two commits. Each refusal comes
 * before the first write and leaves its reason in `message`. Success clears `message`, which the
 * window takes as its cue to show a text of its own.
 */
#include "editor/address_replace_apply.h"

#include "editor/designer_gestures.h"
#include "editor/direct_address_tags.h"
#include "model/logging/hmi_logger.h"

namespace hmi {

bool ApplyAddressReplace(HmiProjectModel& model, EditorState& state, DesignerHost& host,
                         const HmiAddressReplacePreview& preview, std::string& message) {
    if (!model.HasEngineerRole() || host.CommunicationRunning() || host.InOfflinePreview()) {
        message = "请停止通信并进入具有编辑权限的工作台";
        return false;
    }
    // Whatever changed since the preview (an edit, a device, the page or the selection) makes the
    // previewed changes stale.
    if (PreviewAddressReplace(model, state.selected_widget_ids, preview.request) != preview) {
        message = "工程、设备或选择范围已变化，请重新预览";
        return false;
    }
    if (!preview.error.empty()) {
        message = preview.error;
        return false;
    }
    // One invalid entry refuses the whole batch, even when other entries are replaceable.
    if (CountAddressReplaceEntries(preview, HmiAddressReplaceEntry::kInvalid) > 0) {
        message = "存在无效地址，未修改任何控件；请先修正后重新预览";
        return false;
    }
    const int replaceable = CountAddressReplaceEntries(preview, HmiAddressReplaceEntry::kReplaceable);
    if (replaceable == 0) {
        message = "没有可替换的直接地址";
        return false;
    }
    // An edit that is already open is committed first, so its changes stay out of this undo step,
    // and a new one is begun at the end so the caller still finds an edit open.
    const bool transaction_was_open = model.edit_pending;
    model.CommitEdit();
    model.BeginEdit();
    for (const HmiAddressReplaceEntry& entry : preview.entries) {
        if (entry.status != HmiAddressReplaceEntry::kReplaceable) continue;
        if (HmiWidget* widget = FindWidget(model, entry.before.id)) {
            *widget = entry.after;
            // Called after the assignment, so it receives the widget with its new addresses.
            SyncDirectAddressTags(model, state, host, *widget);
        }
    }
    model.CommitEdit();
    if (transaction_was_open) model.BeginEdit();
    message.clear();
    HmiLogger::Instance().Write(HmiLogLevel::Info, "HmiEditor",
                                "address_replace widgets=" + std::to_string(replaceable) +
                                    " from=" + preview.request.find_text + " to=" + preview.request.replace_text +
                                    " configuration_only");
    return true;
}

}  // namespace hmi
