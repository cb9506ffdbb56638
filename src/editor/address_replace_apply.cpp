#include "app/runtime_hmi.h"
#include "runtime/runtime_state.h"
#include "editor/editor_state.h"
#include "editor/address_replace.h"
#include "model/logging/hmi_logger.h"

HmiAddressReplacePreview RuntimeHmi::PreviewAddressReplace(const HmiAddressReplaceRequest& request) const
{
    return hmi::PreviewAddressReplace(*this, editor_state->selected_widget_ids, request);
}

bool RuntimeHmi::ApplyAddressReplace(const HmiAddressReplacePreview& preview, std::string& message)
{
    if (!runtime_state->access_session.HasRole(kHmiRoleEngineer) || runtime_state->communication_on || runtime_state->offline_preview) {
        message = "请停止通信并进入具有编辑权限的工作台";
        return false;
    }
    // Whatever changed since the preview (an edit, a device, the page or the selection) makes the
    // previewed changes stale.
    if (PreviewAddressReplace(preview.request) != preview) {
        message = "工程、设备或选择范围已变化，请重新预览";
        return false;
    }
    if (!preview.error.empty()) {
        message = preview.error;
        return false;
    }
    if (hmi::CountAddressReplaceEntries(preview, HmiAddressReplaceEntry::kInvalid) > 0) {
        message = "存在无效地址，未修改任何控件；请先修正后重新预览";
        return false;
    }
    const int replaceable = hmi::CountAddressReplaceEntries(preview, HmiAddressReplaceEntry::kReplaceable);
    if (replaceable == 0) {
        message = "没有可替换的直接地址";
        return false;
    }
    const bool transaction_was_open = edit_pending;
    CommitEdit();
    BeginEdit();
    for (const HmiAddressReplaceEntry& entry : preview.entries) {
        if (entry.status != HmiAddressReplaceEntry::kReplaceable)
            continue;
        if (HmiWidget* widget = FindWidget(entry.before.id)) {
            *widget = entry.after;
            SyncDirectAddressTags(*widget);
        }
    }
    CommitEdit();
    if (transaction_was_open)
        BeginEdit();
    message.clear();
    HmiLogger::Instance().Write(HmiLogLevel::Info, "HmiEditor",
                                "address_replace widgets=" + std::to_string(replaceable) +
                                    " from=" + preview.request.find_text + " to=" + preview.request.replace_text +
                                    " configuration_only");
    return true;
}
