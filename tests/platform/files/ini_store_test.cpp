/*
 * Drives INI reads and writes against real files in a scratch folder. A read gives back a value or
 * the caller's default and reports no error, so tests seed a file with WriteText and compare
 * values. A write returns a bool, and where the layout matters the whole file is read back with
 * ReadText, past the parser. The path is passed on every call, so a write must be visible to the
 * next read with no open or flush step between them. The ownership test needs root, because it
 * hands files and folders to a second user.
 */
#include "platform/ini_store.h"

#include "support/file_text.h"
#include "support/scratch_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace hmi::platform;

TEST(IniStore, MissingFileSectionOrKeyGivesTheDefault) {
    ScratchFolder scratch;
    const fs::path file = scratch / "missing.ini";
    // The file does not exist yet, so both reads fall back before any section is looked for.
    EXPECT_EQ(ReadIniInt(file, "Project", "AutoSave", 7), 7);
    EXPECT_EQ(ReadIniString(file, "Project", "Last", "fallback", 64), "fallback");
    WriteText(file, "[Project]\nAutoSave=0\n");
    EXPECT_EQ(ReadIniInt(file, "Other", "AutoSave", 7), 7);
    EXPECT_EQ(ReadIniInt(file, "Project", "Missing", 7), 7);
    // The stored 0 differs from the default 7, which shows that a present zero is not mistaken for
    // a missing key.
    EXPECT_EQ(ReadIniInt(file, "Project", "AutoSave", 7), 0);
}

TEST(IniStore, ReadsLikeTheProfileFunctions) {
    ScratchFolder scratch;
    const fs::path file = scratch / "settings.ini";
    // One text holds many forms at once: a byte order mark before the first line, CRLF ends, and
    // spaces inside the brackets and around keys and values. A parser that kept any of these would
    // miss the section or the key.
    WriteText(file,
              "\xEF\xBB\xBF; comment\r\n"
              "[ editorwindow ]\r\n"
              "  width = 1200  \r\n"
              "Height=abc\r\n"
              "Empty=  \r\n"
              "X=-35px\r\n"
              "Big=99999999999\r\n"
              "Small=-99999999999\r\n"
              "Quoted=\"C:\\Projects\\a b.hmi\"\r\n"
              ";Y=5\r\n"
              "Width=1\r\n"
              "[Other]\r\n"
              "Y=9\r\n");
    // The section has "width = 1200" and later "Width=1"; both match WIDTH, and the earlier line
    // decides.
    EXPECT_EQ(ReadIniInt(file, "EditorWindow", "WIDTH", 0), 1200) << "first key wins, names ignore case";
    EXPECT_EQ(ReadIniInt(file, "EditorWindow", "Height", 5), 0) << "present but not a number";
    EXPECT_EQ(ReadIniInt(file, "EditorWindow", "Empty", 5), 5) << "empty reads as absent";
    EXPECT_EQ(ReadIniString(file, "EditorWindow", "Empty", "fallback", 64), "") << "text stays empty";
    // Digits are taken up to the first other character, so "-35px" gives -35.
    EXPECT_EQ(ReadIniInt(file, "EditorWindow", "X", 0), -35);
    // A number outside the int range stops at the nearest limit instead of wrapping.
    EXPECT_EQ(ReadIniInt(file, "EditorWindow", "Big", 0), INT_MAX);
    EXPECT_EQ(ReadIniInt(file, "EditorWindow", "Small", 0), INT_MIN);
    // Y=9 stands in [Other], so 60 also shows that the search ends at the next section header.
    EXPECT_EQ(ReadIniInt(file, "EditorWindow", "Y", 60), 60) << "comment lines are not keys";
    // The enclosing pair of quotes is dropped, while backslashes and the inner space stay as they
    // are.
    EXPECT_EQ(ReadIniString(file, "EditorWindow", "Quoted", "", 100), "C:\\Projects\\a b.hmi");
}

