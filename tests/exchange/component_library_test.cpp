#include <gtest/gtest.h>
#include <imgui.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "exchange/component_file.h"
#include "exchange/component_library.h"
#include "exchange/component_library_state.h"
#include "exchange/component_library_window.h"
#include "exchange/component_names.h"
#include "exchange/component_test_support.h"
#include "exchange/package_test_support.h"
#include "model/text/strict_utf8.h"
#include "support/as_nobody.h"
#include "support/folder_tree.h"
#include "support/pointer_driver.h"
#include "support/without_proc.h"
#include "window/typed_characters.h"

namespace fs = std::filesystem;

namespace {

TEST(ComponentName, FollowsTheFileNameRulesOfBothSystems) {
    const struct {
        std::string name;
        bool valid;
    } cases[] = {
        {"A.B", true},
        {".hidden", false},
        {"trail.", false},
        {" lead", false},
        {"trail ", false},
        {"con.txt", false},
        {"aux", false},
        {"com1.x", false},
        {"LPT9", false},
        {"COM10", true},
        {"CONSOLE", true},
        {"NULL", true},
        {"a/b", false},
        {"a\\b", false},
        {"..", false},
        {"a:b", false},
        {"tab\tname", false},
        {"del\x7f", false},
        {"", false},
        {"泵组", true},
        {std::string(96, 'x'), true},
        {std::string(97, 'x'), false},
        // 32 Chinese characters are 96 bytes; 33 are 99.
        {[] {
             std::string s;
             for (int i = 0; i < 32; ++i) s += "泵";
             return s;
         }(),
         true},
        {[] {
             std::string s;
             for (int i = 0; i < 33; ++i) s += "泵";
             return s;
         }(),
         false},
        // Bytes that are not UTF-8 could never be written into a project file.
        {"\xB5\xE6\xB3\xE7\xAB\x99", false},
        {"泵\xE7\xAB", false},
        {"\xC0\xAF", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidComponentName(c.name), c.valid) << c.name;
}

class ComponentLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        const char* previous = std::getenv("XDG_DATA_HOME");
        previous_data_home_ = previous != nullptr ? previous : "";
        had_data_home_ = previous != nullptr;
        setenv("XDG_DATA_HOME", (folder.path() / "data").c_str(), 1);
        hmi = ComponentSourceProject(folder.path());
        hmi->host.selection = {1, 2, 3};
        library = folder.path() / "data" / "VURER" / "Components";
    }
    void TearDown() override {
        if (had_data_home_)
            setenv("XDG_DATA_HOME", previous_data_home_.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }

    std::vector<std::string> Scan(bool archived, std::string* message = nullptr) {
        std::string text;
        std::vector<std::string> names = hmi::ScanComponentLibrary(hmi->library, archived, text);
        if (message != nullptr) *message = text;
        return names;
    }

    // The library's commands on the project, through its own library state and port.
    bool Store(const std::string& name, const fs::path& source_file, std::string& message) {
        return hmi::StoreLibraryComponent(*hmi, hmi->library, hmi->host, name, source_file, message);
    }
    bool Archive(const std::string& name, bool restore, std::string& message) {
        return hmi::SetComponentArchived(*hmi, hmi->library, name, restore, message);
    }
    bool Insert(const std::string& name, float x, float y, bool linked, std::string& message) {
        return hmi::InsertLibraryComponent(*hmi, hmi->library, hmi->host, name, x, y, linked, message);
    }

    TempFolder folder{"rididod-library"};
    fs::path library;
    std::unique_ptr<ComponentProject> hmi;

private:
    std::string previous_data_home_;
    bool had_data_home_ = false;
};

TEST_F(ComponentLibrary, StoresListsArchivesRestoresAndNeverReplaces) {
    std::string message;
    EXPECT_TRUE(Scan(false, &message).empty());
    EXPECT_TRUE(message.empty());  // no library folder yet: an empty list, no complaint

    ASSERT_TRUE(Store("泵组", {}, message)) << message;
    ASSERT_TRUE(Store("A阀门", {}, message)) << message;
    EXPECT_EQ(Scan(false), (std::vector<std::string>{"A阀门", "泵组"}));
    EXPECT_TRUE(fs::is_regular_file(library / "泵组" / "component.hmic"));

    ASSERT_TRUE(Archive("泵组", false, message)) << message;
    EXPECT_EQ(Scan(false), (std::vector<std::string>{"A阀门"}));
    EXPECT_EQ(Scan(true), (std::vector<std::string>{"泵组"}));
    const std::string archived_bytes = ReadText(library / "泵组" / "archived.hmic");

    // An archived name is taken: storing it again is refused and nothing is replaced.
    EXPECT_FALSE(Store("泵组", {}, message));
    EXPECT_EQ(message, "已有同名组件（含已归档），请换一个名称，不会覆盖原组件");
    EXPECT_EQ(ReadText(library / "泵组" / "archived.hmic"), archived_bytes);
    EXPECT_FALSE(Insert("泵组", 0, 0, false, message));
    EXPECT_EQ(message, "组件文件不存在或已归档，请刷新组件库");

    ASSERT_TRUE(Archive("泵组", true, message)) << message;
    EXPECT_EQ(Scan(false), (std::vector<std::string>{"A阀门", "泵组"}));
    const std::size_t widgets = hmi->widgets.size();
    ASSERT_TRUE(Insert("泵组", 10, 10, true, message)) << message;
    EXPECT_EQ(hmi->widgets.size(), widgets + 3);
    EXPECT_EQ(hmi->widgets.back().component_source, "泵组");

    // No staging folder is left after successful stores.
    for (const auto& entry : fs::directory_iterator(library))
        EXPECT_NE(entry.path().filename().string().rfind(".pending-", 0), 0u) << entry.path();
}

// A name typed into the window with characters of any plane is the stored component's name, byte
// for byte; a character past the name's bound is refused with the reason.
TEST_F(ComponentLibrary, ANameTypedWithCharactersOfEveryPlaneNamesTheStoredComponent) {
    const std::string near_bound(kMaxComponentNameBytes - 4, 'a');
    const struct {
        const char* name;
        std::string typed;
        std::string then_typed;
        std::string stored;
    } cases[] = {
        {"Extension B", "\xF0\xA0\xAE\xB7野家", "", "\xF0\xA0\xAE\xB7野家"},
        {"emoji up to the bound", near_bound, "\xF0\x9F\x98\x80", near_bound + "\xF0\x9F\x98\x80"},
        {"past the bound", near_bound + "b", "\xF0\x9F\x98\x80", near_bound + "b"},
    };
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280.0f, 800.0f);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    hmi->library.component_library_open = true;
    PointerDriver driver("可复用组件库", [this] {
        bool modified = false;
        hmi::DrawComponentLibrary(*hmi, hmi->library, hmi->host, modified);
    });
    std::vector<std::string> stored;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hmi->library.component_library_new_name.clear();
        driver.Step();
        ASSERT_TRUE(driver.Click(driver.Id("##component_name")));
        for (const std::string& text : {c.typed, c.then_typed}) {
            std::u32string typed;
            ASSERT_TRUE(DecodeStrictUtf8(text, &typed));
            for (const char32_t character : typed) QueueTypedCharacter(character);
            driver.Step();
        }
        EXPECT_EQ(driver.Text().find("此项最多 96 字节（UTF-8），超出的输入未接受") != std::string::npos,
                  c.stored.size() < c.typed.size() + c.then_typed.size());
        ImGui::ClearActiveID();
        ASSERT_TRUE(driver.Click(driver.Id("保存所选")));
        stored.push_back(c.stored);
        std::sort(stored.begin(), stored.end());
        EXPECT_EQ(Scan(false), stored) << hmi->library.component_library_message;
        EXPECT_TRUE(fs::is_regular_file(library / c.stored / "component.hmic"));
    }
    ImGui::DestroyContext(context);
}

