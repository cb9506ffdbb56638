// How the program is composed: the project model (the base class) with each subsystem's state,
// all created here when the application object is, and torn down in this order:
//   1. the history stores drain side by side and close (the destructor's body);
//   2. the field communication engine stops its lanes (declared last, destroyed first);
//   3. the previews, then each subsystem's state in the reverse of its declaration;
//   4. the project model.
#include "app/runtime_hmi.h"

#include <memory>
#include <string>
#include <utility>

#include "checks/check_windows_state.h"
#include "comm/io_engine.h"
#include "display/display_state.h"
#include "editor/editor_state.h"
#include "exchange/component_library_state.h"
#include "history/action_history_store.h"
#include "history/alarm_history_store.h"
#include "history/trend_store.h"
#include "model/logging/hmi_logger.h"
#include "plant_link/plant_link.h"
#include "runtime/runtime_state.h"
#include "vision/vision_state.h"

RuntimeHmi::RuntimeHmi(hmi::DeviceSessionFactory factory)
    : runtime_state(std::make_unique<hmi::RuntimeState>([this](const hmi::AlarmEvent& event) { OnAlarmEvent(event); })),
      display_state(std::make_unique<hmi::DisplayState>()),
      vision_state(std::make_unique<hmi::VisionState>()),
      editor_state(std::make_unique<hmi::EditorState>()),
      check_windows(std::make_unique<hmi::CheckWindowsState>()),
      component_library(std::make_unique<hmi::ComponentLibraryState>()),
      session_factory(std::move(factory)),
      io_engine(MakeIoEngine(session_factory)) {}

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
