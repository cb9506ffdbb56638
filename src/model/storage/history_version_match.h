#pragma once

#include <string>

#include "platform/held_folder.h"

// True when the held `version` folder already holds exactly what a new version of the project
// file open as `project` (named `project_name`) would hold: the project file, the manifest and
// the files of the held `assets` folder (null when the project has none), all byte for byte and
// nothing more. Any doubt (an unreadable file, a link among the assets) answers false.
bool HistoryVersionMatchesProject(const hmi::platform::HeldFolder& version, int project,
                                  const std::string& project_name, const hmi::platform::HeldFolder* assets);