TEST(IniStore, TextIsCutLikeAFixedBufferWithoutSplittingCharacters) {
    ScratchFolder scratch;
    const fs::path file = scratch / "runtime.ini";
    ASSERT_TRUE(WriteIniString(file, "Runtime", "SerialPort", "COM12"));
    EXPECT_EQ(ReadIniString(file, "Runtime", "SerialPort", "", 64), "COM12");
    // The size counts a terminator, as a C buffer would: 4 leaves room for three units, "COM".
    EXPECT_EQ(ReadIniString(file, "Runtime", "SerialPort", "", 4), "COM");
    EXPECT_EQ(ReadIniString(file, "Runtime", "SerialPort", "", 0), "");
    // "串口" is two UTF-16 units, "😀" two units for one character.
    ASSERT_TRUE(WriteIniString(file, "Runtime", "Name", "串口😀x"));
    EXPECT_EQ(ReadIniString(file, "Runtime", "Name", "", 3), "串口");
    // Size 4 leaves three units: two go to the first two characters, and the third would hold half
    // of the emoji's pair, so it is left unused. Size 5 fits the whole pair.
    EXPECT_EQ(ReadIniString(file, "Runtime", "Name", "", 4), "串口");
    EXPECT_EQ(ReadIniString(file, "Runtime", "Name", "", 5), "串口😀");
    EXPECT_EQ(ReadIniString(file, "Runtime", "Name", "", 6), "串口😀x");
}

TEST(IniStore, WritesOneKeyAndKeepsEverythingElse) {
    ScratchFolder scratch;
    const fs::path file = scratch / "settings.ini";
    WriteText(file, "; kept comment\n[Project]\nLast=/a.hmi\n\n[Vision]\nEnabled=1\n");

    // The match ignores case; the key line takes the caller's spelling, while the section header
    // keeps its own.
    ASSERT_TRUE(WriteIniString(file, "project", "LAST", "/b.hmi"));
    // A new key goes after the section's last key and before the blank line that parts it from
    // [Vision].
    ASSERT_TRUE(WriteIniInteger(file, "Project", "AutoSaveMinutes", -5));
    // A section not found is added at the end of the file, after a blank line.
    ASSERT_TRUE(WriteIniString(file, "EditorWindow", "X", "80"));
    EXPECT_EQ(ReadText(file),
              "; kept comment\n[Project]\nLAST=/b.hmi\nAutoSaveMinutes=-5\n\n"
              "[Vision]\nEnabled=1\n\n[EditorWindow]\nX=80\n");
    EXPECT_EQ(ReadIniInt(file, "Project", "AutoSaveMinutes", 0), -5);
    EXPECT_EQ(ReadIniString(file, "Vision", "Enabled", "", 8), "1");

    const fs::path fresh = scratch / "sub" / "created.ini";
    fs::create_directory(scratch / "sub");
    ASSERT_TRUE(WriteIniString(fresh, "Runtime", "SerialPort", "中文路径"));
    EXPECT_EQ(ReadText(fresh), "[Runtime]\nSerialPort=中文路径\n");
}

TEST(IniStore, RefusesTextThatWouldBreakTheFile) {
    ScratchFolder scratch;
    const fs::path file = scratch / "settings.ini";
    ASSERT_TRUE(WriteIniString(file, "Project", "Last", "/a.hmi"));
    const std::string before = ReadText(file);
    // Written as it is, this value would add a [Runtime] section with a port of its own.
    EXPECT_FALSE(WriteIniString(file, "Project", "Last", "/a.hmi\n[Runtime]\nSerialPort=COM9"));
    // The length is given so that the string keeps its NUL; from the literal alone it would end at
    // "a".
    EXPECT_FALSE(WriteIniString(file, "Project", "Last", std::string("a\0b", 3)));
    // The line would be "Key=Other=1", which reads back as a different key.
    EXPECT_FALSE(WriteIniString(file, "Project", "Key=Other", "1"));
    EXPECT_FALSE(WriteIniString(file, "Project", "[Runtime]", "1"));
    EXPECT_FALSE(WriteIniString(file, "Pro]ject", "Key", "1"));
    EXPECT_FALSE(WriteIniString(file, "", "Key", "1"));
    // Names are trimmed on reading, so a key of one space would be no name at all.
    EXPECT_FALSE(WriteIniString(file, "Project", " ", "1"));
    EXPECT_EQ(ReadText(file), before);
}

