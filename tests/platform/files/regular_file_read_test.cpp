#include "platform/regular_file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "support/temp_folder.h"

namespace {

using hmi::platform::ReadRegularFile;
using hmi::platform::RegularFileStatus;

// Only a regular file under the name itself is read: a FIFO (whose reader would wait for a writer
// for good), a device, a folder or a link is refused, and so is a file above the limit, before a
// byte of it is read.
TEST(RegularFileRead, ReadsOnlyARegularFileWithinTheLimit) {
    const TempFolder folder("regular-file-read");
    const auto file = folder.path() / "picture.png";
    std::ofstream(file) << "0123456789";
    std::filesystem::create_symlink(file, folder.path() / "link.png");
    std::filesystem::create_directory(folder.path() / "folder.png");
    ASSERT_EQ(::mkfifo((folder.path() / "fifo.png").c_str(), 0600), 0);

    const auto read = ReadRegularFile(file, 10);
    EXPECT_EQ(read.status, RegularFileStatus::kRead);
    EXPECT_EQ(read.bytes, "0123456789");
    const auto large = ReadRegularFile(file, 9);
    EXPECT_EQ(large.status, RegularFileStatus::kTooLarge);
    EXPECT_EQ(large.size, 10u);
    EXPECT_TRUE(large.bytes.empty());
    EXPECT_EQ(ReadRegularFile(folder.path() / "missing.png", 10).status, RegularFileStatus::kAbsent);
    EXPECT_EQ(ReadRegularFile(folder.path() / "missing" / "a.png", 10).status, RegularFileStatus::kAbsent);
    for (const char* name : {"link.png", "folder.png", "/dev/zero"})
        EXPECT_EQ(ReadRegularFile(folder.path() / name, 10).status, RegularFileStatus::kUnusable) << name;

    // A reader that waited for a writer would never come back: it is given a writer after a
    // generous while so that the test ends, and fails.
    auto fifo = std::async(std::launch::async, [&] { return ReadRegularFile(folder.path() / "fifo.png", 10); });
    if (fifo.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        const int writer = ::open((folder.path() / "fifo.png").c_str(), O_WRONLY);
        ::close(writer);
        ADD_FAILURE() << "the FIFO held its reader";
    }
    EXPECT_EQ(fifo.get().status, RegularFileStatus::kUnusable);
}

}  // namespace
