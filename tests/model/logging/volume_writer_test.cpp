#include "model/logging/hmi_log_volume_writer.h"

#include "log_folder.h"

#include <set>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

// A volume of another session with the given counter, size and age (older for a larger age).
fs::path SeedVolume(const fs::path& folder, std::uint64_t counter, std::uint64_t size, int age_seconds) {
    const fs::path path = folder / HmiLogVolumeWriter::VolumeFileName("0123456789abcdef0123456789abcdef", counter);
    std::ofstream(path, std::ios::binary).put('x');
    fs::resize_file(path, size);  // sparse: cheap even for the real limits
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(age_seconds));
    return path;
}

std::uint64_t TotalBytes(const fs::path& folder) {
    std::uint64_t total = 0;
    for (const auto& volume : VolumesIn(folder)) {
        total += fs::file_size(volume);
    }
    return total;
}

}  // namespace

TEST(HmiLogVolumeWriter, FirstLineCreatesTheFolderAndTheFirstVolume) {
    LogScratch scratch;
    const fs::path folder = scratch.path() / "data" / "logs";
    HmiLogVolumeWriter writer;
    writer.Configure(folder, HmiLogLimits{});
    ASSERT_TRUE(writer.WriteLine("first"));
    ASSERT_TRUE(writer.Flush());
    const std::string name = writer.current_path().filename().string();
    EXPECT_TRUE(HmiLogVolumeWriter::IsManagedVolumeName(name)) << name;
    EXPECT_EQ(name, "Zovodiv_managed_" + writer.session_id() + "_0000000000000001.log");
    EXPECT_EQ(LinesIn(folder), std::vector<std::string>{"first"});
}

TEST(HmiLogVolumeWriter, SessionIdsAreFreshLowerCaseHex) {
    const std::string a = HmiLogVolumeWriter::MakeSessionId();
    const std::string b = HmiLogVolumeWriter::MakeSessionId();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(HmiLogVolumeWriter, ALineThatWouldPassTheVolumeSizeStartsTheNextVolume) {
    LogScratch scratch;
    HmiLogVolumeWriter writer;
    writer.Configure(scratch.path(), HmiLogLimits{100, 10000, 256});
    ASSERT_TRUE(writer.WriteLine(std::string(49, 'a')));  // 50 bytes with its line feed
    ASSERT_TRUE(writer.WriteLine(std::string(49, 'b')));  // exactly 100
    ASSERT_TRUE(writer.WriteLine("c"));
    ASSERT_TRUE(writer.Flush());
    const auto volumes = VolumesIn(scratch.path());
    ASSERT_EQ(volumes.size(), 2u);
    EXPECT_EQ(fs::file_size(volumes[0]), 100u);
    EXPECT_TRUE(EndsWith(volumes[1].string(), "_0000000000000002.log"));
    EXPECT_FALSE(writer.WriteLine(std::string(100, 'd'))) << "101 bytes never fit a volume";
    EXPECT_EQ(VolumesIn(scratch.path()).size(), 2u);
}

TEST(HmiLogVolumeWriter, RealLimitsPruneTheOldestVolumesToMakeRoom) {
    const struct {
        int seeded;
        std::uint64_t size;
        int expect_removed;
    } cases[] = {{256, kMiB, 16}, {300, 1024, 45}};
    for (const auto& c : cases) {
        LogScratch scratch;
        std::set<fs::path> oldest;
        for (int i = 0; i < c.seeded; ++i) {
            const fs::path seeded = SeedVolume(scratch.path(), i + 1, c.size, 10000 - i);
            if (i < c.expect_removed) {
                oldest.insert(seeded);
            }
        }
        HmiLogVolumeWriter writer;
        writer.Configure(scratch.path(), HmiLogLimits{});
        ASSERT_TRUE(writer.WriteLine("new"));
        EXPECT_EQ(writer.removed_count(), static_cast<std::uint64_t>(c.expect_removed)) << c.seeded;
        for (const auto& path : oldest) {
            EXPECT_FALSE(fs::exists(path)) << path;
        }
        EXPECT_EQ(VolumesIn(scratch.path()).size(), static_cast<std::size_t>(c.seeded - c.expect_removed + 1));
    }
}

TEST(HmiLogVolumeWriter, OnlyExactVolumeNamesAreEverDeleted) {
    LogScratch scratch;
    const fs::path folder = scratch.path();
    const std::string session = "0123456789abcdef0123456789abcdef";
    const std::vector<std::string> strangers = {
        "Zovodiv_managed_0123456789ABCDEF0123456789abcdef_0000000000000001.log",
        "Zovodiv_managed_" + session + "_0000000000000001.logx",
        "xZovodiv_managed_" + session + "_0000000000000001.log",
        "Zovodiv_managed_" + session + "_000000000000001.log",
        "notes.txt",
    };
    for (const auto& name : strangers) {
        std::ofstream(folder / name) << "keep";
    }
    fs::create_directory(folder / ("Zovodiv_managed_" + session + "_00000000000000aa.log"));
    std::ofstream(scratch.path() / "outside.log") << "target";
    fs::create_symlink(scratch.path() / "outside.log",
                       folder / ("Zovodiv_managed_" + session + "_00000000000000bb.log"));
    const std::vector<std::string> refused = {
        "Zovodiv_managed_" + session + "_00000000000000aa.log",
        "Zovodiv_managed_" + session + "_00000000000000bb.log",
    };
    for (int i = 0; i < 5; ++i) {
        SeedVolume(folder, 100 + i, 10, 1000 - i);
    }

    // Limits that leave room for nothing but the new volume: every managed volume must go.
    HmiLogVolumeWriter writer;
    writer.Configure(folder, HmiLogLimits{10, 10, 1});
    ASSERT_TRUE(writer.WriteLine("new"));
    EXPECT_EQ(writer.removed_count(), 5u);
    for (const auto& name : strangers) {
        EXPECT_TRUE(fs::exists(folder / name)) << name;
    }
    for (const auto& name : refused) {
        EXPECT_TRUE(fs::exists(fs::symlink_status(folder / name))) << name;
    }
    std::ifstream target(scratch.path() / "outside.log");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(target), {}), "target");
}

