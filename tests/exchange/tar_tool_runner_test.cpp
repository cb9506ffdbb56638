/*
 * Runs the real tar tool and small shell scripts in its place through RunTarToFile, and checks the
 * output, the result and the message of each outcome. TarRun holds the working folder open and
 * makes one output file per run; the runner gets both as descriptors, together with an optional
 * package to read.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "exchange/package_test_support.h"
#include "exchange/tar_tool_runner.h"
#include "platform/held_folder.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using namespace hmi::exchange;
using hmi::platform::HeldFolder;
using hmi::platform::MadeFile;

namespace {

TEST(TarToolRunner, SuffixesNeverRepeat) {
    const std::string first = UniqueNameSuffix();
    const std::string second = UniqueNameSuffix();
    EXPECT_NE(first, second);
    EXPECT_EQ(first.rfind(std::to_string(::getpid()) + "_", 0), 0u);
    // The number after the last underscore is a counter that grows by one per call, so a suffix
    // ending in _7 is followed by one ending in _8.
    EXPECT_EQ(std::stoull(first.substr(first.rfind('_') + 1)) + 1, std::stoull(second.substr(second.rfind('_') + 1)));
}

// A tar run in `folder`, its output into the new file `output` there.
struct TarRun {
    explicit TarRun(const fs::path& folder) : held(HeldFolder::Open(folder)) {}
    // Each run replaces the previous output file, so Output reads the latest run only and needs a
    // Run before it. A package of -1 hands none over. If the output file cannot be created,
    // message keeps its old value.
    bool Run(const fs::path& tar, const std::vector<std::string>& arguments, const std::string& output_name,
             std::string& message, const TarRunLimits& limits = {}, int package = -1) {
        output = std::make_unique<MadeFile>();
        if (!output->Create(held, output_name)) return false;
        return RunTarToFile(tar, arguments, {held.descriptor(), output->descriptor(), package}, message, limits);
    }
    std::string Output() const { return ReadText(output->ReadPath()); }
    HeldFolder held;
    std::unique_ptr<MadeFile> output;
};

TEST(TarToolRunner, ChineseNamesReachTarAndComeBackInUtf8) {
    TempFolder folder;
    const fs::path source = folder.path() / "源文件夹";
    fs::create_directory(source);
    WriteText(source / "产线.txt", "x");
    const fs::path zip = folder.path() / "迁移 包.zip";
    std::string message;
    // Tar runs in the folder it is given: the relative name is found there.
    TarRun pack(source);
    ASSERT_TRUE(pack.Run(TarToolPath(), {"-a", "-c", "-f", zip.string(), "产线.txt"}, "pack.log", message)) << message;
    // The package is read as the file handed over, whatever holds its name now.
    const hmi::platform::ChosenFile package(zip);
    fs::rename(zip, folder.path() / "moved.zip");
    // The old name now leads to something tar cannot list, so the run succeeds only by reading the
    // descriptor opened before the rename.
    WriteText(zip, "not a zip");
    TarRun list(folder.path());
    ASSERT_TRUE(list.Run(TarToolPath(), {"-tf", kHandedPackage}, "list.log", message, {}, package.descriptor()))
        << message;
    EXPECT_EQ(list.Output(), "产线.txt\n");
}

TEST(TarToolRunner, FailuresHaveTheirMessages) {
    TempFolder folder;
    TarRun run(folder.path());
    std::string message;
    const fs::path tar = WriteScript(folder.path() / "tar", "exit 3");
    EXPECT_FALSE(run.Run(tar, {}, "a.log", message));
    EXPECT_EQ(message, "迁移包格式或内容无效");
    EXPECT_FALSE(run.Run(folder.path() / "no-tar", {}, "b.log", message));
    EXPECT_EQ(message, "迁移包工具无法启动");

    // With exec the sleep takes over the shell's process, so no separate child outlives the stop.
    const fs::path sleeper = WriteScript(folder.path() / "sleeper", "echo started; exec sleep 30");
    TarRunLimits limits;
    limits.time_limit = std::chrono::milliseconds(200);
    EXPECT_FALSE(run.Run(sleeper, {}, "c.log", message, limits));
    EXPECT_EQ(message, "迁移包处理超过30秒");
    EXPECT_EQ(run.Output(), "started\n");

    // The normal time limit is restored so that the watch returning false, not the clock, ends
    // this run.
    limits.time_limit = kTarTimeLimit;
    limits.watch = [] { return false; };
    limits.watch_message = "stopped";
    EXPECT_FALSE(run.Run(sleeper, {}, "d.log", message, limits));
    EXPECT_EQ(message, "stopped");
}

}  // namespace
