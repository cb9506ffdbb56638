// The alarm history page on the real workbench, driven with the pointer and the keys on an Xvfb
// display of the test's own: 1 000 stored events paged through, then a filter exported to CSV
// through the in-app save dialog. Positions are those of a 1000 x 700 window at the screen's top
// left corner.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "history/alarm_history_store.h"
#include "model/project/project_model_test_support.h"
#include "platform/ini_store.h"
#include "shell/workbench/session_project.h"
#include "shell/workbench/virtual_display.h"
#include "shell/workbench/workbench_sandbox.h"
#include "shell/workbench/workbench_session_test.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
namespace fs = std::filesystem;

constexpr int kStoredEvents = 1000;

// Event i: rule 1..5 in turn, kinds raised / recovered / acknowledged in turn, 100 a day from
// 2026-03-01 on.
hmi::AlarmEvent StoredEvent(int i) {
    hmi::AlarmEvent event;
    event.seq = static_cast<std::uint64_t>(i + 1);
    event.rule = 1 + i % 5;
    event.kind = i % 3;
    char time[32];
    std::snprintf(time, sizeof time, "2026-03-%02d %02d:%02d:00", 1 + i / 100, (i % 100) / 60, i % 60);
    event.time = time;
    event.address = "D" + std::to_string(100 + event.rule);
    event.content = "泵" + std::to_string(event.rule) + "过载, 停机";
    return event;
}

std::vector<std::string> Lines(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

class AlarmHistorySession : public WorkbenchSessionTest<1200, 800> {
protected:
    AlarmHistorySession() : WorkbenchSessionTest(1000, 700) {}
};

}  // namespace

TEST_F(AlarmHistorySession, PagesThroughStoredEventsAndExportsAFilter) {
    const fs::path project = sandbox_.work() / "line.hmi";
    {
        TestProjectModel model;
        model.NewProject();
        std::string error;
        ASSERT_TRUE(SaveSessionProject(model, project, error)) << error;
    }
    {
        const auto store = hmi::AlarmHistoryStore::Create(hmi::AlarmHistoryStore::kDefaultRetainedRows);
        store->SetProjectPath(project);
        for (int i = 0; i < kStoredEvents; ++i) ASSERT_TRUE(store->Append(StoredEvent(i)));
    }
    ASSERT_TRUE(fs::exists(sandbox_.work() / "alarm_history" / "line.hmi.sqlite"));

    running_ = sandbox_.Start({"--project", "line.hmi"});
    const unsigned long window = display_->AwaitDrawnWindow(running_);
    ASSERT_NE(window, 0u) << sandbox_.output();
    ASSERT_TRUE(AwaitStillScreen());
    // "数据与历史" / "报警记录": the page opens on the project's database, newest 200 first.
    ChooseMenuItem(374, 14, 370, 72);
    ASSERT_TRUE(AwaitStillScreen());

    // "下一页" four times reaches the fifth and last page (1 000 = 5 x 200), where the button
    // is disabled; "上一页" goes back. The page line and the table change with each step.
    const auto page_line = [] { return display_->Region({205, 462, 470, 486}); };
    const auto table = [] { return display_->Region({72, 518, 990, 698}); };
    // A region is taken once it holds still: the frame after a query's answer may still be drawing.
    const auto steady = [](const auto& region) {
        std::vector<std::uint32_t> last = region();
        EXPECT_TRUE(WaitUntil(
            [&] {
                Pause(300);
                std::vector<std::uint32_t> now = region();
                const bool same = now == last;
                last = std::move(now);
                return same;
            },
            kProgramStepLimit));
        return last;
    };
    EXPECT_TRUE(AwaitStillScreen());
    std::vector<std::uint32_t> line = steady(page_line), rows = steady(table);
    for (int step = 2; step <= 5; ++step) {
        Click(171, 474, 0);
        ASSERT_TRUE(WaitUntil([&] { return page_line() != line && table() != rows; }, kProgramStepLimit))
            << "page " << step << " was not shown";
        line = steady(page_line);
        rows = steady(table);
    }
    Click(171, 474, 1500);
    EXPECT_EQ(page_line(), line) << "the last page still offered a next one";
    Click(102, 474, 0);
    EXPECT_TRUE(WaitUntil([&] { return page_line() != line; }, kProgramStepLimit)) << "no way back from the last page";

    // Rule 3 from 2026-03-06 on, queried and exported through the save dialog's proposed name.
    Click(128, 215);
    Type("2026-03-06");
    Click(121, 250);
    display_->Key("ctrl+a");
    Type("3");
    Click(116, 285, 800);
    // The save dialog dims the workbench behind it; Enter takes the proposed name.
    ASSERT_TRUE(display_->ClickAndAwaitChange(327, 285, kShadedStrip)) << "no save dialog";
    display_->Key("Return");
    const fs::path csv = sandbox_.work() / "报警记录.csv";
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(csv); }, kProgramStepLimit)) << sandbox_.LogText();

    // A byte order mark for spreadsheet programs, then newest first, every page of the filter,
    // the record ids those of the stored order.
    std::vector<std::string> expected = {
        "\xEF\xBB\xBF"
        "记录ID,时间,报警编号,事件,地址,内容"};
    constexpr const char* kKindWords[] = {"发生", "恢复", "确认"};
    for (int i = kStoredEvents - 1; i >= 500; --i) {
        const hmi::AlarmEvent event = StoredEvent(i);
        if (event.rule == 3)
            expected.push_back(std::to_string(i + 1) + ",\"" + event.time + "\",3,\"" + kKindWords[event.kind] +
                               "\",\"D103\",\"泵3过载, 停机\"");
    }
    ASSERT_EQ(expected.size(), 101u);
    EXPECT_EQ(Lines(csv), expected);

    EXPECT_TRUE(display_->RequestClose(window));
    EXPECT_EQ(WaitForExit(running_, kProgramStepLimit), 0) << sandbox_.output();
    running_ = -1;
    const auto store = hmi::AlarmHistoryStore::Create(hmi::AlarmHistoryStore::kDefaultRetainedRows);
    store->SetProjectPath(project);
    EXPECT_EQ(store->Query({}).get().total, static_cast<std::uint64_t>(kStoredEvents)) << "stored events were lost";
}
