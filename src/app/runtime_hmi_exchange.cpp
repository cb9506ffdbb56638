// The application object's project exchange: each member hands the exchange the model, the
// component library's state and the program's port.
#include <utility>

#include "app/exchange_host.h"
#include "app/runtime_hmi.h"
#include "exchange/component_library.h"
#include "exchange/component_library_state.h"
#include "exchange/component_library_window.h"
#include "exchange/package_export.h"
#include "exchange/package_import.h"
#include "runtime/runtime_state.h"

namespace fs = std::filesystem;

// Gathers the snapshot, the access settings, the project path and the target path on the calling
// thread, before the worker starts. Edits made while the package is being written therefore have
// no part in it. The future comes from std::async, so dropping it unread blocks until the task
// ends, and an exception in the task surfaces at get().
std::future<std::string> RuntimeHmi::ExportPackage(const fs::path& zip) const {
    hmi::exchange::PackageExportInput input{CaptureSnapshot(), runtime_state->access_session.Config(), ProjectFile(),
                                            zip};
    // The input is moved into the closure because the local ends when this member returns; a
    // capture by reference would dangle.
    return std::async(std::launch::async, [input = std::move(input)] {
        return hmi::exchange::ExportPackageTask(hmi::exchange::PackageTools{}, AppPackageProjectHost{}, input);
    });
}

// Captures the two paths by value and leaves out this, so the task holds no link to the live
// object. The caller learns the outcome from the returned string and has to open the unpacked
// project itself if it wants it.
std::future<std::string> RuntimeHmi::ImportPackage(const fs::path& zip, const fs::path& destination) const {
    return std::async(std::launch::async, [zip, destination] {
        return hmi::exchange::ImportPackageTask(hmi::exchange::PackageTools{}, AppPackageProjectHost{}, zip,
                                                destination);
    });
}

fs::path RuntimeHmi::ComponentLibraryDirectory() { return hmi::ComponentLibraryDirectory(*component_library); }

std::vector<std::string> RuntimeHmi::ScanComponentLibrary(bool archived, std::string& message) {
    return hmi::ScanComponentLibrary(*component_library, archived, message);
}

// Storing, inserting and updating a component build the host, since they reach past the model and
// the library state. Scanning and archiving do without it.
bool RuntimeHmi::StoreLibraryComponent(const std::string& name, const fs::path& source_file, std::string& message) {
    AppExchangeHost host(*this);
    return hmi::StoreLibraryComponent(*this, *component_library, host, name, source_file, message);
}

bool RuntimeHmi::SetComponentArchived(const std::string& name, bool restore, std::string& message) {
    return hmi::SetComponentArchived(*this, *component_library, name, restore, message);
}

bool RuntimeHmi::InsertLibraryComponent(const std::string& name, float x, float y, bool linked, std::string& message) {
    AppExchangeHost host(*this);
    return hmi::InsertLibraryComponent(*this, *component_library, host, name, x, y, linked, message);
}

// Needs the model alone: the widget is found by its id, and component_library is not consulted.
bool RuntimeHmi::DetachComponentLink(int widget_id, std::string& message) {
    return hmi::DetachComponentLink(*this, widget_id, message);
}

bool RuntimeHmi::UpdateLinkedAppearance(const std::string& name, std::string& message) {
    AppExchangeHost host(*this);
    return hmi::UpdateLinkedAppearance(*this, *component_library, host, name, message);
}

void RuntimeHmi::DrawComponentLibrary(bool& modified) {
    AppExchangeHost host(*this);
    hmi::DrawComponentLibrary(*this, *component_library, host, modified);
}
