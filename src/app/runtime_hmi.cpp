#include "app/runtime_hmi.h"

#include <utility>

RuntimeHmi::RuntimeHmi(hmi::DeviceSessionFactory factory)
    : alarm_runtime([this](const hmi::AlarmEvent& event) { OnAlarmEvent(event); }) {
    session_factory = std::move(factory);
    io_engine = MakeIoEngine(session_factory);
    designer_zoom = 0.0f;
}

RuntimeHmi::~RuntimeHmi() {
    // The stores drain side by side, so a database locked by another program costs one grace
    // period at exit, not one per store.
    if (alarm_history_store) alarm_history_store->RequestStop();
    if (action_history_store) action_history_store->RequestStop();
    if (trend_store) trend_store->RequestStop();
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
