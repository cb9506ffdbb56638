#pragma once

#include <filesystem>

namespace hmi {

struct RuntimeState;
class RuntimeHost;

// Points each history store at the databases of `project_file`, making the store on first use;
// an offline preview keeps no history.
void BindAlarmHistory(const RuntimeState& state, RuntimeHost& host, const std::filesystem::path& project_file);
void BindActionHistory(const RuntimeState& state, RuntimeHost& host, const std::filesystem::path& project_file);
void BindTrendHistory(const RuntimeState& state, RuntimeHost& host, const std::filesystem::path& project_file);

}  // namespace hmi