TEST_F(ComponentLibrary, RefusalsSayWhyAndChangeNothing) {
    std::string message;
    EXPECT_FALSE(Store("../外面", {}, message));
    EXPECT_EQ(message, "需要工程师权限；名称1～96字节，不能含路径或特殊文件名");
    hmi->host.selection.clear();
    EXPECT_FALSE(Store("空", {}, message));
    EXPECT_EQ(message, "请先在画布选择控件");
    EXPECT_FALSE(Store("文件", folder.path() / "x.json", message));
    EXPECT_EQ(message, "请选择.hmic组件文件");
    EXPECT_FALSE(Archive("无此组件", false, message));
    EXPECT_EQ(message, "组件目录无效");
    hmi->engineer = false;
    hmi->host.selection = {1};
    EXPECT_FALSE(Store("无权限", {}, message));
    EXPECT_EQ(message, "需要工程师权限；名称1～96字节，不能含路径或特殊文件名");
    EXPECT_FALSE(Archive("无权限", false, message));
    EXPECT_EQ(message, "权限或组件名称无效");
    EXPECT_FALSE(fs::exists(library / "空"));
    EXPECT_FALSE(fs::exists(library / "无权限"));
}

TEST_F(ComponentLibrary, StoresTheOnePageOfAComponentFileWithItsPictures) {
    const fs::path picture = folder.path() / "pic.png";
    ASSERT_EQ(std::system(("convert -size 4x4 xc:red '" + picture.string() + "'").c_str()), 0);
    hmi->widgets[0].type = kHmiWidgetImage;
    hmi->widgets[0].image_path = "pic.png";
    const fs::path exported = folder.path() / "exported.hmic";
    std::string message;
    ASSERT_TRUE(ExportSelection(*hmi, exported, message)) << message;
    ASSERT_TRUE(Store("带图", exported, message)) << message;
    EXPECT_EQ(Scan(false), (std::vector<std::string>{"带图"}));
    bool picture_copied = false;
    for (const auto& entry : fs::recursive_directory_iterator(library / "带图"))
        picture_copied |= entry.path().extension() == ".png";
    EXPECT_TRUE(picture_copied);

    // Inserted elsewhere, the picture reference points into the library entry's own assets.
    auto target = ComponentTargetProject();
    ASSERT_TRUE(InsertComponent(*target, target->host, library / "带图" / "component.hmic", 0, 0, "", message))
        << message;
    const fs::path reference(target->widgets.front().image_path);
    EXPECT_TRUE(reference.is_absolute());
    EXPECT_TRUE(fs::is_regular_file(reference)) << reference;
    EXPECT_EQ(reference.string().rfind((library / "带图").string(), 0), 0u) << reference;
}

