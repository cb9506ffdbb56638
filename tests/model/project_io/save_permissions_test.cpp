#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/project_io/project_file_test_support.h"

namespace {

namespace fs = std::filesystem;

unsigned ModeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

// Files and folders below `folder` with a permission bit that `file_bits` (for files) or
// `folder_bits` (for folders) lacks.
std::vector<std::string> MoreOpenThan(const fs::path& folder, unsigned file_bits, unsigned folder_bits) {
    std::vector<std::string> found;
    const auto check = [&](const fs::path& path) {
        const unsigned allowed = fs::is_directory(path) ? folder_bits : file_bits;
        if ((ModeOf(path) & ~allowed) != 0) found.push_back(path.string());
    };
    check(folder);
    for (const auto& entry : fs::recursive_directory_iterator(folder)) check(entry.path());
    return found;
}

TEST(SavePermissions, ReplacedFileKeepsItsModeAndItsSideFilesAreNoMoreOpen) {
    ScratchFolder folder;
    const fs::path file = folder / "p.hmi";
    auto hmi = NewFileModel();
    hmi->CreateSampleProject();
    ASSERT_EQ(SaveTo(*hmi, file), "");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);

    WriteText(folder / "logo.png", "logo image bytes");
    ASSERT_FALSE(hmi->widgets.empty());
    hmi->widgets.front().type = kHmiWidgetImage;
    hmi->widgets.front().image_path = (folder / "logo.png").string();
    ASSERT_EQ(SaveTo(*hmi, file, true), "");

    EXPECT_EQ(ModeOf(file), 0640u);
    ASSERT_TRUE(fs::is_directory(folder / "p.history"));
    ASSERT_TRUE(fs::is_directory(folder / "p.assets"));
    EXPECT_EQ(MoreOpenThan(folder / "p.history", 0640, 0750), std::vector<std::string>{});
    EXPECT_EQ(MoreOpenThan(folder / "p.assets", 0640, 0750), std::vector<std::string>{});

    // A second version copies the assets into the history as well.
    hmi->widgets.front().name = "changed";
    ASSERT_EQ(SaveTo(*hmi, file, true), "");
    EXPECT_EQ(ModeOf(file), 0640u);
    EXPECT_EQ(MoreOpenThan(folder / "p.history", 0640, 0750), std::vector<std::string>{});
}

// Another user's file put at the project's name is replaced by the user's own, whose mode is never
// wider than the project had when it was opened, nor than the umask gives; the next save, over the
// user's own file again, keeps it.
TEST(SavePermissions, AnotherUsersFileAtTheNameNeverWidensTheProjectsMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to a second user";
    const mode_t umask_before = ::umask(022);
    for (const unsigned opened_mode : {0600u, 0640u, 0644u}) {
        SCOPED_TRACE(opened_mode);
        ScratchFolder folder;
        const fs::path file = folder / "p.hmi";
        auto hmi = NewFileModel();
        hmi->CreateSampleProject();
        ASSERT_EQ(SaveTo(*hmi, file), "");
        ASSERT_EQ(::chmod(file.c_str(), opened_mode), 0);
        std::string error;
        ASSERT_TRUE(OpenFile(hmi, file, error)) << error;

        fs::remove(file);
        WriteText(file, "THEIR-BYTES");
        ASSERT_EQ(::chown(file.c_str(), 4242, 4242), 0);
        ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
        ASSERT_EQ(SaveTo(*hmi, file), "");
        EXPECT_EQ(ModeOf(file), opened_mode & 0644u);
        ASSERT_EQ(SaveTo(*hmi, file, true), "");
        EXPECT_EQ(ModeOf(file), opened_mode & 0644u);
    }
    ::umask(umask_before);
}

}  // namespace
