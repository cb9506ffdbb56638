#pragma once

#include <string>
#include <vector>

#include "checks/check_issues.h"
#include "checks/device_pack_catalog_state.h"
#include "runtime/plc_read_test.h"

namespace hmi {

// The project check windows between frames: their open flags, last results and statuses, and
// the PLC read test in flight.
struct CheckWindowsState {
    HmiPlcReadTest plc_read_test;
    bool show_comm_diagnostics = false;
    std::string comm_diagnostics_status;
    HmiDevicePackCatalogState device_pack_catalog;
    bool device_report_open = false;
    std::string device_report_status;
    bool build_precheck_open = false;
    bool build_precheck_requested = false;
    std::vector<HmiPrecheckIssue> build_precheck_issues;
    std::string build_precheck_status;
    bool connection_check_open = false;
    bool connection_check_requested = false;
    std::vector<HmiCheckIssue> connection_check_issues;
    std::string connection_check_status;
};

}  // namespace hmi
