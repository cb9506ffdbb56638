#pragma once

#include <filesystem>
#include <string>

class HmiProjectModel;

namespace hmi {

class EditorWindowsHost;

// The alarm rules exchange file: the export never replaces a file; the import reads and checks
// the whole file before it replaces the rule list, and is refused while communication runs.
bool ExportAlarmRulesCsv(const HmiProjectModel& model, const std::filesystem::path& path, std::string& error);
bool ImportAlarmRulesCsv(HmiProjectModel& model, EditorWindowsHost& host, const std::filesystem::path& path,
                         bool overwrite_same_id, int& imported, std::string& error);

}  // namespace hmi