// A component file whose picture a hand or another program pointed at an absolute path names a
// file of this machine, which the next save would copy into the library or the project: neither
// the library nor an insertion takes it, and nothing changes.
TEST_F(ComponentLibrary, AComponentNamingAPictureByAbsolutePathIsRefused) {
    const fs::path picture = folder.path() / "pic.png";
    ASSERT_EQ(std::system(("convert -size 4x4 xc:red '" + picture.string() + "'").c_str()), 0);
    hmi->widgets[0].type = kHmiWidgetImage;
    hmi->widgets[0].image_path = "pic.png";
    const fs::path exported = folder.path() / "exported.hmic";
    std::string message;
    ASSERT_TRUE(ExportSelection(*hmi, exported, message)) << message;
    const auto saved = OpenModelFile(exported, message);
    ASSERT_NE(saved, nullptr) << message;
    const std::string stored = saved->widgets.front().image_path;
    ASSERT_FALSE(fs::path(stored).is_absolute()) << stored;
    const fs::path secret = folder.path() / "secret.png";
    fs::copy_file(picture, secret);
    std::string text = ReadText(exported);
    const std::size_t at = text.find(stored);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, stored.size(), secret.string());
    const fs::path edited = folder.path() / "edited.hmic";
    WriteText(edited, text);

    EXPECT_FALSE(Store("绝对", edited, message));
    EXPECT_EQ(message, "组件图片引用了本机绝对路径，未加入组件库：" + secret.string());
    EXPECT_FALSE(fs::exists(library / "绝对"));
    auto target = ComponentTargetProject();
    const ProjectSnapshot before = target->CaptureSnapshot();
    EXPECT_FALSE(InsertComponent(*target, target->host, edited, 0, 0, "", message));
    EXPECT_EQ(message, "组件图片引用了本机绝对路径，未插入：" + secret.string());
    EXPECT_TRUE(target->CaptureSnapshot() == before);
    // The file as written, naming its picture inside itself, is taken.
    EXPECT_TRUE(InsertComponent(*target, target->host, exported, 0, 0, "", message)) << message;
}

