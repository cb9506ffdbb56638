/*
 * Exercises SyncProjectAssets, which copies the pictures a project refers to into a folder beside
 * it, names them by their digest and maps each old reference to the new one. The fixture keeps
 * sources and project in separate folders, and Sync clears rewrites_ and message_ before the call,
 * so both belong to the latest call. Tests that feed stored references back first point source_ at
 * the project's folder, because those references are relative to it.
 */
#include "model/storage/project_assets.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "model/storage/asset_limits.h"
#include "model/storage/storage_test_folder.h"
#include "support/test_programs.h"

namespace fs = std::filesystem;

namespace {

// The digest the system's own sha256sum program gives for a file.
std::string Sha256SumOf(const fs::path& file) {
    const std::string command = "sha256sum '" + file.string() + "'";
    FILE* pipe = ::popen(MarkedCommand(command).c_str(), "r");
    if (pipe == nullptr) return {};
    // Room for 64 hex digits and a closing zero. The digest comes first in the program's output,
    // so the file name after it is not read.
    char digest[65] = {};
    const std::size_t read = std::fread(digest, 1, 64, pipe);
    ::pclose(pipe);
    return std::string(digest, read);
}

class ProjectAssets : public StorageTestFolder {
protected:
    void SetUp() override {
        StorageTestFolder::SetUp();
        source_ = root() / "source";
        fs::create_directories(source_);
        project_ = root() / "plant" / "line1.hmi";
        fs::create_directories(project_.parent_path());
    }

    // Fits the project name set in SetUp; the test that renames the project builds the folder's
    // path itself.
    fs::path assets() const { return project_.parent_path() / "line1.assets"; }

    bool Sync(const std::vector<std::string>& references) {
        rewrites_.clear();
        message_.clear();
        return SyncProjectAssets(references, source_, project_, rewrites_, message_);
    }

