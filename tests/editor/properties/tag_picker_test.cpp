/*
 * Tests the tag picker at two levels: its filter, label and write-refusal functions are called
 * directly, and the whole combo is drawn in a headless ImGui window and clicked. The fixture fills
 * a model with four tags and gives the pointer driver a callback that draws one frame, so stepping
 * or clicking redraws the picker over the same model, editor state and binding. Tests set the
 * filter before opening the popup, then read back the binding, the change count or the drawn text.
 */
#include <memory>
#include <string>
#include <vector>

#include <imgui_internal.h>

#include "editor/editor_state.h"
#include "editor/properties/property_pickers.h"
#include "editor/properties/tag_picker.h"
#include "model/project/project_model_test_support.h"
#include "support/headless_gui_test.h"
#include "support/pointer_driver.h"
#include "test_property_host.h"

namespace {

HmiTag MakeTag(int id, const char* name, const char* address, int source, bool writable, const char* group = "",
               const char* comment = "") {
    HmiTag tag;
    tag.id = id;
    tag.name = name;
    tag.address = address;
    tag.source = source;
    tag.writable = writable;
    tag.group = group;
    tag.comment = comment;
    return tag;
}

class TagPicker : public HeadlessGuiTest {
protected:
    void SetUp() override {
        HeadlessGuiTest::SetUp();
        // The tags differ so that a filter picks a known subset: the text D1 matches tag 1 by its
        // address, tag 2 because D10 contains it and tag 4 by its comment, while tag 3 alone has
        // source 1.
        model.tags = {MakeTag(1, "进水泵", "D1", 3, true, "泵站", "主泵"),
                      MakeTag(2, "出水阀", "D10", 3, false, "阀门"), MakeTag(3, "检测结果", "ok", 1, true),
                      MakeTag(4, "内部计数", "", 0, true, "", "来自D1的副本")};
        driver = std::make_unique<PointerDriver>("picker", [this] { Draw(); });
    }

    void Draw() {
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(700.0f, 400.0f));
        ImGui::Begin("picker");
        result = hmi::DrawTagPicker(model, editor, host, "目标变量", binding, write_binding);
        ImGui::End();
        // result holds only the last frame's answer, so a pick made some frames earlier is visible
        // in this running count alone.
        if (result) ++changes;
    }

    // Steps a frame first because the window must exist before its id can be read. The label is
    // hashed twice: the combo sits in an id scope that carries the same label.
    ImGuiID ComboId() {
        driver->Step();
        const ImGuiWindow* window = ImGui::FindWindowByName("picker");
        return ImHashStr("目标变量", 0, ImHashStr("目标变量", 0, window->ID));
    }

    // source is the picker's choice, not HmiTag::source: 0 accepts any source and other values are
    // one higher than the tag's, so 4 lists tags whose source is 3.
    void SetFilter(const char* text, int source) {
        editor.tag_picker_filter = text;
        editor.tag_picker_source = source;
    }

    // Opens the popup and names the rows below the separator with whether each is disabled.
    std::vector<std::pair<int, bool>> ListedRows() {
        std::vector<std::pair<int, bool>> rows;
        if (!driver->Click(ComboId())) return rows;
        // Tag rows begin at item 3; item 2 is the entry that clears the binding. A negative x
        // means there is no such item and ends the loop. The disabled flag is read straight after
        // each lookup, before the next one moves on to another row.
        for (int n = 3;; ++n) {
            const ImVec2 at = driver->NthItem("##Combo_00", n);
            if (at.x < 0.0f) break;
            rows.emplace_back(n, driver->disabled);
        }
        return rows;
    }

    TestProjectModel model;
    hmi::EditorState editor;
    // Keeps a reference to model, so model has to be declared before it.
    TestPropertyHost host{model};
    std::unique_ptr<PointerDriver> driver;
    int binding = 0;
    bool write_binding = false;
    bool result = false;
    int changes = 0;
};

}  // namespace

