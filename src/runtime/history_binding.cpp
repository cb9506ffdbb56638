#include <memory>

#include "app/runtime_hmi.h"

namespace {

template <typename Store>
void Bind(bool offline_preview, std::unique_ptr<Store>& store, const std::filesystem::path& project_file) {
  if (offline_preview) return;
  if (!store) store = Store::Create(Store::kDefaultRetainedRows);
  store->SetProjectPath(project_file);
}

}  // namespace

void RuntimeHmi::BindAlarmHistory(const std::filesystem::path& project_file) {
  Bind(offline_preview, alarm_history_store, project_file);
}

void RuntimeHmi::BindActionHistory(const std::filesystem::path& project_file) {
  Bind(offline_preview, action_history_store, project_file);
}

void RuntimeHmi::BindTrendHistory(const std::filesystem::path& project_file) {
  Bind(offline_preview, trend_store, project_file);
}
