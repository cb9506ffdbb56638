// The project check windows of the application object, each handed the model, the check
// windows' state and their host.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/check_windows_host.h"
#include "app/runtime_hmi.h"
#include "checks/check_windows.h"
#include "checks/plc_read_test_run.h"
#include "checks/project_checker.h"
#include "vision/vision_key_tables.h"

// Runs the project checks, their windows and the PLC read test by forwarding each call to a free
// function, so the members hold no checking logic themselves. What lasts between calls lives in
// check_windows; the host is a local built around this object and gone when the call returns.
// Compiling and prechecking are const and also read the vision key tables, derived afresh from
// vision_state each time.
std::vector<HmiCheckIssue> RuntimeHmi::CompileProject() const {
    return CompileProjectModel(*this, VisionKeyTablesOf(*vision_state));
}

std::vector<HmiPrecheckIssue> RuntimeHmi::PrecheckProject() const {
    return PrecheckProjectModel(*this, VisionKeyTablesOf(*vision_state));
}

void RuntimeHmi::DrawConnectionCheck() {
    AppCheckWindowsHost host(*this);
    hmi::DrawConnectionCheck(*this, *check_windows, host);
}

void RuntimeHmi::DrawBuildPrecheck() {
    AppCheckWindowsHost host(*this);
    hmi::DrawBuildPrecheck(*this, *check_windows, host);
}

void RuntimeHmi::DrawCommDiagnostics() {
    AppCheckWindowsHost host(*this);
    hmi::DrawCommDiagnostics(*this, *check_windows, host);
}

void RuntimeHmi::DrawDevicePackageCatalog() { hmi::DrawDevicePackageCatalog(*check_windows); }

void RuntimeHmi::DrawDeviceReport() {
    AppCheckWindowsHost host(*this);
    hmi::DrawDeviceReport(*this, *check_windows, host);
}

void RuntimeHmi::StartPlcReadTest() {
    AppCheckWindowsHost host(*this);
    hmi::StartPlcReadTest(*check_windows, host);
}

void RuntimeHmi::PollPlcReadTest() {
    AppCheckWindowsHost host(*this);
    hmi::PollPlcReadTest(*check_windows, host);
}

// The text is taken by value and moved on, so a caller passing a temporary pays for no extra copy.
void RuntimeHmi::FinishPlcReadTest(bool success, std::string text) {
    AppCheckWindowsHost host(*this);
    hmi::FinishPlcReadTest(*check_windows, host, success, std::move(text));
}

// Gets no check_windows, unlike the checklist export below, so its rows can't depend on what those
// windows hold.
bool RuntimeHmi::ExportCommDiagnosticsCsv(const std::filesystem::path& target, std::string& error) {
    AppCheckWindowsHost host(*this);
    return hmi::ExportCommDiagnosticsCsv(*this, host, target, error);
}

void RuntimeHmi::ExportAcceptanceChecklistCsv() {
    AppCheckWindowsHost host(*this);
    hmi::ExportAcceptanceChecklistCsv(*this, *check_windows, host);
}

// Needs neither model nor host: the trial works from the pack and check_windows alone.
void RuntimeHmi::RunOfflineAddressTrial(const hmi::DriverDescriptor& pack) {
    hmi::RunOfflineAddressTrial(*check_windows, pack);
}
