#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "editor/devices/file_windows_host.h"
#include "editor/editing_frame.h"
#include "editor/tags/tag_editor_rows.h"
#include "editor/tags/tag_list_view.h"
#include "editor/tags/tag_panel_state.h"
#include "editor/tags/tag_window.h"
#include "model/project/project_model_test_support.h"
#include "model/project_io/project_file_reader.h"
#include "model/project_io/project_saver.h"
#include "model/records/enumerations.h"
#include "model/records/tag_record.h"
#include "model/text/strict_utf8.h"
#include "support/headless_gui_test.h"
#include "support/pointer_driver.h"
#include "support/temp_folder.h"
#include "window/typed_characters.h"

namespace {

class TagWindowTest : public HeadlessGuiTest {
protected:
    void Draw(bool& modified) { hmi::DrawTags(*model, panel, host, open, modified); }

    PointerDriver Driver() {
        return PointerDriver("变量与数据源", [this] {
            bool modified = false;
            Draw(modified);
        });
    }

    bool Frame() {
        return EditingFrame(*model, [this](bool& modified) { Draw(modified); });
    }

    void Press(PointerDriver& driver, const char* label) {
        driver.Step();
        const ImVec2 at = driver.Find(driver.Id(label));
        ASSERT_GE(at.x, 0.0f) << label;
        driver.Step(at, true);
        driver.Step(at, false);
    }

