#pragma once

#include <string>

#include "checks/check_windows_host.h"
#include "checks/check_windows_state.h"

namespace hmi {

// The PLC read test: started by the diagnostics window, stepped once per frame (the editor
// workspace, or the runtime tick), ended exactly once with a result and a flushed log line.
void StartPlcReadTest(CheckWindowsState& state, CheckWindowsHost& host);
void PollPlcReadTest(CheckWindowsState& state, CheckWindowsHost& host);
void FinishPlcReadTest(CheckWindowsState& state, CheckWindowsHost& host, bool success, std::string text);

}  // namespace hmi
