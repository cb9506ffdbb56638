#include "platform/ini_store.h"

#include "support/file_text.h"
#include "support/scratch_folder.h"

#include <climits>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace hmi::platform;

TEST(IniStore, MissingFileSectionOrKeyGivesTheDefault) {
    ScratchFolder scratch;
    const fs::path file = scratch / "missing.ini";
    EXPECT_EQ(ReadIniInt(file, "Project", "AutoSave", 7), 7);
    EXPECT_EQ(ReadIniString(file, "Project", "Last", "fallback", 64), "fallback");
    WriteText(file, "[Project]\nAutoSave=0\n");
    EXPECT_EQ(ReadIniInt(file, "Other", "AutoSave", 7), 7);
    EXPECT_EQ(ReadIniInt(file, "Project", "Missing", 7), 7);
    EXPECT_EQ(ReadIniInt(file, "Project", "AutoSave", 7), 0);
}

TEST(IniStore, ReadsLikeTheProfileFunctions) {
    ScratchFolder scratch;
    const fs::path file = scratch / "settings.ini";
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
    EXPECT_EQ(ReadIniInt(file, "EditorWindow", "WIDTH", 0), 1200) << "first key wins, names ignore case";
    EXPECT_EQ(ReadIniInt(file, "EditorWindow", "Height", 5), 0) << "present but not a number";
    EXPECT_EQ(ReadIniInt(file, "EditorWindow", "Empty", 5), 5) << "empty reads as absent";
    EXPECT_EQ(ReadIniString(file, "EditorWindow", "Empty", "fallback", 64), "") << "text stays empty";
    EXPECT_EQ(ReadIniInt(file, "EditorWindow", "X", 0), -35);
    EXPECT_EQ(ReadIniInt(file, "EditorWindow", "Big", 0), INT_MAX);
    EXPECT_EQ(ReadIniInt(file, "EditorWindow", "Small", 0), INT_MIN);
    EXPECT_EQ(ReadIniInt(file, "EditorWindow", "Y", 60), 60) << "comment lines are not keys";
    EXPECT_EQ(ReadIniString(file, "EditorWindow", "Quoted", "", 100), "C:\\Projects\\a b.hmi");
}

TEST(IniStore, TextIsCutLikeAFixedBufferWithoutSplittingCharacters) {
    ScratchFolder scratch;
    const fs::path file = scratch / "runtime.ini";
    ASSERT_TRUE(WriteIniString(file, "Runtime", "SerialPort", "COM12"));
    EXPECT_EQ(ReadIniString(file, "Runtime", "SerialPort", "", 64), "COM12");
    EXPECT_EQ(ReadIniString(file, "Runtime", "SerialPort", "", 4), "COM");
    EXPECT_EQ(ReadIniString(file, "Runtime", "SerialPort", "", 0), "");
    // "串口" is two UTF-16 units, "😀" two units for one character.
    ASSERT_TRUE(WriteIniString(file, "Runtime", "Name", "串口😀x"));
    EXPECT_EQ(ReadIniString(file, "Runtime", "Name", "", 3), "串口");
    EXPECT_EQ(ReadIniString(file, "Runtime", "Name", "", 4), "串口");
    EXPECT_EQ(ReadIniString(file, "Runtime", "Name", "", 5), "串口😀");
    EXPECT_EQ(ReadIniString(file, "Runtime", "Name", "", 6), "串口😀x");
}

TEST(IniStore, WritesOneKeyAndKeepsEverythingElse) {
    ScratchFolder scratch;
    const fs::path file = scratch / "settings.ini";
    WriteText(file, "; kept comment\n[Project]\nLast=/a.hmi\n\n[Vision]\nEnabled=1\n");

    ASSERT_TRUE(WriteIniString(file, "project", "LAST", "/b.hmi"));
    ASSERT_TRUE(WriteIniInteger(file, "Project", "AutoSaveMinutes", -5));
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
    EXPECT_FALSE(WriteIniString(file, "Project", "Last", "/a.hmi\n[Runtime]\nSerialPort=COM9"));
    EXPECT_FALSE(WriteIniString(file, "Project", "Last", std::string("a\0b", 3)));
    EXPECT_FALSE(WriteIniString(file, "Project", "Key=Other", "1"));
    EXPECT_FALSE(WriteIniString(file, "Project", "[Runtime]", "1"));
    EXPECT_FALSE(WriteIniString(file, "Pro]ject", "Key", "1"));
    EXPECT_FALSE(WriteIniString(file, "", "Key", "1"));
    EXPECT_FALSE(WriteIniString(file, "Project", " ", "1"));
    EXPECT_EQ(ReadText(file), before);
}

TEST(IniStore, UnwritableFolderLeavesTheFileAsItWas) {
    ScratchFolder scratch;
    const fs::path file = scratch / "missing-folder" / "settings.ini";
    EXPECT_FALSE(WriteIniString(file, "Project", "Last", "/a.hmi"));
    EXPECT_FALSE(fs::exists(file));
    // A file beyond any settings size is not loaded and therefore not rewritten.
    const fs::path huge = scratch / "huge.ini";
    WriteText(huge, "[Project]\n");
    fs::resize_file(huge, 17u * 1024u * 1024u);
    EXPECT_FALSE(WriteIniString(huge, "Project", "Last", "/a.hmi"));
    EXPECT_EQ(fs::file_size(huge), 17u * 1024u * 1024u);
    EXPECT_EQ(ReadIniInt(huge, "Project", "Last", 3), 3);
}
