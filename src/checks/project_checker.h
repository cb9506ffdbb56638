#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "checks/check_issues.h"
#include "model/project/project_model.h"
#include "vision/vision_key_tables.h"

// The project checker: every section in its fixed order over the project as it stands, with
// vision bindings judged against the latest vision key tables. Never connects, writes or
// repairs; only memory exhaustion passes out.
std::vector<HmiCheckIssue> CompileProjectModel(const HmiProjectModel& project, const HmiVisionKeyTables& vision);

// The pre-run check: the checker's findings, then string-table completeness, the start page,
// the image files and the vision binding. Only severity 0 blocks a run. Always completes: a path
// that is not valid UTF-8 is a finding, not an exception.
std::vector<HmiPrecheckIssue> PrecheckProjectModel(const HmiProjectModel& project, const HmiVisionKeyTables& vision);

// A picture named by its absolute path: a save packs it into the project's assets, an export takes
// it along, but the runtime snapshot carries only the pictures below the project's folder.
inline constexpr const char* kAbsolutePictureWarning = "资源使用绝对路径；请保存工程以打包为可迁移的相对资源";
// Whether a finding stops production: every error, and what only warns at the engineer's desk but
// production cannot show.
bool StopsProduction(const HmiPrecheckIssue& issue);

// The image file rule for one reference as stored in the project file `project_file`; relative
// references are looked up in its folder, and each picture is read by the rule the page reads it by.
void CheckImageResource(const std::filesystem::path& project_file, std::vector<HmiPrecheckIssue>& issues, int widget_id,
                        const std::string& scope, const std::string& reference);
