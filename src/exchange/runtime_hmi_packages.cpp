/*
 * Starts package export and import on background threads and returns futures for their result
 * text; neither job captures the RuntimeHmi object.
 */
#include "app/runtime_hmi.h"
#include "runtime/runtime_state.h"
#include "exchange/package_export.h"
#include "exchange/package_import.h"

std::future<std::string> RuntimeHmi::ExportPackage(const std::filesystem::path& zip) const
{
    // Gathered on the calling thread before the job starts, then moved into it, so the job never
    // reads these members itself.
    hmi::exchange::PackageExportInput input{CaptureSnapshot(), runtime_state->access_session.Config(), project_path, zip};
    return std::async(std::launch::async, [input = std::move(input)] {
        return hmi::exchange::ExportPackageTask(hmi::exchange::PackageTools{}, input);
    });
}

std::future<std::string> RuntimeHmi::ImportPackage(const std::filesystem::path& zip,
                                                   const std::filesystem::path& destination) const
{
    return std::async(std::launch::async, [zip, destination] {
        return hmi::exchange::ImportPackageTask(hmi::exchange::PackageTools{}, zip, destination);
    });
}
