#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "exchange/package_test_support.h"
#include "exchange/tar_tool_runner.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using namespace hmi::exchange;

namespace {

TEST(TarToolRunner, SuffixesNeverRepeat) {
    const std::string first = UniqueNameSuffix();
    const std::string second = UniqueNameSuffix();
    EXPECT_NE(first, second);
    EXPECT_EQ(first.rfind(std::to_string(::getpid()) + "_", 0), 0u);
    EXPECT_EQ(std::stoull(first.substr(first.rfind('_') + 1)) + 1, std::stoull(second.substr(second.rfind('_') + 1)));
}

TEST(TarToolRunner, ChineseNamesReachTarAndComeBackInUtf8) {
    TempFolder folder;
    const fs::path source = folder.path() / "源文件夹";
    fs::create_directory(source);
    WriteBytes(source / "产线.txt", "x");
    const fs::path zip = folder.path() / "迁移 包.zip";
    std::string message;
    // Tar runs in the folder it is given: the relative name is found there.
    ASSERT_TRUE(RunTarToFile(TarToolPath(), {"-a", "-c", "-f", zip.string(), "产线.txt"}, source,
                             folder.path() / "pack.log", message))
        << message;
    ASSERT_TRUE(RunTarToFile(TarToolPath(), {"-tf", zip.string()}, folder.path(), folder.path() / "list.log", message))
        << message;
    EXPECT_EQ(ReadBytes(folder.path() / "list.log"), "产线.txt\n");
}

TEST(TarToolRunner, FailuresHaveTheirMessages) {
    TempFolder folder;
    std::string message;
    WriteBytes(folder.path() / "existing.log", "kept");
    const fs::path marker = folder.path() / "ran";
    const fs::path tar = WriteScript(folder.path() / "tar", "touch '" + marker.string() + "'; exit 3");
    EXPECT_FALSE(RunTarToFile(tar, {}, folder.path(), folder.path() / "existing.log", message));
    EXPECT_EQ(message, "无法创建迁移包校验记录");
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(ReadBytes(folder.path() / "existing.log"), "kept");

    EXPECT_FALSE(RunTarToFile(tar, {}, folder.path(), folder.path() / "a.log", message));
    EXPECT_EQ(message, "迁移包格式或内容无效");
    EXPECT_FALSE(RunTarToFile(folder.path() / "no-tar", {}, folder.path(), folder.path() / "b.log", message));
    EXPECT_EQ(message, "迁移包工具无法启动");

    const fs::path sleeper = WriteScript(folder.path() / "sleeper", "echo started; exec sleep 30");
    TarRunLimits limits;
    limits.time_limit = std::chrono::milliseconds(200);
    EXPECT_FALSE(RunTarToFile(sleeper, {}, folder.path(), folder.path() / "c.log", message, limits));
    EXPECT_EQ(message, "迁移包处理超过30秒");
    EXPECT_EQ(ReadBytes(folder.path() / "c.log"), "started\n");

    limits.time_limit = kTarTimeLimit;
    limits.watch = [] { return false; };
    limits.watch_message = "stopped";
    EXPECT_FALSE(RunTarToFile(sleeper, {}, folder.path(), folder.path() / "d.log", message, limits));
    EXPECT_EQ(message, "stopped");
}

}  // namespace
