#include <exception>
#include <memory>

#include "app/runtime_hmi.h"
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
    preview->ApplySnapshot(CaptureSnapshot());
    preview->current_page_id = current_page_id;
    preview->offline_preview = true;
    preview->preview_window_open = true;
    // No login and no accounts: every role check passes, so every page and action can be tried.
    HmiAccessConfig open_access;
    open_access.enabled = false;
    open_access.idle_minutes = 10;
    preview->access_session.ApplyConfig(open_access);
    preview->load_image = load_image;
    preview->project_path = project_path;
    offline_preview_instance = std::move(preview);
    HmiLogger::Instance().Write(HmiLogLevel::Info, "HmiEditor", "offline_preview_opened");
}
