// A project's pictures through save, save as and reopen: the model's place is the file it was opened
// from or saved to, its references resolve beside that file, and after a save they are the ones the
// file holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "app/project_io/project_io_test_support.h"

namespace {

namespace fs = std::filesystem;

const std::string kAbsoluteWarning = "资源使用绝对路径；请保存工程以打包为可迁移的相对资源";

// A picture on the current page, chosen by its absolute path as the file dialog gives it.
void AddChosenPicture(RuntimeHmi& hmi, const fs::path& picture) {
    HmiWidget widget;
    widget.id = hmi.next_widget_id++;
    widget.page_id = hmi.current_page_id;
    widget.type = 9;
    widget.vector_symbol = -1;
    widget.image_path = picture.string();
    hmi.widgets.push_back(widget);
}

const HmiWidget& OnlyPicture(const RuntimeHmi& hmi) {
    const auto found =
        std::find_if(hmi.widgets.begin(), hmi.widgets.end(), [](const HmiWidget& w) { return w.type == 9; });
    EXPECT_NE(found, hmi.widgets.end());
    return *found;
}

// Where the program would load the picture from; empty when it refused the reference.
fs::path LoadedFrom(RuntimeHmi& hmi, const std::string& reference) {
    fs::path loaded;
    hmi.InstallHostCallbacks(
        [&loaded](const fs::path& path) {
            loaded = path;
            return HmiImage{nullptr, 0, 0, "recorded"};
        },
        {}, {});
    hmi.ResolveImage(reference);
    return loaded;
}

bool HasFinding(const std::vector<HmiPrecheckIssue>& issues, const std::string& message) {
    return std::any_of(issues.begin(), issues.end(),
                       [&](const HmiPrecheckIssue& issue) { return issue.message.rfind(message, 0) == 0; });
}

class SavedPictures : public testing::Test {
protected:
    SavedPictures() { std::ofstream(folder / "logo.png", std::ios::binary) << "\x89PNG\r\n\x1a\n picture"; }

    ScratchFolder folder;
};

}  // namespace

TEST_F(SavedPictures, ShowFromTheAssetsBesideTheFileAfterReopen) {
    auto editor = NewHmi();
    editor->CreateFromTemplate(1);
    AddChosenPicture(*editor, folder / "logo.png");
    fs::create_directories(folder / "plant");
    const fs::path file = folder / "plant" / "line1.hmi";
    ASSERT_EQ(SaveTo(*editor, file), "");

    auto reopened = NewHmi();
    std::string error;
    ASSERT_TRUE(reopened->OpenProject(file, error)) << error;
    EXPECT_EQ(reopened->ProjectFile(), file);
    const std::string stored = OnlyPicture(*reopened).image_path;
    ASSERT_EQ(stored.rfind("line1.assets/", 0), 0u) << stored;
    const fs::path loaded = LoadedFrom(*reopened, stored);
    EXPECT_EQ(loaded, folder / "plant" / stored);
    EXPECT_TRUE(fs::is_regular_file(loaded)) << loaded;
    EXPECT_FALSE(HasFinding(reopened->PrecheckProject(), "工程图片资源不存在或不可读"));
}

