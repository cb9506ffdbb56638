#pragma once

#include <functional>
#include <string>
#include <vector>

#include "checks/check_issues.h"

class HmiProjectModel;
class RuntimeHmi;

namespace hmi {
struct CheckWindowsState;
class RuntimeHost;
struct RuntimeState;
}  // namespace hmi

// The vision link as the run actions use it. `send_command` queues action 1 (start) or 2 (stop)
// for a flow (0 = all flows) and answers whether the command was queued; `status_text` gives
// the link's last status or refusal text. An unset sender counts as a link that is not there.
struct RunVisionLink {
    bool enabled = false;
    std::function<bool(int action, int flow)> send_command;
    std::function<std::string()> status_text;
};

// True when no finding of the pre-run check is an error (severity 0); warnings never block.
bool HasNoBlockingIssues(const std::vector<HmiPrecheckIssue>& issues);

// Decides whether a production run may start now: operator role, not running yet, pre-run check
// without errors. A refusal that the user must act on replaces `notice` and opens the window
// that helps (login prompt, or the build and pre-run check with a fresh check requested).
bool CheckRuntimeStart(RuntimeHmi& hmi, bool running, std::string& notice);

// The same decision with the pre-run check supplied by the caller; it runs only once role and
// running flag allow a start. The role and the windows opened are the runtime's and the check
// windows' own state.
using PrecheckRunner = std::function<std::vector<HmiPrecheckIssue>()>;
bool CheckRuntimeStart(hmi::RuntimeState& runtime, hmi::CheckWindowsState& checks, bool running, std::string& notice,
                       const PrecheckRunner& precheck);

// Sets `running`, switches field communication on and logs one "start device=" line per
// enabled device; with `start_vision` also starts every vision flow of a bound vision project.
// The switch is the runtime's.
void StartRuntimeAction(HmiProjectModel& model, hmi::RuntimeState& runtime, hmi::RuntimeHost& host, bool& running,
                        bool start_vision, const RunVisionLink& vision);

// Clears `running` and switches field communication off; with `stop_vision` also stops every
// vision flow of a bound vision project.
void StopRuntimeAction(HmiProjectModel& model, hmi::RuntimeState& runtime, hmi::RuntimeHost& host, bool& running,
                       bool stop_vision, const RunVisionLink& vision);
