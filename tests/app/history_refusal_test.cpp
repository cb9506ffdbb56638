// A history store whose database folder is another user's keeps no history at all: the runtime
// tells the operator once, in words and in the log, however often the store is refused again.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "history/action_history_store.h"
#include "model/logging/hmi_logger.h"
#include "model/storage/backup_policy.h"
#include "support/temp_folder.h"
#include "support/wait_until.h"

namespace {

namespace fs = std::filesystem;

TEST(HistoryRefusal, TheOperatorIsToldOnceThatAStoreRefusesItsFolder) {
    // Changing a folder's owner needs root, so the test is skipped for other users.
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to a second user";
    const TempFolder root("rididod-history-refusal");
    auto hmi = MakeHmi();
    std::string error;
    ASSERT_TRUE(hmi->SaveProject(root.path() / "line.hmi", error, HmiBackupPolicy{})) << error;
    const fs::path theirs = root.path() / "action_history";
    // The folder must exist with its foreign owner before the first action is recorded. Mode 0777
    // leaves it writable, so the refusal must come from the ownership and not from a failed write.
    fs::create_directory(theirs);
    ASSERT_EQ(::chown(theirs.c_str(), 4242, 4242), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), 0777), 0);
    // Older lines are dropped so that the count at the end covers this test's refusals alone.
    HmiLogger::Instance().ClearRecent();

    const std::string told = "操作审计失败：历史数据库目录不是当前用户的文件夹，未打开。问题解决前操作审计不会被记录";
    std::vector<std::string> refusals;
    const auto take = [&] {
        for (std::string& refusal : hmi->TakeHistoryRefusals()) refusals.push_back(std::move(refusal));
    };
    for (int action = 1; action <= 3; ++action) {
        hmi->RecordAction("测试", "第 " + std::to_string(action) + " 次", 0);
        // Waiting for not_saved to reach the action's number makes the three refusals happen one
        // after another, which gives a repeated message three chances to appear.
        ASSERT_TRUE(WaitUntil(
            [&] {
                take();
                return hmi->action_history_store->Stats().not_saved == static_cast<std::uint64_t>(action);
            },
            kProgramStepLimit));
        // A message may arrive between the last take and the counter being read, so it is
        // collected once more.
        take();
    }
    EXPECT_EQ(refusals, std::vector<std::string>{told});
    // Each matching line adds 1, because the condition is a bool; a line must hold both the tag
    // and the full text.
    std::size_t logged = 0;
    for (const std::string& line : HmiLogger::Instance().Recent())
        logged += line.find("[HMI-History]") != std::string::npos && line.find(told) != std::string::npos;
    EXPECT_EQ(logged, 1u);
    EXPECT_TRUE(fs::is_empty(theirs));
}

}  // namespace