TEST(HmiLogVolumeWriter, LinkedFolderOrParentGetsNoFileAndLosesNothing) {
    LogScratch scratch;
    fs::create_directories(scratch.path() / "real" / "logs");
    SeedVolume(scratch.path() / "real" / "logs", 1, 10, 100);
    fs::create_directory_symlink(scratch.path() / "real" / "logs", scratch.path() / "linked-logs");
    fs::create_directory_symlink(scratch.path() / "real", scratch.path() / "linked-data");

    for (const fs::path& folder : {scratch.path() / "linked-logs", scratch.path() / "linked-data" / "logs"}) {
        HmiLogVolumeWriter writer;
        writer.Configure(folder, HmiLogLimits{10, 10, 1});  // would prune the seeded volume
        EXPECT_FALSE(writer.WriteLine("x")) << folder;
        EXPECT_TRUE(writer.Flush());
        EXPECT_EQ(writer.removed_count(), 0u);
    }
    EXPECT_EQ(VolumesIn(scratch.path() / "real" / "logs").size(), 1u);
}

TEST(HmiLogVolumeWriter, ATakenNameFailsOnceAndTheNextAttemptUsesTheNextCounter) {
    LogScratch scratch;
    HmiLogVolumeWriter writer;
    writer.Configure(scratch.path(), HmiLogLimits{});
    const fs::path taken = scratch.path() / HmiLogVolumeWriter::VolumeFileName(writer.session_id(), 1);
    std::ofstream(taken) << "someone else's";
    EXPECT_FALSE(writer.WriteLine("lost"));
    ASSERT_TRUE(writer.WriteLine("kept"));
    ASSERT_TRUE(writer.Flush());
    EXPECT_TRUE(EndsWith(writer.current_path().string(), "_0000000000000002.log"));
    std::ifstream first(taken);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(first), {}), "someone else's");
}

TEST(HmiLogVolumeWriter, ImpossibleLimitsAreRefused) {
    LogScratch scratch;
    HmiLogVolumeWriter writer;
    for (const HmiLogLimits& limits : {HmiLogLimits{0, 10, 1}, HmiLogLimits{11, 10, 1}, HmiLogLimits{10, 10, 0}}) {
        EXPECT_THROW(writer.Configure(scratch.path(), limits), std::invalid_argument);
    }
}

TEST(HmiLogVolumeWriter, LongRunStaysWithinTheVolumeCountAndTotal) {
    LogScratch scratch;
    const HmiLogLimits limits{1000, 8000, 6};
    HmiLogVolumeWriter writer;
    writer.Configure(scratch.path(), limits);
    const std::string line(99, 'z');
    for (int i = 0; i < 5000; ++i) {
        ASSERT_TRUE(writer.WriteLine(line)) << i;
        if (i % 10 == 9) {
            ASSERT_TRUE(writer.Flush());
            ASSERT_LE(VolumesIn(scratch.path()).size(), limits.volume_count);
            ASSERT_LE(TotalBytes(scratch.path()), limits.total_bytes);
        }
    }
    EXPECT_EQ(writer.removed_count(), 500u - limits.volume_count);
}

TEST(HmiLogVolumeWriter, LongRunWithTheRealLimitsStaysWithin256VolumesAnd256MiB) {
    // Seeded volumes bring the folder up to one bound; three real volumes of 16 MiB then rotate.
    const struct {
        int seeded;
        std::uint64_t size;
    } cases[] = {{250, kMiB}, {255, 1024}};
    const std::string line(kMiB - 1, 'l');  // 1 MiB with its line feed
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seeded);
        LogScratch scratch;
        for (int i = 0; i < c.seeded; ++i) {
            SeedVolume(scratch.path(), i + 1, c.size, 10000 - i);
        }
        HmiLogVolumeWriter writer;
        writer.Configure(scratch.path(), HmiLogLimits{});
        for (int i = 0; i < 48; ++i) {
            ASSERT_TRUE(writer.WriteLine(line)) << i;
            ASSERT_TRUE(writer.Flush());
            ASSERT_LE(VolumesIn(scratch.path()).size(), 256u) << i;
            ASSERT_LE(TotalBytes(scratch.path()), 256 * kMiB) << i;
        }
        EXPECT_TRUE(EndsWith(writer.current_path().string(), "_0000000000000003.log"));
        EXPECT_GT(writer.removed_count(), 0u);
    }
}