TEST(TagPickerFilter, MatchesExactBytesAcrossJoinedFieldsAndSource) {
    const HmiTag pump = MakeTag(1, "进水泵", "D1", 3, true, "泵站", "主泵");
    const HmiTag copy = MakeTag(4, "内部计数", "", 0, true, "", "来自D1的副本");
    struct Case {
        const HmiTag* tag;
        int source;
        const char* filter;
        bool shown;
    };
    // Fields are joined by single blanks in the order name, address, group, comment. The pump
    // reads as "进水泵 D1 泵站 主泵", so a filter may run across two fields only if it includes the blank
    // between them.
    const Case cases[] = {
        {&pump, 0, "", true},      {&pump, 0, "D1", true},
        {&pump, 0, "d1", false},   {&copy, 0, "D1", true},  // in the comment
        {&pump, 0, "泵 D1", true},                          // end of the name, the blank, start of the address
        {&pump, 0, "泵D1", false}, {&pump, 0, "D1 泵站 主泵", true},
        {&pump, 0, " D1", true},   {&pump, 4, "", true},
        {&pump, 1, "", false},     {&copy, 1, "D1", true},
        {&copy, 4, "D1", false},
    };
    hmi::TagSearchText scratch;
    for (const Case& test : cases)
        EXPECT_EQ(hmi::TagPickerShows(*test.tag, test.source, test.filter, scratch), test.shown)
            << test.tag->name << " source " << test.source << " filter \"" << test.filter << "\"";
}

TEST(TagPickerFilter, LabelsAndWriteRefusal) {
    HmiTag tag = MakeTag(9, "液位", "D100", 3, true);
    tag.value_type = 5;
    EXPECT_EQ(hmi::TagPickerItemLabel(tag), "液位  [D100] · Float32 · PLC设备");
    tag.source = 7;
    tag.value_type = 42;
    EXPECT_EQ(hmi::TagPickerItemLabel(tag), "液位  [D100] · 未知类型 · 未知来源");
    EXPECT_FALSE(hmi::TagRefusedForWrite(MakeTag(1, "a", "", 0, true)));
    EXPECT_TRUE(hmi::TagRefusedForWrite(MakeTag(1, "a", "", 3, false)));
    EXPECT_TRUE(hmi::TagRefusedForWrite(MakeTag(1, "a", "", 1, true))) << "a vision result is never a target";
}

TEST_F(TagPicker, ListsFilteredTagsAndDisablesWriteRefusals) {
    write_binding = true;
    SetFilter("D1", 0);
    const std::vector<std::pair<int, bool>> rows = ListedRows();
    ASSERT_EQ(rows.size(), 3u) << "D1, D10 and the comment mentioning D1";
    EXPECT_FALSE(rows[0].second);
    EXPECT_TRUE(rows[1].second) << "the read-only valve";
    EXPECT_TRUE(driver->tooltip) << "a disabled row still explains itself";
    EXPECT_FALSE(rows[2].second);

    // ListedRows leaves its popup open, so it is closed here before the second call clicks the
    // combo to open it again.
    ImGui::ClosePopupToLevel(0, false);
    SetFilter("", 2);
    const std::vector<std::pair<int, bool>> vision = ListedRows();
    ASSERT_EQ(vision.size(), 1u);
    EXPECT_TRUE(vision[0].second) << "vision results are listed but disabled for a write binding";
}

TEST_F(TagPicker, ChoosesClearsAndKeepsAMissingBinding) {
    SetFilter("", 4);
    // Source 4 leaves tags 1 and 2, at items 3 and 4, so item 4 is the tag with id 2.
    ASSERT_TRUE(driver->ChooseComboItem(ComboId(), 4)) << "the second PLC tag";
    EXPECT_EQ(binding, 2) << "a read binding takes a read-only tag";
    EXPECT_EQ(changes, 1);
    const std::string text = driver->Text();
    EXPECT_NE(text.find("出水阀"), std::string::npos);
    EXPECT_NE(text.find("PLC设备 · Int16 · 只读"), std::string::npos);
    EXPECT_NE(text.find("编辑时不连接设备"), std::string::npos);
    model.tags[1].status = "读取成功";
    EXPECT_NE(driver->Text().find("读取成功"), std::string::npos);

    binding = 0;
    changes = 0;
    ASSERT_TRUE(driver->ChooseComboItem(ComboId(), 2));
    EXPECT_EQ(binding, 0);
    EXPECT_EQ(changes, 1) << "clearing an empty binding still reports a change";

    binding = 77;
    const std::string missing = driver->Text();
    EXPECT_NE(missing.find("未绑定"), std::string::npos);
    EXPECT_EQ(missing.find("编辑时不连接设备"), std::string::npos) << "no information lines for a missing tag";
    EXPECT_EQ(binding, 77) << "the stored id stays";
}
