// The shell's one background job: what its end leaves in the notice, that the slot is free again
// however the job ended, and that a close waits for it.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "model/logging/hmi_logger.h"
#include "model/project/project_model_test_support.h"
#include "shell/workbench/background_job_slot.h"

namespace {

std::future<std::string> FinishedJob(const std::string& result) {
    std::promise<std::string> promise;
    promise.set_value(result);
    return promise.get_future();
}

TEST(BackgroundJobSlot, AFinishedJobLeavesItsFailureOrTheSuccessTextAndFreesTheSlot) {
    struct Case {
        const char* name;
        std::future<std::string> (*job)();
        std::string notice;
    };
    const Case cases[] = {
        {"success", [] { return FinishedJob(""); }, "迁移包已导出"},
        {"failure", [] { return FinishedJob("无法写入迁移包"); }, "无法写入迁移包"},
        {"thrown",
         [] {
             std::promise<std::string> promise;
             promise.set_exception(std::make_exception_ptr(std::runtime_error("disk full")));
             return promise.get_future();
         },
         "后台任务失败：disk full"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        BackgroundJobSlot slot;
        ASSERT_TRUE(slot.Start(item.job(), "迁移包已导出"));
        std::string notice = "older message";
        slot.Collect(notice);
        EXPECT_EQ(notice, item.notice);
        EXPECT_FALSE(slot.IsRunning());

        // The next job's success text is its own, not a leftover of the last one.
        ASSERT_TRUE(slot.Start(FinishedJob(""), "客户运行目录已生成"));
        slot.Collect(notice);
        EXPECT_EQ(notice, "客户运行目录已生成");
    }
}

TEST(BackgroundJobSlot, ARunningJobKeepsTheSlotRefusesASecondAndHoldsOffAClose) {
    BackgroundJobSlot slot;
    std::promise<std::string> result;
    ASSERT_TRUE(slot.Start(result.get_future(), "迁移包已导出"));
    EXPECT_FALSE(slot.Start(FinishedJob(""), "客户运行目录已生成"));

    std::string notice;
    slot.Collect(notice);  // not ready: polled without waiting, nothing shown
    EXPECT_TRUE(notice.empty());
    EXPECT_TRUE(slot.IsRunning());
    EXPECT_FALSE(slot.MayClose(notice));
    EXPECT_EQ(notice, "工程正在打包，请完成后关闭");

    result.set_value("");
    slot.Collect(notice);
    EXPECT_EQ(notice, "迁移包已导出");
    EXPECT_TRUE(slot.MayClose(notice));
    EXPECT_EQ(notice, "迁移包已导出");
}

// A close that comes before any frame collected the job's end (a minimised window draws none):
// a job that ended is no longer running; one that failed holds that close once, with its failure
// as the notice, so that it is not lost with the window. Every end is logged as it is collected.
TEST(BackgroundJobSlot, ACloseCollectsAnEndedJobAndIsHeldOnceByItsFailure) {
    struct Case {
        const char* name;
        bool start;
        bool end;
        const char* result;  // null: the job throws
        bool first_close;
        std::string notice;
        bool second_close;
        std::string logged;  // empty: nothing
    };
    const Case cases[] = {
        {"no job", false, false, "", true, "older message", true, ""},
        {"running", true, false, "", false, "工程正在打包，请完成后关闭", false, ""},
        {"ended", true, true, "", true, "迁移包已导出", true, "[INFO] [HMI-Host] background job ended: 迁移包已导出"},
        {"failed", true, true, "无法写入迁移包", false, "无法写入迁移包", true,
         "[WARN] [HMI-Host] background job failed: 无法写入迁移包"},
        {"thrown", true, true, nullptr, false, "后台任务失败：disk full", true,
         "[WARN] [HMI-Host] background job failed: 后台任务失败：disk full"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        BackgroundJobSlot slot;
        std::promise<std::string> result;
        if (item.start) ASSERT_TRUE(slot.Start(result.get_future(), "迁移包已导出"));
        if (item.end && item.result != nullptr) result.set_value(item.result);
        if (item.end && item.result == nullptr)
            result.set_exception(std::make_exception_ptr(std::runtime_error("disk full")));
        std::string notice = "older message";
        HmiLogger::Instance().ClearRecent();
        EXPECT_EQ(slot.MayClose(notice), item.first_close);
        EXPECT_EQ(notice, item.notice);
        EXPECT_EQ(slot.IsRunning(), item.start && !item.end);
        EXPECT_EQ(slot.MayClose(notice), item.second_close) << "the close asked again";
        EXPECT_EQ(notice, item.notice);
        const std::deque<std::string> logged = HmiLogger::Instance().Recent();
        if (item.logged.empty()) {
            EXPECT_TRUE(logged.empty()) << logged.front();
        } else {
            ASSERT_EQ(logged.size(), 1u) << "logged once, as it was collected";
            EXPECT_TRUE(EndsWith(logged.front(), item.logged)) << logged.front();
        }
    }
}

TEST(BackgroundJobSlot, ReleaseWaitsForAJobThatStillRuns) {
    BackgroundJobSlot slot;
    bool finished = false;
    ASSERT_TRUE(slot.Start(std::async(std::launch::async,
                                      [&finished] {
                                          std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                          finished = true;
                                          return std::string();
                                      }),
                           ""));
    slot.Release();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(slot.IsRunning());
}

}  // namespace