    bool open = true;
    std::unique_ptr<TestProjectModel> model = MakeModel();
    HmiTagPanelState panel;
    FileWindowsHost host{*model};
};

TEST(TagListView, SearchIsCaseSensitiveOverNameGroupAddressSymbolAndComment) {
    HmiTag tag;
    tag.name = "Pump";
    tag.group = "Line";
    tag.address = "D100";
    tag.symbol_path = "ns=2;s=Speed";
    tag.comment = "出口压力";
    for (const char* found : {"", "D100", "Pump Line", "s=Speed", "压力"})
        EXPECT_TRUE(TagListView::Matches(tag, found)) << found;
    for (const char* missed : {"d100", "pump", "Speed出口"}) EXPECT_FALSE(TagListView::Matches(tag, missed)) << missed;
}

TEST(TagListView, ALoneTagOpensByItselfAndTheUsersChoiceHolds) {
    TagListView view;
    EXPECT_TRUE(view.IsOpen(4, 1));
    EXPECT_FALSE(view.IsOpen(4, 2));
    view.SetOpen(4, false);
    EXPECT_FALSE(view.IsOpen(4, 1));
    std::vector<HmiTag> tags(3);
    for (int i = 0; i < 3; ++i) tags[i].id = i + 1;
    tags[1].name = "B";
    view.SetOpen(2, true);
    view.Refresh(tags, 1, "");
    EXPECT_EQ(view.OpenRows(tags), (std::vector<std::size_t>{1}));
    view.Refresh(tags, 1, "B");
    EXPECT_EQ(view.rows(), (std::vector<std::size_t>{1}));
    EXPECT_EQ(view.OpenRows(tags), (std::vector<std::size_t>{0}));
}

TEST_F(TagWindowTest, AddTagTakesTheNextIdAndNamesItByIt) {
    model->next_tag_id = 7;
    PointerDriver driver = Driver();
    Press(driver, "增加变量");
    ASSERT_EQ(model->tags.size(), 1u);
    EXPECT_EQ(model->tags.front().id, 7);
    EXPECT_EQ(model->tags.front().name, "变量7");
    EXPECT_EQ(model->tags.front().source, kHmiSourceInternal);
    EXPECT_EQ(model->next_tag_id, 8);
}

// A tag added by hand holds its own value until it is given a device's route: from then on it
// shows no value before its first reading, in the tag window too.
TEST_F(TagWindowTest, AnAddedTagGivenADeviceAwaitsItsFirstReading) {
    HmiDevice device;
    device.id = 2;
    model->devices = {device};
    PointerDriver driver = Driver();
    Press(driver, "增加变量");
    ASSERT_EQ(model->tags.size(), 1u);
    EXPECT_TRUE(model->tags.front().valid);
    panel.list.SetOpen(model->tags.front().id, true);
    driver.Step();
    ImGuiID scope = 0;
    for (ImGuiWindow* window : GImGui->Windows)
        if (std::string(window->Name).rfind("变量与数据源/##tag_list", 0) == 0) scope = window->ID;
    ASSERT_NE(scope, 0u);
    const int id = model->tags.front().id;
    scope = ImHashStr("##tag", 0, ImHashData(&id, sizeof id, scope));
    const ImGuiID source = ImHashStr("##value", 0, ImHashStr("property", 0, ImHashStr("数据源", 0, scope)));
    ASSERT_TRUE(driver.ChooseComboItem(source, kHmiSourceDevice));
    const HmiTag& tag = model->tags.front();
    EXPECT_EQ(tag.source, kHmiSourceDevice);
    EXPECT_FALSE(tag.valid);
    EXPECT_EQ(tag.status, "等待首次读取");
    EXPECT_NE(driver.Text().find("等待首次读取"), std::string::npos);
}

// "增加变量" takes an id above every tag, and none past the last id the project checks allow.
TEST_F(TagWindowTest, AddTagStopsAtTheIdCeiling) {
    const struct {
        int highest;
        int counter;
        int added;  // 0: refused
    } cases[] = {
        {40, 7, 41},
        {HmiProjectModel::kMaxId - 1, 7, HmiProjectModel::kMaxId},
        {HmiProjectModel::kMaxId, HmiProjectModel::kMaxId + 1, 0},
        {HmiProjectModel::kMaxId, 7, 0},
    };
    for (const auto& c : cases) {
        model->tags.clear();
        HmiTag highest;
        highest.id = c.highest;
        model->tags.push_back(highest);
        model->next_tag_id = c.counter;
        panel.import_status.clear();
        PointerDriver driver = Driver();
        Press(driver, "增加变量");
        ASSERT_EQ(model->tags.size(), c.added != 0 ? 2u : 1u) << c.highest;
        if (c.added != 0) {
            EXPECT_EQ(model->tags.back().id, c.added);
            EXPECT_EQ(model->next_tag_id, c.added + 1);
        } else {
            EXPECT_EQ(model->next_tag_id, c.counter);
            EXPECT_EQ(panel.import_status, "变量数量或编号已达上限，未增加变量。");
        }
    }
}

// With one device in the project there is one device a new tag can read from: it is chosen, in
// its pack's word order; with none or several, nothing is guessed.
TEST_F(TagWindowTest, AddTagPreselectsTheProjectsOnlyDevice) {
    HmiDevice legacy;
    legacy.id = 4;
    legacy.driver_id = "xinje.xd.modbus.legacy";
    HmiDevice standard;
    standard.id = 5;
    const struct {
        std::vector<HmiDevice> devices;
        int device_id;
        int word_order;
    } cases[] = {{{}, 0, 0}, {{legacy}, 4, 1}, {{legacy, standard}, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.devices.size());
        model->tags.clear();
        model->devices = c.devices;
        PointerDriver driver = Driver();
        Press(driver, "增加变量");
        ASSERT_EQ(model->tags.size(), 1u);
        EXPECT_EQ(model->tags.front().device_id, c.device_id);
        EXPECT_EQ(model->tags.front().word_order, c.word_order);
    }
}

// The function code field says what the connection uses: an address that names its own function
// (00001 a coil) shows that one, not the field's unused 3.
TEST_F(TagWindowTest, FunctionCodeShownIsTheOneTheAddressUses) {
    HmiDevice device;
    device.id = 2;
    model->devices = {device};
    const struct {
        const char* address;
        bool named;
    } cases[] = {{"00001", true}, {"40001", true}, {"0x00FF", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        HmiTag tag;
        tag.id = 1;
        tag.source = kHmiSourceDevice;
        tag.device_id = 2;
        tag.address = c.address;
        tag.function = 3;
        model->tags = {tag};
        panel.list.SetOpen(1, true);
        const std::string text = Driver().Text();
        EXPECT_EQ(text.find("功能码由地址决定") != std::string::npos, c.named) << text;
        EXPECT_NE(text.find("映射：FC"), std::string::npos);
    }
}

TEST_F(TagWindowTest, ImportWithADeletedDeviceAsksForADevice) {
    panel.import_device = 9;  // remembered, then deleted
    PointerDriver driver = Driver();
    Press(driver, "导入 XML/CSV 标签");
    EXPECT_EQ(host.tag_file_requests, 0);
    EXPECT_EQ(panel.import_status, "请先选择标签所属设备");
    EXPECT_EQ(panel.import_device, 0);
}

// The list is read off the frame: the frame that starts the import returns at once with the
// tags untouched, and a later frame applies the whole list.
TEST_F(TagWindowTest, AChosenListIsReadOffTheFrameAndAppliedInALaterOne) {
    HmiDevice device;
    device.id = 3;
    model->devices = {device};
    panel.import_device = 3;
    TempFolder folder("tag-window");
    host.base.chosen_file = folder.path() / "tags.csv";
    std::ofstream(host.base.chosen_file, std::ios::binary) << "name,address\nPump,D1\nValve,D2\n";
    PointerDriver driver = Driver();
    Press(driver, "导入 XML/CSV 标签");
    EXPECT_EQ(host.tag_file_requests, 1);
    EXPECT_EQ(panel.import_status, "正在读取标签文件…");
    EXPECT_TRUE(model->tags.empty());
    ASSERT_TRUE(panel.reading.valid());
    panel.reading.wait();
    bool modified = false;
    open = false;  // a closed window still takes the list it asked for
    EditingFrame(*model, [&](bool& changed) {
        Draw(changed);
        modified = changed;
    });
    EXPECT_TRUE(modified);
    EXPECT_EQ(panel.import_status, "已导入/更新 2 个标签");
    ASSERT_EQ(model->tags.size(), 2u);
    EXPECT_EQ(model->tags[1].name, "Valve");
    EXPECT_EQ(model->tags[1].device_id, 3);
    EXPECT_FALSE(panel.reading.valid());
}

// A tag name as long as an import or the file gives it (4096 characters) is edited whole: the
// field never cuts it, neither at a byte count nor inside a character.
// The type follows the address typed: a coil or discrete input holds a bit, a register no bit; a
// type the register area takes is kept.
TEST_F(TagWindowTest, TypingAnAddressFitsTheTypeToItsArea) {
    HmiDevice device;
    device.id = 2;
    model->devices = {device};
    const struct {
        const char* typed;
        int before;
        int after;
    } cases[] = {
        {"00001", kHmiValueInt16, kHmiValueBool},      {"0X5", kHmiValueFloat32, kHmiValueBool},
        {"10001", kHmiValueInt16, kHmiValueBool},      {"40001", kHmiValueBool, kHmiValueInt16},
        {"40001", kHmiValueFloat32, kHmiValueFloat32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        HmiTag tag;
        tag.id = 1;
        tag.source = kHmiSourceDevice;
        tag.device_id = 2;
        tag.function = 3;
        tag.address.clear();
        tag.value_type = c.before;
        model->tags = {tag};
        panel.list.SetOpen(1, true);
        PointerDriver driver = Driver();
        driver.Step();
        ImGuiID scope = 0;
        for (ImGuiWindow* window : GImGui->Windows)
            if (std::string(window->Name).rfind("变量与数据源/##tag_list", 0) == 0) scope = window->ID;
        ASSERT_NE(scope, 0u);
        scope = ImHashStr("##tag", 0, ImHashData(&tag.id, sizeof tag.id, scope));
        const ImGuiID field = ImHashStr("##value", 0, ImHashStr("property", 0, ImHashStr("PLC地址", 0, scope)));
        ASSERT_TRUE(driver.Click(field));
        ImGui::GetIO().AddInputCharactersUTF8(c.typed);
        driver.Step();
        driver.Step(ImVec2(-100.0f, -100.0f), true);
        driver.Step();
        ASSERT_EQ(model->tags.front().address, c.typed);
        EXPECT_EQ(model->tags.front().value_type, c.after);
    }
}

TEST_F(TagWindowTest, ALongNameIsKeptWholeWhenEdited) {
    std::string long_name;
    for (int i = 0; i < 4096; ++i) long_name += "汉";
    HmiTag tag;
    tag.id = 5;
    tag.name = long_name;
    model->tags = {tag};
    PointerDriver driver = Driver();
    driver.Step();
    ImGuiID scope = 0;
    for (ImGuiWindow* window : GImGui->Windows)
        if (std::string(window->Name).rfind("变量与数据源/##tag_list", 0) == 0) scope = window->ID;
    ASSERT_NE(scope, 0u);
    scope = ImHashStr("##tag", 0, ImHashData(&tag.id, sizeof tag.id, scope));
    const ImGuiID field = ImHashStr("##value", 0, ImHashStr("property", 0, ImHashStr("变量名", 0, scope)));
    ASSERT_TRUE(driver.Click(field));
    ImGui::GetIO().AddInputCharactersUTF8("x");
    driver.Step();
    std::string without_x = model->tags.front().name;
    ASSERT_NE(without_x.find('x'), std::string::npos);
    without_x.erase(without_x.find('x'), 1);
    EXPECT_TRUE(without_x == long_name) << model->tags.front().name.size() << " bytes";
}

// Names of every plane, imported from a tag list, edited in the tag editor (typed into, pasted into)
// and saved, come back from the saved file byte for byte; a list with a NUL byte is refused with its
// line, nothing imported.
TEST_F(TagWindowTest, NamesOfEveryPlaneSurviveImportEditSaveAndReopen) {
    const struct {
        const char* name;
        std::string text;
        std::string refusal;
    } cases[] = {
        {"BMP Chinese", "温度计", ""},
        {"Extension B", "\xF0\xA0\xAE\xB7野家", ""},
        {"emoji", "泵\xF0\x9F\x98\x80", ""},
        {"combining mark", "Cafe\xCC\x81", ""},
        {"NUL", std::string("Pu\0mp", 5), "CSV 第 2 行含 NUL 字节（0x00），请删去后再导入，标签未导入"},
    };
    TempFolder folder{"tag-planes"};
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_End] = 35;
    io.KeyMap[ImGuiKey_V] = 86;
    static std::string clipboard;
    io.GetClipboardTextFn = [](void*) { return clipboard.c_str(); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model->tags.clear();
        HmiDevice device;
        device.id = 1;
        model->devices = {device};
        model->StartHistory();
        const std::filesystem::path list = folder.path() / "tags.csv";
        std::ofstream(list, std::ios::binary) << "名称,地址,数据类型\n" + c.text + ",D1,int\n";
        int imported = 0;
        std::string error;
        const bool accepted = hmi::ImportTagFile(*model, host, list, 1, imported, error);
        if (!c.refusal.empty()) {
            EXPECT_FALSE(accepted);
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
            EXPECT_TRUE(model->tags.empty());
            continue;
        }
        ASSERT_TRUE(accepted) << error;
        ASSERT_EQ(model->tags.size(), 1u);
        const int id = model->tags.front().id;
        panel.list.SetOpen(id, true);
        PointerDriver driver = Driver();
        driver.Step();
        ImGuiID scope = 0;
        for (ImGuiWindow* window : GImGui->Windows)
            if (std::string(window->Name).rfind("变量与数据源/##tag_list", 0) == 0) scope = window->ID;
        ASSERT_NE(scope, 0u);
        scope = ImHashStr("##tag", 0, ImHashData(&id, sizeof id, scope));
        const auto field = [scope](const char* label) {
            return ImHashStr("##value", 0, ImHashStr("property", 0, ImHashStr(label, 0, scope)));
        };
        // Typed at the end of the name, a character of each plane.
        ASSERT_TRUE(driver.Click(field("变量名")));
        io.KeysDown[35] = true;
        driver.Step();
        io.KeysDown[35] = false;
        for (const char32_t typed : {U'X', U'\U00020BB7'}) QueueTypedCharacter(typed);
        driver.Step();
        ImGui::ClearActiveID();
        // Pasted into the empty group.
        ASSERT_TRUE(driver.Click(field("分组")));
        clipboard = c.text;
        io.KeysDown[86] = true;
        driver.Step(ImVec2(-100.0f, -100.0f), false, true);
        io.KeysDown[86] = false;
        driver.Step();
        ImGui::ClearActiveID();

        const std::filesystem::path file = folder.path() / "line.hmi.json";
        HmiBackupPolicy no_backup;
        no_backup.enabled = false;
        ASSERT_TRUE(SaveProjectFile(*model, model->SavedAccess(), file, error, no_backup)) << error;
        const auto reopened = MakeModel();
        HmiAccessConfig access;
        ASSERT_TRUE(ReadProjectFileInto(*reopened, access, file, error)) << error;
        ASSERT_EQ(reopened->tags.size(), 1u);
        EXPECT_TRUE(reopened->tags.front().name == c.text + "X\xF0\xA0\xAE\xB7") << reopened->tags.front().name;
        EXPECT_TRUE(reopened->tags.front().group == c.text) << reopened->tags.front().group;
    }
}

// A search typed with characters of any plane finds the tags holding them, and only those.
TEST_F(TagWindowTest, SearchTypedWithCharactersOfEveryPlaneFindsThem) {
    const struct {
        const char* name;
        std::string typed;
        std::vector<std::size_t> found;
    } cases[] = {
        {"BMP Chinese", "吉", {1}},
        {"Extension B", "\xF0\xA0\xAE\xB7", {0}},
        {"emoji", "\xF0\x9F\x98\x80", {2}},
    };
    model->tags.clear();
    for (const char* name : {"\xF0\xA0\xAE\xB7野家", "吉野家", "泵\xF0\x9F\x98\x80"}) {
        HmiTag tag;
        tag.id = static_cast<int>(model->tags.size()) + 1;
        tag.name = name;
        model->tags.push_back(tag);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        panel.search.clear();
        PointerDriver driver = Driver();
        driver.Step();
        ASSERT_TRUE(driver.Click(driver.Id("##tag_search")));
        std::u32string typed;
        ASSERT_TRUE(DecodeStrictUtf8(c.typed, &typed));
        for (const char32_t character : typed) QueueTypedCharacter(character);
        driver.Step();
        driver.Step();
        EXPECT_TRUE(panel.search == c.typed) << panel.search;
        EXPECT_EQ(panel.list.rows(), c.found);
        ImGui::ClearActiveID();
    }
}

// Looking at tags of every source, open, changes none of them.
// A name typed into the tag editor that the direct-address widgets reserve is taken back, so the
// synchronisation never finds a user's tag under its own name.
TEST(TagNameReserve, AReservedNameTypedForATagIsTakenBack) {
    HmiTag tag;
    tag.name = "@控件99_";
    std::string message;
    tag.name = "@控件99_读";
    EXPECT_TRUE(KeepTagNameOutOfReserve(tag, "@控件99_", message));
    EXPECT_EQ(tag.name, "@控件99_");
    EXPECT_EQ(message, ReservedTagNameMessage("@控件99_读"));
    message.clear();
    tag.name = "@控件99_读数";
    EXPECT_FALSE(KeepTagNameOutOfReserve(tag, "@控件99_", message));
    EXPECT_EQ(tag.name, "@控件99_读数");
    EXPECT_TRUE(message.empty());
    // A hidden tag keeps its own name, and may be renamed away from it.
    tag.name = "@控件3_写";
    EXPECT_FALSE(KeepTagNameOutOfReserve(tag, "@控件3_写", message));
    tag.name = "Pump";
    EXPECT_FALSE(KeepTagNameOutOfReserve(tag, "@控件3_写", message));
}

TEST_F(TagWindowTest, DrawingOpenTagsChangesNothing) {
    HmiDevice opc;
    opc.id = 1;
    opc.transport = 2;
    HmiDevice modbus;
    modbus.id = 2;
    model->devices = {opc, modbus};
    for (int id = 1; id <= 6; ++id) {
        HmiTag tag;
        tag.id = id;
        tag.source = id <= 3 ? kHmiSourceDevice : id - 4;
        tag.device_id = id == 1 ? 1 : 2;
        tag.value_type = id == 3 ? kHmiValueString : kHmiValueInt32;
        tag.opc_array_index = 5000000;
        tag.on_change_delta = -3.0;
        tag.on_change.action = 9;
        tag.on_change.value = 7.0;
        model->tags.push_back(tag);
        panel.list.SetOpen(id, true);
    }
    const std::vector<HmiTag> before = model->tags;
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_FALSE(Frame());
    }
    EXPECT_TRUE(model->tags == before);
}

}  // namespace
