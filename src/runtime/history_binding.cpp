#include <memory>

#include "app/runtime_hmi.h"
#include "runtime/runtime_state.h"
#include "history/action_history_store.h"
#include "history/alarm_history_store.h"
#include "history/trend_store.h"

namespace {

template <typename Store>
void Bind(bool offline_preview, std::unique_ptr<Store>& store, const std::filesystem::path& project_file) {
  if (offline_preview) return;
  if (!store) store = Store::Create(Store::kDefaultRetainedRows);
  store->SetProjectPath(project_file);
}

}  // namespace

void RuntimeHmi::BindAlarmHistory(const std::filesystem::path& project_file) {
  Bind(runtime_state->offline_preview, alarm_history_store, project_file);
}

void RuntimeHmi::BindActionHistory(const std::filesystem::path& project_file) {
  Bind(runtime_state->offline_preview, action_history_store, project_file);
}

void RuntimeHmi::BindTrendHistory(const std::filesystem::path& project_file) {
  Bind(runtime_state->offline_preview, trend_store, project_file);
}
