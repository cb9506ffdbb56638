#include "platform/own_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "support/file_text.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace hmi::platform;

namespace {

// Only a regular file of this user opens, without following a link; whatever else has the name
// says what it is, and no bit or byte of it is told.
TEST(OwnFile, OpensOnlyARegularFileOfThisUser) {
    ScratchFolder scratch;
    WriteText(scratch / "ours", "our bytes");
    ASSERT_EQ(::chmod((scratch / "ours").c_str(), 0640), 0);
    WriteText(scratch / "private", "private bytes");
    ASSERT_EQ(::chmod((scratch / "private").c_str(), 0600), 0);
    fs::create_symlink(scratch / "private", scratch / "link");
    ASSERT_EQ(::mkfifo((scratch / "fifo").c_str(), 0600), 0);
    fs::create_directory(scratch / "folder");
    WriteText(scratch / "theirs", "their bytes");
    ASSERT_EQ(::chmod((scratch / "theirs").c_str(), 0666), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown((scratch / "theirs").c_str(), 4242, 4242), 0);
    }
    struct Case {
        const char* name;
        int error;
    };
    const Case cases[] = {{"ours", 0},      {"missing", ENOENT}, {"link", ELOOP},
                          {"fifo", EINVAL}, {"folder", EINVAL},  {"theirs", root ? EPERM : 0}};
    const HeldFolder held = HeldFolder::Open(scratch.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OwnFile file(held, c.name);
        EXPECT_EQ(file.error(), c.error);
        EXPECT_EQ(file.IsOpen(), c.error == 0);
    }
    const OwnFile ours(held, "ours");
    EXPECT_EQ(ours.permissions(), 0640u);
    EXPECT_EQ(ours.size(), 9u);
    std::vector<char> bytes;
    ASSERT_TRUE(ours.ReadAll(bytes, 9));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "our bytes");
    EXPECT_FALSE(ours.ReadAll(bytes, 8));
}

// A whole read takes every byte to the bound, in as many pieces as the file needs, and refuses a
// file one byte over it.
TEST(OwnFile, ReadsEveryByteUpToItsBound) {
    ScratchFolder scratch;
    const HeldFolder held = HeldFolder::Open(scratch.path());
    for (const std::size_t size : {std::size_t{0}, std::size_t{9}, std::size_t{3 << 16} + 5}) {
        SCOPED_TRACE(size);
        std::string text(size, 'a');
        for (std::size_t at = 0; at < size; ++at) text[at] = static_cast<char>('a' + at % 26);
        const std::string name = "file-" + std::to_string(size);
        WriteText(scratch / name, text);
        const OwnFile file(held, name);
        ASSERT_TRUE(file.IsOpen());
        std::vector<char> bytes{'x'};
        ASSERT_TRUE(ReadAllOpen(file.descriptor(), bytes, size));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text);
        if (size > 0) {
            EXPECT_FALSE(ReadAllOpen(file.descriptor(), bytes, size - 1));
        }
    }
}

}  // namespace