// The check asks for a save to make the picture's path relative; after the save it no longer
// does, and the save is neither an edit nor an undo step.
TEST_F(SavedPictures, ASaveMakesTheModelHoldTheStoredReferences) {
    auto editor = NewHmi();
    editor->CreateFromTemplate(1);
    ASSERT_EQ(SaveTo(*editor, folder / "line1.hmi"), "");
    editor->BeginEdit();
    AddChosenPicture(*editor, folder / "logo.png");
    ASSERT_TRUE(editor->CommitEdit());
    editor->BeginEdit();
    EXPECT_TRUE(HasFinding(editor->PrecheckProject(), kAbsoluteWarning));
    const std::size_t undo = editor->undo_stack.size();
    const std::uint64_t generation = editor->edit_generation;

    ASSERT_EQ(SaveTo(*editor, folder / "line1.hmi"), "");
    EXPECT_FALSE(HasFinding(editor->PrecheckProject(), kAbsoluteWarning));
    const std::string stored = OnlyPicture(*editor).image_path;
    EXPECT_EQ(stored.rfind("line1.assets/", 0), 0u) << stored;
    EXPECT_TRUE(editor->edit_pending) << "the frame's transaction stays open";
    EXPECT_FALSE(editor->CommitEdit()) << "taking the stored references is no edit";
    EXPECT_EQ(editor->undo_stack.size(), undo);
    EXPECT_EQ(editor->edit_generation, generation);

    // Saved as another name in another folder: the references follow the new file.
    fs::create_directories(folder / "copy");
    ASSERT_EQ(SaveTo(*editor, folder / "copy" / "line2.hmi"), "");
    const std::string moved = OnlyPicture(*editor).image_path;
    EXPECT_EQ(moved.rfind("line2.assets/", 0), 0u) << moved;
    EXPECT_TRUE(fs::is_regular_file(LoadedFrom(*editor, moved)));
    EXPECT_EQ(editor->ProjectFolder(), folder / "copy");
    EXPECT_FALSE(HasFinding(editor->PrecheckProject(), "工程图片资源不存在或不可读"));

    // A refused save changes nothing.
    const ProjectSnapshot before = editor->CaptureSnapshot();
    EXPECT_NE(SaveTo(*editor, folder / "missing" / "line3.hmi"), "");
    EXPECT_TRUE(editor->CaptureSnapshot() == before);
    EXPECT_EQ(editor->ProjectFolder(), folder / "copy");
}

// Steps recorded before a save as into another folder still hold the old folder's references:
// undoing past the save brings the picture back where it resolves, and the next save stores it
// beside the new file.
TEST_F(SavedPictures, UndoPastASaveAsBringsBackPicturesThatResolve) {
    auto editor = NewHmi();
    editor->CreateFromTemplate(1);
    editor->BeginEdit();
    AddChosenPicture(*editor, folder / "logo.png");
    ASSERT_TRUE(editor->CommitEdit());
    ASSERT_EQ(SaveTo(*editor, folder / "line1.hmi"), "");
    const std::string first = OnlyPicture(*editor).image_path;
    ASSERT_EQ(first.rfind("line1.assets/", 0), 0u) << first;

    // The picture is taken off, then the project saved as another name in another folder.
    editor->BeginEdit();
    editor->widgets.UpdateIf([](const HmiWidget& w) { return w.type == 9; },
                             [](HmiWidget& w) { w.image_path.clear(); });
    ASSERT_TRUE(editor->CommitEdit());
    fs::create_directories(folder / "copy");
    ASSERT_EQ(SaveTo(*editor, folder / "copy" / "line2.hmi"), "");

    ASSERT_TRUE(editor->Undo());
    const std::string restored = OnlyPicture(*editor).image_path;
    EXPECT_TRUE(fs::is_regular_file(LoadedFrom(*editor, restored))) << restored;
    EXPECT_FALSE(HasFinding(editor->PrecheckProject(), "工程图片资源不存在或不可读"));

    ASSERT_EQ(SaveTo(*editor, folder / "copy" / "line2.hmi"), "");
    const std::string stored = OnlyPicture(*editor).image_path;
    EXPECT_EQ(stored.rfind("line2.assets/", 0), 0u) << stored;
    EXPECT_TRUE(fs::is_regular_file(folder / "copy" / stored));

    // Redone and undone again, the steps still agree with the file.
    ASSERT_TRUE(editor->Redo());
    EXPECT_EQ(OnlyPicture(*editor).image_path, "");
    ASSERT_TRUE(editor->Undo());
    EXPECT_TRUE(fs::is_regular_file(LoadedFrom(*editor, OnlyPicture(*editor).image_path)));
}
