#pragma once

#include <future>
#include <string>

// The one background job the shell runs at a time (customer runtime folder, migration package
// export or import). The job hands back an empty text on success or its failure text; the frame
// loop polls it once per frame without waiting. A job counts as running from its start until its
// result has been collected.
class BackgroundJobSlot {
public:
    // Refused (false, the job left alone) while another job runs.
    bool Start(std::future<std::string> job, std::string success_text);
    bool IsRunning() const { return job_.valid(); }

    // A close request while a job runs only sets the notice; true when the close may go on. A job
    // that has ended is collected first, as no frame may have come since (a minimised window draws
    // none): it no longer holds the close, unless it failed, whose text then holds it once so that
    // the failure is seen before the window goes.
    bool MayClose(std::string& notice);

    enum class Ending { kNone, kSucceeded, kFailed };
    // Once per frame: a finished job's failure text, or else the success text given at its
    // start, becomes the notice, and the slot is free again; how a job ended with this call.
    Ending Collect(std::string& notice);

    // At shutdown: waits for a job that still runs and drops its result.
    void Release();

private:
    std::future<std::string> job_;
    std::string success_text_;
};

inline constexpr const char* kCloseWhileJobRunsNotice = "工程正在打包，请完成后关闭";
