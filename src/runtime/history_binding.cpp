#include "runtime/history_binding.h"

#include <memory>

#include "history/action_history_store.h"
#include "history/alarm_history_store.h"
#include "history/trend_store.h"
#include "runtime/runtime_host.h"
#include "runtime/runtime_state.h"

namespace hmi {
namespace {

template <typename Store>
void Bind(bool offline_preview, std::unique_ptr<Store>& store, const std::filesystem::path& project_file) {
    if (offline_preview) return;
    if (!store) store = Store::Create(Store::kDefaultRetainedRows);
    store->SetProjectPath(project_file);
}

}  // namespace

void BindAlarmHistory(const RuntimeState& state, RuntimeHost& host, const std::filesystem::path& project_file) {
    Bind(state.offline_preview, host.AlarmHistory(), project_file);
}

void BindActionHistory(const RuntimeState& state, RuntimeHost& host, const std::filesystem::path& project_file) {
    Bind(state.offline_preview, host.ActionHistory(), project_file);
}

void BindTrendHistory(const RuntimeState& state, RuntimeHost& host, const std::filesystem::path& project_file) {
    Bind(state.offline_preview, host.TrendHistory(), project_file);
}

}  // namespace hmi