TEST_F(ComponentLibrary, ALinkedFolderIsNeitherListedNorWritten) {
    fs::create_directories(folder.path() / "elsewhere");
    fs::create_directories(library.parent_path());
    fs::create_directory_symlink(folder.path() / "elsewhere", library);
    std::string message;
    EXPECT_TRUE(Scan(false, &message).empty());
    EXPECT_EQ(message, "组件目录不可用或为链接目录");
    EXPECT_FALSE(Store("泵组", {}, message));
    EXPECT_EQ(message, "组件目录不能是链接目录");
    EXPECT_TRUE(fs::is_empty(folder.path() / "elsewhere"));

    // A linked entry inside a real library is not listed either.
    fs::remove(library);
    fs::create_directories(library);
    fs::create_directories(folder.path() / "outside");
    WriteText(folder.path() / "outside" / "component.hmic", "{}");
    fs::create_directory_symlink(folder.path() / "outside", library / "链接");
    EXPECT_TRUE(Scan(false).empty());
    EXPECT_FALSE(Insert("链接", 0.0f, 0.0f, false, message));
    EXPECT_EQ(message, "组件文件不存在或已归档，请刷新组件库");
    EXPECT_FALSE(Archive("链接", false, message));
    EXPECT_EQ(message, "组件目录无效");
}

// A store that fails after its staging folder was made leaves nothing in the library.
TEST_F(ComponentLibrary, FailedStoreLeavesNoStagingFolder) {
    hmi->host.selection = {999};
    std::string message;
    EXPECT_FALSE(Store("泵组", {}, message));
    EXPECT_EQ(message, "请先选择要保存的控件");
    EXPECT_TRUE(fs::is_empty(library));
}

// A second user who can write the library swaps the fresh staging folder for a link to a folder of
// the user's own while the component is written: nothing is written through the link, the link is
// never stored as the component, and of what the store made nothing stays.
TEST_F(ComponentLibrary, StagingFolderSwappedForALinkIsNotWrittenThroughNorStored) {
    fs::create_directories(library);
    const fs::path own = folder.path() / "own";
    fs::create_directory(own);
    hmi->on_role_check = [&] {
        for (const fs::directory_entry& entry : fs::directory_iterator(library)) {
            if (entry.path().filename().string().rfind(".pending-", 0) != 0 || entry.is_symlink()) continue;
            fs::rename(entry.path(), library / "aside");
            fs::create_directory_symlink(own, entry.path());
        }
    };
    std::string message;
    EXPECT_FALSE(Store("泵组", {}, message));
    EXPECT_EQ(message, "保存组件失败；原组件未覆盖，暂存目录已清除");
    EXPECT_TRUE(fs::is_empty(own));
    const std::set<std::string> left = TreeOf(library);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.begin()->rfind(".pending-", 0), 0u);
    EXPECT_TRUE(fs::is_symlink(library / *left.begin()));
}

// The staging folder is private while the component is written, and a library in a folder a group
// shares (setgid) stores as any other.
TEST_F(ComponentLibrary, StagingFolderIsPrivateAlsoInAGroupFolder) {
    fs::create_directories(library.parent_path());
    ASSERT_EQ(::chmod(library.parent_path().c_str(), 02775), 0);
    std::vector<unsigned> staging_modes;
    hmi->on_role_check = [&] {
        if (!fs::exists(library)) return;
        for (const fs::directory_entry& entry : fs::directory_iterator(library))
            if (entry.path().filename().string().rfind(".pending-", 0) == 0)
                staging_modes.push_back(static_cast<unsigned>(entry.symlink_status().permissions()));
    };
    std::string message;
    ASSERT_TRUE(Store("泵组", {}, message)) << message;
    ASSERT_FALSE(staging_modes.empty());
    for (const unsigned mode : staging_modes) EXPECT_EQ(mode & 077u, 0u) << std::oct << mode;
    EXPECT_EQ(TreeOf(library), (std::set<std::string>{"泵组", "泵组/component.hmic"}));
}

