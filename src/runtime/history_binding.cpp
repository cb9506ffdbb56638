/*
 * Attaches the alarm, action and trend history stores held by the host to the databases of a
 * project and collects their refusals. The three stores share one pair of templates, so they
 * follow the same rules for creation, path changes and refusals.
 */
#include "runtime/history_binding.h"

#include <memory>
#include <optional>
#include <utility>

#include "history/action_history_store.h"
#include "history/alarm_history_store.h"
#include "history/trend_store.h"
#include "model/logging/hmi_logger.h"
#include "runtime/runtime_host.h"
#include "runtime/runtime_state.h"

namespace hmi {
namespace {

template <typename Store>
void Bind(bool offline_preview, std::unique_ptr<Store>& store, const std::filesystem::path& project_file) {
    if (offline_preview) return;
    // A store that exists is kept and merely pointed at the new path, so binding again after a
    // project change does not replace it.
    if (!store) store = Store::Create(Store::kDefaultRetainedRows);
    store->SetProjectPath(project_file);
}

template <typename Store>
void TakeRefusal(const std::unique_ptr<Store>& store, std::vector<std::string>& refusals) {
    // A store that was not bound, as in an offline preview, has nothing to tell.
    if (!store) return;
    std::optional<std::string> refusal = store->TakeUntoldRefusal();
    if (!refusal) return;
    // The log line must come before the push, which moves the text out.
    HmiLogger::Instance().Write(HmiLogLevel::Warn, "HMI-History", *refusal);
    refusals.push_back(std::move(*refusal));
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

// Refusals come out in the order alarm, action, trend, at most one from each store per call.
std::vector<std::string> TakeHistoryRefusals(RuntimeHost& host) {
    std::vector<std::string> refusals;
    TakeRefusal(host.AlarmHistory(), refusals);
    TakeRefusal(host.ActionHistory(), refusals);
    TakeRefusal(host.TrendHistory(), refusals);
    return refusals;
}

}  // namespace hmi
