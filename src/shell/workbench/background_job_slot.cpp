#include "shell/workbench/background_job_slot.h"

#include <chrono>
#include <exception>
#include <utility>

#include "model/logging/hmi_logger.h"

bool BackgroundJobSlot::Start(std::future<std::string> job, std::string success_text) {
    if (IsRunning() || !job.valid()) return false;
    job_ = std::move(job);
    success_text_ = std::move(success_text);
    return true;
}

bool BackgroundJobSlot::MayClose(std::string& notice) {
    if (Collect(notice) == Ending::kFailed) return false;
    if (!IsRunning()) return true;
    notice = kCloseWhileJobRunsNotice;
    return false;
}

BackgroundJobSlot::Ending BackgroundJobSlot::Collect(std::string& notice) {
    if (!IsRunning() || job_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return Ending::kNone;
    std::string result;
    try {
        result = job_.get();
    } catch (const std::exception& error) {
        // A job that threw still ends: the slot is free and the reason is shown, never a crash.
        result = std::string("后台任务失败：") + error.what();
    } catch (...) {
        result = "后台任务失败";
    }
    const bool succeeded = result.empty();
    notice = succeeded ? success_text_ : result;
    success_text_.clear();
    // The notice may be replaced before anyone reads it, or go with the window: the log keeps it.
    HmiLogger& log = HmiLogger::Instance();
    if (succeeded)
        log.Write(HmiLogLevel::Info, "HMI-Host", "background job ended: " + notice);
    else
        log.Write(HmiLogLevel::Warn, "HMI-Host", "background job failed: " + notice);
    return succeeded ? Ending::kSucceeded : Ending::kFailed;
}

void BackgroundJobSlot::Release() {
    if (IsRunning()) job_.wait();
    job_ = {};
    success_text_.clear();
}
