// The run start check over the application object: the pre-run check is the project's own.
#include "app/runtime_hmi.h"
#include "checks/check_windows_state.h"
#include "runtime/runtime_state.h"
#include "shell/actions/run_actions.h"

bool CheckRuntimeStart(RuntimeHmi& hmi, bool running, std::string& notice) {
    return CheckRuntimeStart(*hmi.runtime_state, *hmi.check_windows, running, notice,
                             [&hmi] { return hmi.PrecheckProject(); });
}