TEST(IniStore, UnwritableFolderLeavesTheFileAsItWas) {
    ScratchFolder scratch;
    const fs::path file = scratch / "missing-folder" / "settings.ini";
    // The parent folder is not made by a write; it has to exist beforehand.
    EXPECT_FALSE(WriteIniString(file, "Project", "Last", "/a.hmi"));
    EXPECT_FALSE(fs::exists(file));
    // A file beyond any settings size is not loaded and therefore not rewritten.
    const fs::path huge = scratch / "huge.ini";
    WriteText(huge, "[Project]\n");
    // Growing the file fills it with zero bytes to 17 MiB, so no large text has to be written.
    fs::resize_file(huge, 17u * 1024u * 1024u);
    EXPECT_FALSE(WriteIniString(huge, "Project", "Last", "/a.hmi"));
    EXPECT_EQ(fs::file_size(huge), 17u * 1024u * 1024u);
    EXPECT_EQ(ReadIniInt(huge, "Project", "Last", 3), 3);
}

// Settings choose what production runs: they are read only from the user's own file in a folder
// no other user can change. Anything else reads as missing, and a write puts the user's own file
// in its place where the folder is the user's alone, never where it would not be read back.
TEST(IniStore, OnlyTheUsersOwnFileInAFolderOnlyTheUserChangesIsRead) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    constexpr uid_t kOther = 4242;
    struct Case {
        const char* name;
        unsigned folder_mode;
        uid_t folder_owner;
        uid_t file_owner;
        bool link;
        bool read;
        // A row may be unreadable and still writable: the write then replaces the entry with a new
        // file of the user's own.
        bool written;
    };
    const uid_t me = ::geteuid();
    const Case cases[] = {
        {"own file, own closed folder", 0700, me, me, false, true, true},
        {"own file, folder open to readers", 0755, me, me, false, true, true},
        {"another user's file", 0700, me, kOther, false, false, true},
        {"link to the user's own file", 0700, me, me, true, false, true},
        {"own file, folder open to the group", 0775, me, me, false, false, false},
        {"own file, folder open to all, sticky", 01777, me, me, false, false, false},
        {"own file, another user's folder", 0755, kOther, me, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        const fs::path folder = scratch / "config";
        fs::create_directory(folder);
        const fs::path file = folder / "hmi_runtime.ini";
        // For a link row the text lives outside the config folder, and only the link has the
        // settings name.
        const fs::path planted = c.link ? scratch / "elsewhere.ini" : file;
        WriteText(planted, "[Runtime]\nProject=/his/line.hmi\nAutoStart=1\n");
        if (c.link) fs::create_symlink(planted, file);
        // chown follows links, so the planted file is named directly and the link keeps its owner.
        ASSERT_EQ(::chown(planted.c_str(), c.file_owner, c.file_owner), 0);
        ASSERT_EQ(::chown(folder.c_str(), c.folder_owner, c.folder_owner), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
        EXPECT_EQ(ReadIniString(file, "Runtime", "Project", "", 64), c.read ? "/his/line.hmi" : "");
        EXPECT_EQ(ReadIniInt(file, "Runtime", "AutoStart", 0), c.read ? 1 : 0);
        EXPECT_EQ(WriteIniString(file, "Runtime", "SerialPort", "COM2"), c.written);
        if (!c.written) continue;
        struct stat info {};
        // lstat looks at the name itself, so a link still in place would fail the regular file
        // check.
        ASSERT_EQ(::lstat(file.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_uid, me);
        EXPECT_EQ(info.st_mode & 07777, 0600u) << "the user's alone, whatever the umask";
        EXPECT_EQ(ReadIniString(file, "Runtime", "Project", "", 64), c.read ? "/his/line.hmi" : "")
            << "nothing of a file not read is carried over";
        EXPECT_EQ(ReadIniString(file, "Runtime", "SerialPort", "", 64), "COM2");
        if (c.link) {
            // The write replaced the link and did not go through it, so the target keeps its
            // bytes.
            EXPECT_EQ(ReadText(planted), "[Runtime]\nProject=/his/line.hmi\nAutoStart=1\n");
        }
    }
}
