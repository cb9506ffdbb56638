#pragma once

#include <filesystem>
#include <string>

#include "exchange/package_checks.h"
#include "exchange/package_project_host.h"
#include "exchange/package_tools.h"

// Importing a migration package from another machine: nothing is unpacked before tar's listing
// of it passed, nothing outside a private staging folder is written, no link is followed, and the
// destination comes into being only by one rename, complete and verified.
namespace hmi::exchange {

// The import job: the package `zip` into the new folder `destination`. Empty on success, else the
// user's message.
std::string ImportPackageTask(const PackageTools& tools, const PackageProjectHost& projects, std::filesystem::path zip,
                              std::filesystem::path destination);

}  // namespace hmi::exchange
