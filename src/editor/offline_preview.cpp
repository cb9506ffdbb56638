/*
 * Opens a preview of the project as it stands now, in a second RuntimeHmi filled from a snapshot
 * of this one. The new instance is set up completely before it takes the place of the previous
 * preview.
 */
#include <exception>
#include <memory>

#include "app/runtime_hmi.h"
#include "runtime/runtime_state.h"
#include "editor/editor_state.h"
#include "display/display_state.h"
#include "model/logging/hmi_logger.h"

void RuntimeHmi::OpenOfflinePreview() {
    std::unique_ptr<RuntimeHmi> preview;
    try {
        preview = std::make_unique<RuntimeHmi>(hmi::CreateDeviceSession);
    } catch (const std::exception& error) {
        // The last preview stays as it was.
        HmiLogger::Instance().Write(HmiLogLevel::Warn, "HmiEditor",
                                    std::string("offline_preview_failed ") + error.what());
        return;
    }
    // Applied first, so that the page, the preview flags and the open access set below have the
    // last word over it.
    preview->ApplySnapshot(CaptureSnapshot());
    preview->current_page_id = current_page_id;
    preview->runtime_state->offline_preview = true;
    preview->editor_state->preview_window_open = true;
    // No login and no accounts: every role check passes, so every page and action can be tried.
    HmiAccessConfig open_access;
    open_access.enabled = false;
    open_access.idle_minutes = 10;
    preview->runtime_state->access_session.ApplyConfig(open_access);
    preview->display_state->load_image = display_state->load_image;
    preview->project_path = project_path;
    // Reached only when construction succeeded; the member takes ownership here.
    offline_preview_instance = std::move(preview);
    HmiLogger::Instance().Write(HmiLogLevel::Info, "HmiEditor", "offline_preview_opened");
}
