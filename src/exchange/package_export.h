#pragma once

#include <filesystem>
#include <string>

#include "exchange/package_project_host.h"
#include "exchange/package_tools.h"
#include "model/project/project_snapshot.h"
#include "model/records/access_config.h"

// Exporting the project as a migration package: pre-checked, saved with its images into a private
// staging folder, listed in a manifest, packed by tar, and moved to the chosen name without ever
// replacing anything there.
namespace hmi::exchange {

// Copies taken on the GUI thread; the job reads nothing else of the live model.
struct PackageExportInput {
    ProjectSnapshot snapshot;
    HmiAccessConfig access;
    std::filesystem::path project_file;  // the model's open file: its references resolve beside it
    std::filesystem::path target;
};

// The export job. Empty on success, else the user's message.
std::string ExportPackageTask(const PackageTools& tools, const PackageProjectHost& projects,
                              const PackageExportInput& input);

}  // namespace hmi::exchange
