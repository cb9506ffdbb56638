/*
 * Hands each of the three history stores the project file's path, creating a store only while its
 * pointer is null, so a later call repoints the existing stores.
 */
#include "model/project_io/history_binding.h"

#include <memory>

#include "model/app/runtime_hmi.h"

namespace {

template <typename Store>
void Bind(std::unique_ptr<Store>& store, const std::filesystem::path& project_file) {
  if (!store) store = std::make_unique<Store>();
  store->SetProjectPath(project_file);
}

}  // namespace

void BindHistoryStores(RuntimeHmi& hmi, const std::filesystem::path& project_file) {
  if (hmi.offline_preview) return;
  Bind(hmi.alarm_history_store, project_file);
  Bind(hmi.action_history_store, project_file);
  Bind(hmi.trend_store, project_file);
}