// An entry whose asset folder, or a picture in it, is a link is refused like any other link in the
// library: neither inserted nor taken as the source of linked widgets.
TEST_F(ComponentLibrary, LinkedAssetFolderOrPictureIsRefused) {
    std::string message;
    ASSERT_TRUE(Store("泵组", {}, message)) << message;
    const fs::path entry = library / "泵组";
    fs::create_directories(folder.path() / "elsewhere");
    WriteText(folder.path() / "elsewhere" / "secret.png", "secret");
    const std::size_t widgets = hmi->widgets.size();
    fs::remove_all(entry / "component.assets");
    fs::create_directory_symlink(folder.path() / "elsewhere", entry / "component.assets");
    EXPECT_FALSE(Insert("泵组", 0.0f, 0.0f, true, message));
    EXPECT_EQ(message, "组件图片目录含链接或特殊文件，已拒绝使用");
    fs::remove(entry / "component.assets");
    fs::create_directory(entry / "component.assets");
    fs::create_symlink(folder.path() / "elsewhere" / "secret.png", entry / "component.assets" / "a.png");
    EXPECT_FALSE(Insert("泵组", 0.0f, 0.0f, false, message));
    EXPECT_EQ(message, "组件图片目录含链接或特殊文件，已拒绝使用");
    EXPECT_FALSE(hmi::UpdateLinkedAppearance(*hmi, hmi->library, hmi->host, "泵组", message));
    EXPECT_EQ(message, "组件图片目录含链接或特殊文件，已拒绝使用");
    EXPECT_EQ(hmi->widgets.size(), widgets);
    fs::remove(entry / "component.assets" / "a.png");
    EXPECT_TRUE(Insert("泵组", 0.0f, 0.0f, false, message)) << message;
}

// A data folder kept on another disk through a link above the library is the user's choice.
TEST_F(ComponentLibrary, ALinkAboveTheLibraryIsNoLinkedLibrary) {
    fs::create_directories(folder.path() / "disk2" / "data");
    fs::create_directory_symlink(folder.path() / "disk2" / "data", folder.path() / "linked-data");
    setenv("XDG_DATA_HOME", (folder.path() / "linked-data").c_str(), 1);
    hmi = ComponentSourceProject(folder.path());
    hmi->host.selection = {1, 2, 3};
    std::string message;
    ASSERT_TRUE(Store("泵组", {}, message)) << message;
    EXPECT_EQ(Scan(false, &message), (std::vector<std::string>{"泵组"}));
    EXPECT_EQ(message, "");
    ASSERT_TRUE(Archive("泵组", false, message)) << message;
    ASSERT_TRUE(Archive("泵组", true, message)) << message;
    const std::size_t widgets = hmi->widgets.size();
    ASSERT_TRUE(Insert("泵组", 10.0f, 10.0f, true, message)) << message;
    EXPECT_EQ(hmi->widgets.size(), widgets + 3);
    EXPECT_TRUE(fs::is_directory(folder.path() / "disk2" / "data" / "VURER" / "Components" / "泵组"));
}

