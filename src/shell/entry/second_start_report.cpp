/*
 * Maps the outcome of an instance claim to an exit code and the words for the user, and leaves
 * printing to the caller.
 */
#include "shell/entry/second_start_report.h"

#include "shell/entry/exit_codes.h"

SecondStartReport ReportSecondStart(const InstanceClaim& claim) {
    switch (claim.outcome) {
    case InstanceOutcome::kHandOverRefused:
        return {kExitHandOverRefused,
                "已有 Rididod 正在运行，它拒绝了这次工程交接，未打开新窗口。"
                "请在已打开的窗口中操作，或先关闭它再启动。",
                {}};
    // Both cases share one exit code and text; claim.detail in the brackets is what tells them
    // apart.
    case InstanceOutcome::kNoWindowFound:
    case InstanceOutcome::kHandOverFailed:
        return {kExitHandOverFailed,
                "已有 Rididod 正在运行，但它没有及时回应工程交接，未打开新窗口。请切换到已打开的窗口，"
                "或关闭它后重新启动。（" +
                    claim.detail + "）",
                {}};
    case InstanceOutcome::kHandedOver:
        return {kExitNormal, {}, "已交给正在运行的 Rididod（" + (claim.program_folder / "Rididod").string() + "）。"};
    default: return {kExitNormal, {}, {}};
    }
}