    fs::path source_;
    fs::path project_;
    std::unordered_map<std::string, std::string> rewrites_;
    std::string message_;
};

TEST_F(ProjectAssets, AssetNamesAgreeWithSha256sumAndKeepTheLowerCasedExtension) {
    WriteText(source_ / "pump.PNG", "pump image bytes");
    WriteText(source_ / "logo.Jpeg", "logo image bytes");
    // An absolute reference is found where it points and a relative one under source_, yet both
    // serve unchanged as keys in rewrites_.
    const std::string absolute = (source_ / "pump.PNG").string();
    ASSERT_TRUE(Sync({absolute, "logo.Jpeg"})) << message_;

    const std::string pump = "line1.assets/" + Sha256SumOf(source_ / "pump.PNG") + ".png";
    const std::string logo = "line1.assets/" + Sha256SumOf(source_ / "logo.Jpeg") + ".jpeg";
    // 13 characters of folder and slash, 64 of digest and 4 of extension. This also catches an
    // empty digest from a sha256sum that could not run.
    ASSERT_EQ(pump.size(), 13u + 64u + 4u);
    EXPECT_EQ(rewrites_.at(absolute), pump);
    EXPECT_EQ(rewrites_.at("logo.Jpeg"), logo);
    // The map holds an entry for the empty reference even though none was passed here.
    EXPECT_EQ(rewrites_.at(""), "");
    EXPECT_EQ(ReadText(project_.parent_path() / pump), "pump image bytes");
    EXPECT_EQ(ReadText(project_.parent_path() / logo), "logo image bytes");
    EXPECT_EQ(Names(assets()).size(), 2u) << "no .part file may stay behind";
}

TEST_F(ProjectAssets, SameContentIsStoredOnce) {
    WriteText(source_ / "a.png", "same");
    WriteText(source_ / "copy" / "b.png", "same");
    ASSERT_TRUE(Sync({"a.png", "", "a.png", "copy/b.png", ""})) << message_;
    // Five references leave three keys: the two file names and the empty reference.
    EXPECT_EQ(rewrites_.size(), 3u);
    EXPECT_EQ(rewrites_.at("a.png"), rewrites_.at("copy/b.png"));
    EXPECT_EQ(Names(assets()).size(), 1u);
}

TEST_F(ProjectAssets, LinkedSourceIsStoredAsAPlainCopyOfItsBytes) {
    WriteText(source_ / "real.png", "real bytes");
    fs::create_symlink(source_ / "real.png", source_ / "linked.png");
    ASSERT_TRUE(Sync({"linked.png"})) << message_;
    const fs::path stored = project_.parent_path() / rewrites_.at("linked.png");
    // A stored link would leave the project depending on a file outside its asset folder.
    EXPECT_FALSE(fs::is_symlink(stored));
    EXPECT_EQ(ReadText(stored), "real bytes");
}

TEST_F(ProjectAssets, ResavingStoredReferencesWritesNothing) {
    WriteText(source_ / "a.png", "first");
    WriteText(source_ / "b.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    ASSERT_TRUE(Sync({"a.png", "b.svg"})) << message_;
    const std::vector<std::string> stored = {rewrites_.at("a.png"), rewrites_.at("b.svg")};
    const auto before = fs::last_write_time(assets() / fs::path(stored[0]).filename());

    // Stored references begin with line1.assets/, so from here on the source of each picture is
    // the stored asset itself.
    source_ = project_.parent_path();
    ASSERT_TRUE(Sync(stored)) << message_;
    EXPECT_EQ(rewrites_.at(stored[0]), stored[0]);
    EXPECT_EQ(rewrites_.at(stored[1]), stored[1]);
    EXPECT_EQ(Names(assets()).size(), 2u);
    // The file count would not show a rewrite under the same name, but the modification time does.
    EXPECT_EQ(fs::last_write_time(assets() / fs::path(stored[0]).filename()), before);
}

TEST_F(ProjectAssets, ReferencesWrittenOnWindowsReadBackslashesAsSeparators) {
    WriteText(source_ / "images" / "a.png", "image a");
    WriteText(source_ / "shared" / "b.png", "image b");
    // The second reference folds to shared/b.png, while the map keeps the caller's own spelling as
    // its key.
    ASSERT_TRUE(Sync({"images\\a.png", "images\\..\\shared/./b.png", "images/a.png"})) << message_;
    EXPECT_EQ(ReadText(project_.parent_path() / rewrites_.at("images\\a.png")), "image a");
    EXPECT_EQ(ReadText(project_.parent_path() / rewrites_.at("images\\..\\shared/./b.png")), "image b");
    EXPECT_EQ(rewrites_.at("images\\a.png"), rewrites_.at("images/a.png"));

    for (const std::string reference : {"D:\\images\\a.png", "d:/images/a.png", "\\\\server\\share\\a.png"}) {
        EXPECT_FALSE(Sync({reference})) << reference;
        EXPECT_EQ(message_, "图片路径指向Windows盘符或网络共享，本机找不到：" + reference);
    }
    // A letter and a colon without a separator is a name in the project's folder.
    WriteText(source_ / "d:a.png", "image d");
    ASSERT_TRUE(Sync({"d:a.png"})) << message_;
    EXPECT_EQ(ReadText(project_.parent_path() / rewrites_.at("d:a.png")), "image d");
}

TEST_F(ProjectAssets, ProjectNameWithABackslashIsRefusedWhenItHasImages) {
    // A reference reads "\" as a separator, so none could lead into "line\1.assets".
    project_ = project_.parent_path() / "line\\1.hmi";
    WriteText(source_ / "a.png", "image a");
    // Empty references need no asset folder, so a project without pictures passes in spite of its
    // name.
    EXPECT_TRUE(Sync({"", ""})) << message_;
    EXPECT_FALSE(Sync({"", "a.png"}));
    EXPECT_EQ(message_, "工程文件名含“\\”，图片引用无法指向其资源目录；请改名后保存");
    EXPECT_FALSE(fs::exists(project_.parent_path() / "line\\1.assets"));
}

TEST_F(ProjectAssets, RefusesUnsupportedMissingAndOversizedImages) {
    WriteText(source_ / "anim.gif", "GIF89a");
    WriteText(source_ / "noext", "bytes");
    // The limit is inclusive: this file is stored at the end of the test, while one byte more gets
    // the same message as a missing file.
    MakeSizedFile(source_ / "exact.bmp", kMaxAssetFileBytes);
    MakeSizedFile(source_ / "over.bmp", kMaxAssetFileBytes + 1);
    struct Case {
        std::string reference;
        std::string message;
    };
    const Case cases[] = {
        {"anim.gif", "图片资源只支持PNG/JPG/BMP/SVG：anim.gif"},
        {"noext", "图片资源只支持PNG/JPG/BMP/SVG：noext"},
        {"missing.png", "图片缺失、无法读取或超过32MB：missing.png"},
        {"over.bmp", "图片缺失、无法读取或超过32MB：over.bmp"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Sync({c.reference})) << c.reference;
        EXPECT_EQ(message_, c.message);
    }
    ASSERT_TRUE(Sync({"exact.bmp"})) << message_;
    EXPECT_EQ(fs::file_size(project_.parent_path() / rewrites_.at("exact.bmp")), kMaxAssetFileBytes);
}

TEST_F(ProjectAssets, ExistingAssetWithOtherContentIsNeverOverwritten) {
    WriteText(source_ / "a.png", "real content");
    ASSERT_TRUE(Sync({"a.png"})) << message_;
    const fs::path stored = project_.parent_path() / rewrites_.at("a.png");
    // The name still carries the old digest, so the next call finds its target taken by other
    // bytes and must refuse, not repair it.
    WriteText(stored, "tampered");
    EXPECT_FALSE(Sync({"a.png"}));
    EXPECT_EQ(message_, "工程资源校验不一致，未覆盖已有图片");
    EXPECT_EQ(ReadText(stored), "tampered");
}

// A stored picture someone rewrote in place is read by its name on the next save: its bytes are
// refused by that name, never stored as a new asset.
TEST_F(ProjectAssets, StoredPictureNotMatchingItsNameIsRefusedByName) {
    WriteText(source_ / "a.png", "real content");
    ASSERT_TRUE(Sync({"a.png"})) << message_;
    const std::string stored = rewrites_.at("a.png");
    WriteText(project_.parent_path() / stored, "rewritten by a group member");
    // The rewritten file is now the source that is read, whereas in the test above it was the
    // destination.
    source_ = project_.parent_path();
    EXPECT_FALSE(Sync({stored}));
    EXPECT_EQ(message_, "图片内容与其文件名中的校验值不符，未保存：" + stored);
    EXPECT_EQ(Names(assets()).size(), 1u) << "nothing new is stored";
}

TEST_F(ProjectAssets, FullFolderRefusesNewImagesButReusesStoredOnes) {
    WriteText(source_ / "kept.png", "kept");
    ASSERT_TRUE(Sync({"kept.png"})) << message_;
    // With kept.png this makes 256 files, the limit. The fillers have no picture extension and
    // count all the same.
    for (int i = 0; i < 255; ++i) WriteText(assets() / ("other" + std::to_string(i)), "x");
    WriteText(source_ / "new.png", "new");

    EXPECT_FALSE(Sync({"new.png"}));
    EXPECT_EQ(message_, "工程图片资源达到256张或256MB上限；请整理资源后重试");
    EXPECT_EQ(Names(assets()).size(), 256u);
    // A picture already in the folder needs no new place, so a full folder does not block it.
    EXPECT_TRUE(Sync({"kept.png"})) << message_;

    // The 257th file is refused also when it arrives within one synchronisation.
    fs::remove(assets() / "other0");
    WriteText(source_ / "newer.png", "newer");
    EXPECT_FALSE(Sync({"new.png", "newer.png"}));
    EXPECT_EQ(message_, "工程图片资源达到256张或256MB上限；请整理资源后重试");
    EXPECT_EQ(Names(assets()).size(), 256u);
}

TEST_F(ProjectAssets, ByteTotalOfTheFolderIsBounded) {
    // Seven files of 32 MiB and one that is 4 bytes short leave exactly 4 bytes of the 256 MiB, so
    // "five!" is refused and "four" fits.
    for (int i = 0; i < 7; ++i) MakeSizedFile(assets() / ("big" + std::to_string(i)), kMaxAssetFileBytes);
    MakeSizedFile(assets() / "almost", kMaxAssetFileBytes - 4);
    WriteText(source_ / "four.png", "four");
    WriteText(source_ / "five.png", "five!");
    // Tried first because it must use up nothing: the next call needs all 4 remaining bytes.
    EXPECT_FALSE(Sync({"five.png"}));
    EXPECT_EQ(message_, "工程图片资源达到256张或256MB上限；请整理资源后重试");
    EXPECT_TRUE(Sync({"four.png"})) << message_;
}

TEST_F(ProjectAssets, RejectedSvgAndInvalidUtf8ReferenceLeaveAsExceptions) {
    WriteText(source_ / "evil.svg",
              "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
              "<svg xmlns=\"http://www.w3.org/2000/svg\"><text>&x;</text></svg>");
    // Rejected SVG content is thrown, not returned as false with a message, so a caller has to
    // handle both ways of failing.
    EXPECT_THROW(Sync({"evil.svg"}), std::runtime_error);
    // Nothing was stored before, so a rejected picture must not leave a new asset folder either.
    EXPECT_FALSE(fs::exists(assets()));
    // std::system_error derives from std::runtime_error, so one handler for the latter takes both
    // exceptions.
    EXPECT_THROW(Sync({"bad\xff.png"}), std::system_error);
}

}  // namespace