// What a second user who could once write the library leaves at a component's name: a link to a
// folder of the user's own holding a component, a folder of theirs, the user's folder holding
// their component file, the user's component with their picture. No component of theirs is
// listed, nothing of theirs is inserted or archived, no store writes there, and nothing is reached
// through the link.
TEST_F(ComponentLibrary, LinksAndEntriesOfAnotherUserAreRefusedAndNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to a second user";
    std::string message;
    ASSERT_TRUE(Store("mine", {}, message)) << message;
    const fs::path own = folder.path() / "own";
    fs::copy(library / "mine", own, fs::copy_options::recursive);
    const auto give = [](const fs::path& path) { ASSERT_EQ(::lchown(path.c_str(), 4242, 4242), 0) << path; };
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> plant;
        std::string insert;
        std::string archive;
        // The user's own component file is listed; using it says what is wrong.
        bool listed = false;
    };
    const std::string archive_failed = "归档/恢复失败，原文件保留，请刷新后检查权限或文件占用";
    const std::string theirs_inside = "组件含其他用户的文件，已拒绝使用";
    const std::vector<Case> cases{
        {"link", [&](const fs::path& entry) { fs::create_directory_symlink(own, entry); },
         "组件文件不存在或已归档，请刷新组件库", "组件目录无效"},
        {"theirs",
         [&](const fs::path& entry) {
             fs::copy(own, entry, fs::copy_options::recursive);
             for (const auto& inside : fs::recursive_directory_iterator(entry)) give(inside.path());
             give(entry);
         },
         "组件不是当前用户的文件夹，已拒绝使用", "组件不是当前用户的文件夹，已拒绝使用"},
        {"their-folder",
         [&](const fs::path& entry) {
             fs::copy(own, entry, fs::copy_options::recursive);
             give(entry);
         },
         "组件不是当前用户的文件夹，已拒绝使用", "组件不是当前用户的文件夹，已拒绝使用"},
        {"file-is-a-folder", [&](const fs::path& entry) { fs::create_directories(entry / "component.hmic"); },
         "组件文件不存在或已归档，请刷新组件库", archive_failed},
        {"their-file",
         [&](const fs::path& entry) {
             fs::copy(own, entry, fs::copy_options::recursive);
             give(entry / "component.hmic");
         },
         theirs_inside, archive_failed},
        {"their-picture",
         [&](const fs::path& entry) {
             fs::copy(own, entry, fs::copy_options::recursive);
             fs::create_directories(entry / "component.assets");
             WriteText(entry / "component.assets" / "a.png", "THEIR-BYTES");
             give(entry / "component.assets" / "a.png");
         },
         theirs_inside, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path entry = library / c.name;
        c.plant(entry);
        const std::map<std::string, std::string> before = ObjectsBelow(library);
        const std::map<std::string, std::string> own_before = ObjectsBelow(own);
        const std::size_t widgets = hmi->widgets.size();

        std::vector<std::string> listed{"mine"};
        if (c.listed) listed.push_back(c.name);
        EXPECT_EQ(Scan(false), listed);
        EXPECT_FALSE(Store(c.name, {}, message));
        EXPECT_EQ(message, "已有同名组件（含已归档），请换一个名称，不会覆盖原组件");
        EXPECT_FALSE(Insert(c.name, 0.0f, 0.0f, true, message));
        EXPECT_EQ(message, c.insert);
        EXPECT_FALSE(hmi::UpdateLinkedAppearance(*hmi, hmi->library, hmi->host, c.name, message));
        EXPECT_EQ(hmi->widgets.size(), widgets);
        if (!c.archive.empty()) {
            EXPECT_FALSE(Archive(c.name, false, message));
            EXPECT_EQ(message, c.archive);
        }
        EXPECT_EQ(ObjectsBelow(library), before);
        EXPECT_EQ(ObjectsBelow(own), own_before);
    }
}

// A library of the user's own that umask 002 left open to the group is closed to them before
// anything is stored in it; another user's library is neither listed nor written.
TEST_F(ComponentLibrary, ALibraryOpenToTheGroupIsClosedAndAnotherUsersIsRefused) {
    fs::create_directories(library);
    ASSERT_EQ(::chmod(library.c_str(), 0775), 0);
    std::string message;
    ASSERT_TRUE(Store("泵组", {}, message)) << message;
    EXPECT_EQ(fs::status(library).permissions() & fs::perms::all, static_cast<fs::perms>(0755));
    if (::geteuid() != 0) return;
    ASSERT_EQ(::chown(library.c_str(), 4242, 4242), 0);
    ASSERT_EQ(::chmod(library.c_str(), 0777), 0);
    const std::map<std::string, std::string> before = ObjectsBelow(library);
    EXPECT_TRUE(Scan(false, &message).empty());
    EXPECT_EQ(message, "组件目录不是当前用户的文件夹");
    EXPECT_FALSE(Store("阀门", {}, message));
    EXPECT_EQ(message, "组件目录不是当前用户的文件夹");
    EXPECT_FALSE(Insert("泵组", 0.0f, 0.0f, false, message));
    EXPECT_EQ(message, "组件目录不是当前用户的文件夹");
    EXPECT_FALSE(Archive("泵组", false, message));
    EXPECT_EQ(message, "组件目录不是当前用户的文件夹");
    EXPECT_EQ(ObjectsBelow(library), before);
    EXPECT_EQ(fs::status(library).permissions() & fs::perms::all, fs::perms::all);
}

