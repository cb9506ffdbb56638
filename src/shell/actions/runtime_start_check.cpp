/*
 * Decides on a production start in the order role, running flag, pre-run check. A missing role or
 * a check with errors sets the notice, logs it and raises the flags of the window that helps. A
 * start during a run is refused silently and leaves the notice alone.
 */
#include <algorithm>
#include <string>

#include "checks/check_windows_state.h"
#include "model/logging/hmi_logger.h"
#include "runtime/runtime_state.h"
#include "shell/actions/login_prompt.h"
#include "shell/actions/run_actions.h"

namespace {

constexpr int kErrorSeverity = 0;

bool IsError(const HmiPrecheckIssue& issue) { return issue.severity == kErrorSeverity; }

// A refused start is said on screen; an unattended auto-start has nobody looking, so the log
// says it too.
void LogRefusal(const std::string& notice) {
    HmiLogger::Instance().Write(HmiLogLevel::Warn, "HMI-Runtime", "run start refused: " + notice);
}

}  // namespace

// An empty list passes, as none_of is true for it.
bool HasNoBlockingIssues(const std::vector<HmiPrecheckIssue>& issues) {
    return std::none_of(issues.begin(), issues.end(), IsError);
}

bool CheckRuntimeStart(hmi::RuntimeState& runtime, hmi::CheckWindowsState& checks, bool running, std::string& notice,
                       const PrecheckRunner& precheck) {
    if (!runtime.access_session.HasRole(kHmiRoleOperator)) {
        notice = "请先以操作员或更高权限登录";
        LogRefusal(notice);
        OpenLoginPrompt(runtime);
        return false;
    }
    if (running) return false;

    const std::vector<HmiPrecheckIssue> issues = precheck();
    const auto errors = std::count_if(issues.begin(), issues.end(), IsError);
    if (errors == 0) return true;

    // The dereference relies on the return above, which leaves at least one error here. Severities
    // {1, 0, 0} give a count of 2 and quote the second finding.
    const HmiPrecheckIssue& first = *std::find_if(issues.begin(), issues.end(), IsError);
    notice = "工程编译未通过（" + std::to_string(errors) + " 项错误）：" + first.scope + " - " + first.message;
    LogRefusal(notice);
    checks.build_precheck_open = true;
    checks.build_precheck_requested = true;
    return false;
}
