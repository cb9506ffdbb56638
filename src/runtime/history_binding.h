#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace hmi {

struct RuntimeState;
class RuntimeHost;

// Points each history store at the databases of `project_file`, making the store on first use;
// an offline preview keeps no history.
void BindAlarmHistory(const RuntimeState& state, RuntimeHost& host, const std::filesystem::path& project_file);
void BindActionHistory(const RuntimeState& state, RuntimeHost& host, const std::filesystem::path& project_file);
void BindTrendHistory(const RuntimeState& state, RuntimeHost& host, const std::filesystem::path& project_file);

// What the stores refused since the last call and the operator has not been told: each refusal
// once, written to the log as it is taken.
std::vector<std::string> TakeHistoryRefusals(RuntimeHost& host);

}  // namespace hmi
