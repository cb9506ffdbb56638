#include "app/runtime_hmi.h"

#include <string>
#include <utility>

#include "model/logging/hmi_logger.h"

RuntimeHmi::RuntimeHmi(hmi::DeviceSessionFactory factory)
    : alarm_runtime([this](const hmi::AlarmEvent& event) { OnAlarmEvent(event); }) {
    session_factory = std::move(factory);
    io_engine = MakeIoEngine(session_factory);
    designer_zoom = 0.0f;
}

namespace {

// Waits for the store's drain and leaves in the log what this run could not save.
template <typename Store>
void CloseHistoryStore(Store* store, const char* history) {
    if (store == nullptr) return;
    const auto stats = store->Shutdown();
    if (stats.not_saved == 0) return;
    HmiLogger::Instance().Write(HmiLogLevel::Warn, "HMI-History",
                                std::string(history) + "本次运行有 " + std::to_string(stats.not_saved) +
                                    " 条未保存；最近错误：" + stats.last_error);
}

}  // namespace

RuntimeHmi::~RuntimeHmi() {
    // The stores drain side by side, so a database locked by another program costs one grace
    // period at exit, not one per store.
    if (alarm_history_store) alarm_history_store->RequestStop();
    if (action_history_store) action_history_store->RequestStop();
    if (trend_store) trend_store->RequestStop();
    CloseHistoryStore(alarm_history_store.get(), "报警历史");
    CloseHistoryStore(action_history_store.get(), "操作审计");
    CloseHistoryStore(trend_store.get(), "趋势记录");
}

std::unique_ptr<hmi::IoEngine> RuntimeHmi::MakeIoEngine(const hmi::DeviceSessionFactory& factory) {
    // The completion callback captures nothing: lanes call it on their own threads, so it must
    // never reach into an application object.
    return std::make_unique<hmi::IoEngine>(factory, &RuntimeHmi::OnMomentaryRelease);
}

bool RuntimeHmi::HasEngineerRole() const { return access_session.HasRole(kHmiRoleEngineer); }

void RuntimeHmi::ResetPageNavigation() {
    pending_page_id = 0;
    popup_page_id = 0;
    popup_visible = false;
    entered_page_id = 0;
    entered_popup_id = 0;
}