// A library of the user's own, or an entry in it, that its group may write and whose setgid bit
// hands its group down: closing it would clear that bit where the user is not in the group, so
// every command refuses it with that reason and leaves it as it is.
TEST_F(ComponentLibrary, ASetgidFolderClosingWouldClearIsRefusedWithThatReasonAsAnUnprivilegedUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run a test as another user";
    std::string message;
    ASSERT_TRUE(Store("泵组", {}, message)) << message;
    const TempFolder handed("rididod-setgid-library");
    for (const char* data : {"library-setgid", "entry-setgid"}) {
        fs::copy(folder.path() / "data", handed.path() / data, fs::copy_options::recursive);
        for (const auto& inside : fs::recursive_directory_iterator(handed.path() / data))
            ASSERT_EQ(::lchown(inside.path().c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown((handed.path() / data).c_str(), kNobody, kNobody), 0);
    }
    for (const fs::path& open : {handed.path() / "library-setgid" / "VURER" / "Components",
                                 handed.path() / "entry-setgid" / "VURER" / "Components" / "泵组"}) {
        ASSERT_EQ(::chown(open.c_str(), kNobody, 4242), 0);
        ASSERT_EQ(::chmod(open.c_str(), 02775), 0);
    }
    RunAsNobody(handed.path(), "ComponentLibrary.DISABLED_ASetgidFolderClosingWouldClearAsNobody");
}

TEST_F(ComponentLibrary, DISABLED_ASetgidFolderClosingWouldClearAsNobody) {
    ASSERT_NE(NobodyFolder(), nullptr);
    const std::string problem =
        "可被其所属组写入，而当前用户不在该组内：收回组写权限会清除其setgid位，故未改动。"
        "请将当前用户加入其所属组后重新登录，或在不再与该组共享时执行 chmod g-w 收回组写权限";
    const fs::path data = fs::path(NobodyFolder()) / "library-setgid";
    const fs::path setgid_library = data / "VURER" / "Components";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    const std::map<std::string, std::string> before = ObjectsBelow(data);
    std::string message;
    EXPECT_TRUE(Scan(false, &message).empty());
    EXPECT_EQ(message, "组件目录" + problem);
    EXPECT_FALSE(Store("阀门", {}, message));
    EXPECT_EQ(message, "组件目录" + problem);
    EXPECT_FALSE(Insert("泵组", 0.0f, 0.0f, false, message));
    EXPECT_EQ(message, "组件目录" + problem);
    EXPECT_FALSE(Archive("泵组", false, message));
    EXPECT_EQ(message, "组件目录" + problem);
    EXPECT_EQ(ObjectsBelow(data), before);
    EXPECT_EQ(fs::status(setgid_library).permissions() & fs::perms::mask, static_cast<fs::perms>(02775));

    // The entry: the library itself is the user's alone and is used.
    const fs::path entry_data = fs::path(NobodyFolder()) / "entry-setgid";
    setenv("XDG_DATA_HOME", entry_data.c_str(), 1);
    hmi->library.component_library_directory.clear();
    const fs::path setgid_entry = entry_data / "VURER" / "Components" / "泵组";
    EXPECT_FALSE(Archive("泵组", false, message));
    EXPECT_EQ(message, "组件" + problem);
    EXPECT_EQ(fs::status(setgid_entry).permissions() & fs::perms::mask, static_cast<fs::perms>(02775));
    EXPECT_TRUE(fs::exists(setgid_entry / "component.hmic"));
}

// The save writes the component through a path that reaches the held staging folder: without
// /proc the store is refused with the reason, and nothing is made.
TEST_F(ComponentLibrary, WithoutProcAStoreIsRefusedWithTheReason) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can hide /proc";
    RunWithoutProc([&] {
        std::string message;
        EXPECT_FALSE(Store("泵组", {}, message));
        EXPECT_EQ(message, "系统未提供/proc，无法经已核对的目录保存组件");
    });
    EXPECT_FALSE(fs::exists(library));
}

TEST_F(ComponentLibrary, TwoThousandEntriesAreTheLimit) {
    fs::create_directories(library);
    for (int i = 0; i < 1999; ++i) fs::create_directory(library / (".pending-1-" + std::to_string(i)));
    std::string message;
    ASSERT_TRUE(Store("最后一个", {}, message)) << message;
    EXPECT_EQ(Scan(false, &message), (std::vector<std::string>{"最后一个"}));
    EXPECT_TRUE(message.empty());
    EXPECT_FALSE(Store("多一个", {}, message));
    EXPECT_EQ(message, "组件目录达到2000项上限");
    fs::create_directory(library / "stray");
    EXPECT_LE(Scan(false, &message).size(), 1u);
    EXPECT_EQ(message, "目录项超过2000，请整理后刷新");
}

}  // namespace
