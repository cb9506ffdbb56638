#pragma once

#include <filesystem>

class RuntimeHmi;

// Points the alarm, audit and trend history stores at the databases of `project_file`, making
// the stores on first use. An offline preview keeps no history and is left alone.
void BindHistoryStores(RuntimeHmi& hmi, const std::filesystem::path& project_file);
