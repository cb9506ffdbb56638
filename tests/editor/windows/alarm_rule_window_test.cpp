/*
 * Draws the alarm rule window against rules the tests put straight into the model, then checks
 * what the drawing did to those rules, to the editor state and to the vertex count. The fixture
 * supplies the one tag every rule refers to. Some tests only draw frames, while the bulk test
 * clicks buttons through a pointer driver, each of its steps relying on the filter and rules left
 * by the one before.
 */
#include <cstring>
#include <string>

#include <imgui_internal.h>

#include "support/pointer_driver.h"

#include "editor/alarm_rule_window.h"
#include "editor_window_test.h"
#include "model/records/enumerations.h"

namespace {

class AlarmRuleWindow : public EditorWindowTest {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        HmiTag word;
        word.id = 1;
        word.address = "D100";
        word.value_type = kHmiValueInt16;
        model->tags = {word};
        editor.show_alarm_rules = true;
    }

    bool Draw() {
        return Frame([this](bool& changed) { hmi::DrawAlarmRules(*model, editor, windows_host, changed); });
    }
};

TEST_F(AlarmRuleWindow, OpeningEntriesChangesNoRule) {
    // A bit alarm on bit 3 of a word tag, as a project file may hold it.
    HmiAlarmRule bit_of_word;
    bit_of_word.id = 4;
    bit_of_word.tag_id = 1;
    bit_of_word.bit_alarm = true;
    bit_of_word.bit_index = 3;
    // 300 characters, so that an entry cutting its text to a shorter edit buffer would show up in
    // the comparison with the copy taken before drawing.
    HmiAlarmRule long_content = bit_of_word;
    long_content.id = 5;
    long_content.content = std::string(300, 'x');
    model->alarms = {bit_of_word, long_content};
    const std::vector<HmiAlarmRule> before = model->alarms;

    editor.alarm_expand_request = 1;
    for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(Draw()) << "frame " << frame;
    EXPECT_EQ(model->alarms, before);
    // The request is used up by drawing; left set, it would apply again in later frames.
    EXPECT_EQ(editor.alarm_expand_request, 0);
    EXPECT_EQ(model->undo_stack.size(), 0u);
}

TEST_F(AlarmRuleWindow, DrawsTenThousandRulesWithOnlyTheVisibleEntries) {
    for (int id = 1; id <= 10000; ++id) {
        HmiAlarmRule rule;
        rule.id = id;
        rule.tag_id = 1;
        rule.group = id % 2 == 0 ? "偶数" : "奇数";
        model->alarms.push_back(rule);
    }
    Draw();
    ImGui::NewFrame();
    bool changed = false;
    // This frame is built by hand because the draw data read below is valid only from Render until
    // the next NewFrame.
    hmi::DrawAlarmRules(*model, editor, windows_host, changed);
    ImGui::Render();
    const ImDrawData* data = ImGui::GetDrawData();
    // Ten thousand headers would need far more than this many vertices.
    EXPECT_GT(data->TotalVtxCount, 1000);
    // At a single four-vertex quad each, 10000 entries would already reach 40000.
    EXPECT_LT(data->TotalVtxCount, 40000);
    EXPECT_FALSE(changed);
}

TEST_F(AlarmRuleWindow, BulkSwitchingFollowsTheFilterAndDeletingTakesEffectAtOnce) {
    for (int id = 1; id <= 4; ++id) {
        HmiAlarmRule rule;
        rule.id = id;
        rule.tag_id = 1;
        rule.bit_alarm = false;
        rule.group = id % 2 == 0 ? "B线" : "A线";
        model->alarms.push_back(rule);
    }
    bool modified = false;
    PointerDriver driver("报警配置", [&] {
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(1200.0f, 780.0f));
        bool changed = false;
        hmi::DrawAlarmRules(*model, editor, windows_host, changed);
        // Accumulated, so a later frame that changes nothing cannot clear an earlier change.
        modified |= changed;
    });
    editor.alarm_filter_group = 2;  // "B线"
    EXPECT_NE(driver.Text().find("显示 2 / 4 条报警"), std::string::npos);
    ASSERT_TRUE(driver.Click(driver.Id("停用筛选结果")));
    EXPECT_TRUE(modified);
    // Rules 2 and 4 match the filter and are switched off; 1 and 3 must stay enabled.
    for (const HmiAlarmRule& rule : model->alarms) EXPECT_EQ(rule.enabled, rule.group == "A线") << rule.id;

    // Rule 2's entry, open, in the list region: its delete button removes it in that frame.
    editor.alarm_expand_request = 1;
    driver.Step();
    const ImGuiWindow* list = nullptr;
    for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        if (std::string(window->Name).starts_with("报警配置/alarm_rule_list")) list = window;
    }
    ASSERT_NE(list, nullptr);
    const int rule_id = 2;
    // Rebuilds the button's ID as ImGui does: the list window's ID seeds the hash of the integer
    // rule id, which in turn seeds the label's hash.
    const ImGuiID remove = ImHashStr("删除报警", 0, ImHashData(&rule_id, sizeof rule_id, list->ID));
    ASSERT_TRUE(driver.Click(remove));
    ASSERT_EQ(model->alarms.size(), 3u);
    // Rules 1, 3 and 4 remain, and the filter still holds, so only rule 4 is shown.
    EXPECT_EQ(model->alarms[1].id, 3);
    EXPECT_NE(driver.Text().find("显示 1 / 3 条报警"), std::string::npos);
}

TEST_F(AlarmRuleWindow, FirstOpensWhollyInsideASmallMainWindow) {
    ImGui::GetIO().DisplaySize = ImVec2(1000.0f, 700.0f);
    Draw();
    const ImGuiWindow* window = ImGui::FindWindowByName("报警配置");
    ASSERT_NE(window, nullptr);
    EXPECT_LE(window->Pos.x + window->Size.x, 1000.0f);
    EXPECT_LE(window->Pos.y + window->Size.y, 700.0f);
    // Only the side that does not fit is shrunk.
    EXPECT_GE(window->Size.x, 900.0f);
}

}  // namespace
