/*
 * Checks that a commit whose folder sync fails still counts as successful but leaves a durability
 * line in the log. Each test holds a FailingFolderSync around a single storage call, requires that
 * call to return true, and then searches the recent log lines.
 */
#include <gtest/gtest.h>

#include "model/logging/hmi_logger.h"
#include "model/storage/project_assets.h"
#include "model/storage/project_history.h"
#include "model/storage/storage_test_folder.h"
#include "platform/files/failing_folder_sync.h"

namespace {

bool LoggedNotDurable() {
    for (const std::string& line : HmiLogger::Instance().Recent()) {
        if (line.find("HMI-Project") != std::string::npos && line.find("save_not_durable: ") != std::string::npos) {
            return true;
        }
    }
    return false;
}

class CommitDurability : public StorageTestFolder {
protected:
    void SetUp() override {
        StorageTestFolder::SetUp();
        project_ = root() / "line1.hmi";
        WriteText(project_, "{\"version\":3,\"widgets\":[]}");
        // The logger outlives a single test, so a line left by an earlier one would satisfy
        // LoggedNotDurable here.
        HmiLogger::Instance().ClearRecent();
    }

    std::filesystem::path project_;
};

TEST_F(CommitDurability, FailedFolderSyncAfterAnAssetCommitIsLogged) {
    WriteText(root() / "pump.png", "pump image bytes");
    std::unordered_map<std::string, std::string> rewrites;
    std::string message;
    {
        // Has a block of its own so that it is gone before the log is read.
        FailingFolderSync failing;
        ASSERT_TRUE(SyncProjectAssets({"pump.png"}, root(), project_, rewrites, message)) << message;
    }
    EXPECT_TRUE(LoggedNotDurable());
}

TEST_F(CommitDurability, FailedFolderSyncAfterAHistoryVersionCommitIsLogged) {
    std::string message;
    {
        FailingFolderSync failing;
        ASSERT_TRUE(CreateProjectHistoryVersion(project_, 5, message)) << message;
    }
    EXPECT_TRUE(LoggedNotDurable());
}

}  // namespace
