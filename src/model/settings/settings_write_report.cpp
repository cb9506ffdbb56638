/*
 * Turns the result of each settings write into at most one warning per run of failures, using a
 * process-wide flag shared by its callers.
 */
#include "model/settings/settings_write_report.h"

#include <atomic>
#include <string>

#include "model/logging/hmi_logger.h"

namespace {

std::atomic<bool> last_write_failed{false};

}  // namespace

bool ReportSettingsWrite(bool written, const std::filesystem::path& settings_file) {
    if (written) {
        last_write_failed = false;
        return true;
    }
    // exchange returns the previous state, so of several threads failing at once just the one that
    // flips the flag logs.
    if (!last_write_failed.exchange(true)) {
        const std::u8string path = settings_file.u8string();
        HmiLogger::Instance().Write(HmiLogLevel::Warn, "HMI-Settings",
                                    "workbench settings not saved: cannot write " +
                                        std::string(path.begin(), path.end()) +
                                        "; kept in memory, written again at the next change");
    }
    return false;
}

bool SettingsWriteFailed() { return last_write_failed; }
