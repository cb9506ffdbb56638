/*
 * Exercises the path of a component from a selection in one project, through a .hmic file, into
 * another project. The fixture exports a fixed selection, and the tests reopen that file or insert
 * it into a fresh target, checking positions, renumbered references, notices and selection.
 * Snapshots taken before an insertion are compared afterwards to show that a refusal changes
 * nothing and that one undo removes a whole insertion. The last test drives the same work through
 * ComponentFileAction, with the test host supplying the chosen file, selection and place.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "exchange/component_file.h"
#include "exchange/component_test_support.h"
#include "exchange/exchange_test_host.h"
#include "exchange/package_test_support.h"
#include "model/project/project_model_test_support.h"
#include "model/project/project_snapshot.h"
#include "model/storage/backup_policy.h"

namespace fs = std::filesystem;

namespace {

// The type is tested first, so nth counts down on matching widgets only: with nth 1 the first
// match lowers it to 0 and the second is returned. The pointer refers into the project's own list,
// so look the widget up again after the list changes.
const HmiWidget* WidgetOfType(const HmiProjectModel& hmi, int type, std::size_t nth = 0) {
    for (const HmiWidget& widget : hmi.widgets) {
        if (widget.type == type && nth-- == 0) return &widget;
    }
    return nullptr;
}

const HmiTag* TagById(const HmiProjectModel& hmi, int id) {
    for (const HmiTag& tag : hmi.tags)
        if (tag.id == id) return &tag;
    return nullptr;
}

class ComponentFile : public ::testing::Test {
protected:
    void SetUp() override {
        source = ComponentSourceProject(folder.path());
        source->host.selection = {1, 2, 3, 4};  // 4 lies on another page
        std::string message;
        ASSERT_TRUE(ExportSelection(*source, file, message)) << message;
    }

    // Declared before file, whose initializer calls folder.path(), and destroyed after source,
    // which was built on this folder.
    TempFolder folder{"rididod-component"};
    fs::path file = folder.path() / "泵组.hmic";
    std::unique_ptr<ComponentProject> source;
};

TEST_F(ComponentFile, ExportWritesTheSelectionAtTheOriginWithWhatItNeeds) {
    std::string message;
    const auto opened = OpenModelFile(file, message);
    ASSERT_NE(opened, nullptr) << message;
    const HmiProjectModel& written = *opened;
    ASSERT_EQ(written.pages.size(), 1u);
    ASSERT_EQ(written.widgets.size(), 3u);
    const HmiWidget* lamp = WidgetOfType(written, kHmiWidgetLamp);
    const HmiWidget* box = WidgetOfType(written, kHmiWidgetNumericDisplay);
    const HmiWidget* button = WidgetOfType(written, kHmiWidgetButton);
    ASSERT_TRUE(lamp && box && button);
    // The origin is the corner of the box around the whole selection, not one widget's position:
    // the lamp supplies the left edge and the numeric display the top edge, so neither of them
    // lies at 0,0.
    EXPECT_EQ(std::make_pair(lamp->x, lamp->y), std::make_pair(0.0f, 20.0f));
    EXPECT_EQ(std::make_pair(box->x, box->y), std::make_pair(20.0f, 0.0f));
    EXPECT_EQ(std::make_pair(button->x, button->y), std::make_pair(200.0f, 200.0f));
    EXPECT_EQ(button->target_page_id, 0);
    for (const HmiWidget& widget : written.widgets) EXPECT_EQ(widget.page_id, written.pages[0].id);
    ASSERT_EQ(written.tags.size(), 2u);
    ASSERT_EQ(written.devices.size(), 1u);
    EXPECT_EQ(written.devices[0].id, 7);
    // The written copy of the device is disabled although the source's own device stays enabled,
    // as checked below.
    EXPECT_FALSE(written.devices[0].enabled);
    ASSERT_EQ(written.localized_texts.size(), 2u);
    // The source project is untouched.
    EXPECT_TRUE(source->devices[0].enabled);
    EXPECT_EQ(source->widgets[0].x, 300.0f);
}

TEST_F(ComponentFile, InsertingTwiceGivesTwoIndependentSetsAndSharesStringsByKey) {
    auto target = ComponentTargetProject();
    target->localized_texts = {{1, "lamp.on", "已有", "Old"}, {9, "other", "别的", "Other"}};
    // Not a blank project: it already holds the two texts above. The second undo must lead back to
    // exactly this state.
    const ProjectSnapshot empty = target->CaptureSnapshot();
    std::string message;
    ASSERT_TRUE(InsertComponent(*target, target->host, file, 40, 40, "", message)) << message;
    const ProjectSnapshot once = target->CaptureSnapshot();
    ASSERT_TRUE(InsertComponent(*target, target->host, file, 40, 40, "", message)) << message;

    // Each insertion brings three widgets, one device and two tags. The second one reuses none of
    // the first one's devices or tags, so every count doubles.
    ASSERT_EQ(target->widgets.size(), 6u);
    ASSERT_EQ(target->devices.size(), 2u);
    ASSERT_EQ(target->tags.size(), 4u);
    for (const HmiDevice& device : target->devices) {
        EXPECT_EQ(device.name, "PLC甲（组件）");
        EXPECT_FALSE(device.enabled);
    }
    EXPECT_NE(target->devices[0].id, target->devices[1].id);
    for (const HmiTag& tag : target->tags) {
        EXPECT_EQ(tag.status, "新导入，请核对绑定");
        // Only a tag whose source is 0 arrives as valid. One with another source is marked
        // invalid, alongside the status asking for its binding to be checked.
        EXPECT_EQ(tag.valid, tag.source == 0) << tag.name;
        EXPECT_NE(tag.name.find("（组件）"), std::string::npos);
    }
    // The key that exists keeps the project's entry; an id taken by another key moves above all.
    ASSERT_EQ(target->localized_texts.size(), 3u);
    EXPECT_EQ(target->localized_texts[0].chinese, "已有");
    // The highest id in the project was 9, so the added text gets 10. The second insertion finds
    // its key and adds nothing, which leaves three texts in all.
    EXPECT_EQ(target->localized_texts[2].id, 10);
    EXPECT_EQ(target->localized_texts[2].key, "button.go");

    for (std::size_t n = 0; n < 2; ++n) {
        const HmiWidget* lamp = WidgetOfType(*target, kHmiWidgetLamp, n);
        const HmiWidget* box = WidgetOfType(*target, kHmiWidgetNumericDisplay, n);
        const HmiWidget* button = WidgetOfType(*target, kHmiWidgetButton, n);
        ASSERT_TRUE(lamp && box && button);
        // The lamp is at 0,20 in the file, and the insertion point 40,40 is added to that.
        EXPECT_EQ(std::make_pair(lamp->x, lamp->y), std::make_pair(40.0f, 60.0f));
        EXPECT_EQ(lamp->text_resource_id, 1);
        EXPECT_EQ(button->text_resource_id, 10);
        EXPECT_EQ(lamp->group_id, box->group_id);
        EXPECT_NE(lamp->group_id, 0);
        // Follows the lamp to its tag and on to the device: the nth lamp must end at the nth
        // device, so references stay inside their own set and never cross to the other insertion.
        const HmiTag* plc = TagById(*target, lamp->tag_id);
        ASSERT_NE(plc, nullptr);
        EXPECT_EQ(plc->device_id, target->devices[n].id);
        EXPECT_TRUE(lamp->component_source.empty());
        EXPECT_EQ(lamp->component_slot, -1);
    }
    // Lamp and numeric display share a group within one insertion, but each insertion gets its own
    // group; otherwise the two copies would act as one.
    EXPECT_NE(WidgetOfType(*target, kHmiWidgetLamp, 0)->group_id, WidgetOfType(*target, kHmiWidgetLamp, 1)->group_id);
    ASSERT_EQ(target->host.selection.size(), 3u);
    EXPECT_EQ(target->host.selection.back(), target->widgets.back().id) << "the primary widget";

    ASSERT_TRUE(target->Undo());
    EXPECT_TRUE(target->CaptureSnapshot() == once);
    ASSERT_TRUE(target->Undo());
    EXPECT_TRUE(target->CaptureSnapshot() == empty);
}

TEST_F(ComponentFile, ALinkedInsertionNumbersItsInstanceAndSlots) {
    auto target = ComponentTargetProject();
    std::string message;
    ASSERT_TRUE(InsertComponent(*target, target->host, file, 0, 0, "泵组", message)) << message;
    ASSERT_TRUE(InsertComponent(*target, target->host, file, 0, 300, "泵组", message)) << message;
    ASSERT_EQ(target->widgets.size(), 6u);
    // Slots count from 0 within each insertion: widget 4 is in instance 2 at slot 4 % 3 = 1. The
    // project's counter then holds the next free instance number, 3.
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(target->widgets[i].component_source, "泵组");
        EXPECT_EQ(target->widgets[i].component_instance_id, i < 3 ? 1 : 2);
        EXPECT_EQ(target->widgets[i].component_slot, static_cast<int>(i % 3));
    }
    EXPECT_EQ(target->next_component_instance_id, 3);
}

// A button made in one project writes, in another, to the tag it was made with (carried along),
// never to whatever record of the other project has the same id.
TEST_F(ComponentFile, ClickAndConditionReferencesNeverBindToAnotherProjectsRecords) {
    HmiWidget& button = source->widgets.MutableAll()[2];
    button.click_tag_id = 12;
    button.display_condition_tag_id = 11;
    button.interaction_condition_tag_id = 99;  // a tag the source project does not have
    button.click_page_id = 2;
    button.click_alarm_id = 5;
    button.click_macro_id = 6;
    button.name = "启动";
    std::string message;
    // Replaces the file the fixture exported, so that it holds the references set above.
    ASSERT_TRUE(ExportSelection(*source, file, message)) << message;

    // The target's records carry the source's ids under other names.
    auto target = ComponentTargetProject();
    HmiTag other;
    other.id = 12;
    other.name = "冷却水阀";
    target->tags.push_back(other);
    other.id = 11;
    other.name = "急停";
    target->tags.push_back(other);
    // The tags were added directly to the list, so the counter is moved past 12 by hand to keep
    // new ids from repeating theirs.
    target->next_tag_id = 13;
    const ProjectSnapshot before = target->CaptureSnapshot();
    ASSERT_TRUE(InsertComponent(*target, target->host, file, 0, 0, "", message));
    const HmiWidget* inserted = WidgetOfType(*target, kHmiWidgetButton);
    ASSERT_NE(inserted, nullptr);
    const HmiTag* click = TagById(*target, inserted->click_tag_id);
    ASSERT_NE(click, nullptr);
    // Tag 12 of the source comes along under its own name with the suffix. Had the number been
    // kept as it was, the button would write to the target's cooling water valve.
    EXPECT_EQ(click->name, "计数（组件）");
    const HmiTag* shown = TagById(*target, inserted->display_condition_tag_id);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->name, "温度（组件）");
    // Tag 99 has no record to carry along, so the reference becomes 0 instead of keeping a number
    // that some record in the target could later receive.
    EXPECT_EQ(inserted->interaction_condition_tag_id, 0);
    EXPECT_EQ(inserted->click_page_id, 0);
    EXPECT_EQ(inserted->click_alarm_id, 0);
    EXPECT_EQ(inserted->click_macro_id, 0);
    // Every cleared reference is reported with the widget's name and its old number, so that the
    // user can set it again.
    for (const char* named : {"操作条件变量（原编号 99）", "点击动作页面（原编号 2）", "点击动作报警规则（原编号 5）",
                              "点击动作宏（原编号 6）"})
        EXPECT_NE(message.find(std::string("控件“启动”的") + named), std::string::npos) << message;
    // Four references were cleared, but they share one warning.
    ASSERT_EQ(target->host.warnings.size(), 1u);
    EXPECT_EQ(target->host.warnings[0], "组件库：" + message);
    // The clearing is part of the insertion's one undo step.
    ASSERT_TRUE(target->Undo());
    EXPECT_TRUE(target->CaptureSnapshot() == before);
}

TEST_F(ComponentFile, AnInsertionTheSaveCouldNotWriteIsRefused) {
    auto target = ComponentTargetProject();
    FillProjectFileTo(*target, 500);
    const ProjectSnapshot before = target->CaptureSnapshot();
    std::string message;
    EXPECT_FALSE(InsertComponent(*target, target->host, file, 0, 0, "", message));
    // Searching backwards from position 0 is a test for a prefix. The size after it depends on the
    // project's content and is not fixed here; the limit is, as 64 * 1024 * 1024 = 67108864 bytes.
    EXPECT_EQ(message.rfind("插入后工程文件将达 ", 0), 0u) << message;
    EXPECT_NE(message.find("超过 64MB 上限（67108864 字节），将无法保存，组件未插入"), std::string::npos) << message;
    EXPECT_TRUE(target->CaptureSnapshot() == before);
}

TEST_F(ComponentFile, RefusalsChangeNothing) {
    const fs::path capitals = folder.path() / "大写.HMIC";
    fs::copy_file(file, capitals);
    const fs::path truncated = folder.path() / "截断.hmic";
    const std::string whole = ReadText(file);
    WriteText(truncated, whole.substr(0, whole.size() / 2));
    const fs::path newer = folder.path() / "新版本.hmic";
    std::string future = whole;
    const std::size_t version = future.find("\"version\":");
    ASSERT_NE(version, std::string::npos);
    // Replaces whatever number stands there, up to the next comma or brace, so the rest of the
    // text stays as it was and only the version differs.
    future.replace(version, future.find_first_of(",}", version) - version, "\"version\":99");
    WriteText(newer, future);
    const fs::path two_pages = folder.path() / "两页.hmic";
    const fs::path far_away = folder.path() / "远处.hmic";
    {
        // Saved as whole projects with SaveModelFile rather than ExportSelection, which writes one
        // page and moves the selection to the origin and so could not produce either file.
        auto project = ComponentSourceProject(folder.path());
        std::string message;
        ASSERT_TRUE(SaveModelFile(*project, two_pages, message, kNoHistoryVersion)) << message;
        project->pages.resize(1);
        project->widgets.resize(1);
        // Finite by itself, as a float reaches about 3.4e38. Inserted at 3.0e38 the sum would be
        // 6.0e38, which overflows to infinity, so the range must be checked after adding.
        project->widgets[0].x = 3.0e38f;
        ASSERT_TRUE(SaveModelFile(*project, far_away, message, kNoHistoryVersion)) << message;
    }
    // Every ordered comparison with NaN is false, so a check for x < 0 alone would let it through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        fs::path file;
        float x;
        float y;
        std::string link;
        int setup;  // 1: no engineer, 2: widgets at the cap, 3: widget ids at the ceiling
        std::string message;
    } cases[] = {
        {"no engineer role", file, 0, 0, "", 1, "插入组件需要工程师权限"},
        {"capital extension", capitals, 0, 0, "", 0, "组件格式、来源或位置无效"},
        {"negative position", file, -1, 0, "", 0, "组件格式、来源或位置无效"},
        {"position not a number", file, 0, nan, "", 0, "组件格式、来源或位置无效"},
        {"link name with a separator", file, 0, 0, "a/b", 0, "组件格式、来源或位置无效"},
        {"link name with dots", file, 0, 0, "..", 0, "组件格式、来源或位置无效"},
        {"two pages", two_pages, 0, 0, "", 0, "组件为空、含多个页面或数量超限"},
        {"widget cap", file, 0, 0, "", 2, "组件为空、含多个页面或数量超限"},
        {"id ceiling", file, 0, 0, "", 3, "对象编号已达上限"},
        {"position overflows", far_away, 3.0e38f, 0, "", 0, "组件坐标超出有效范围"},
    };
    for (const auto& c : cases) {
        // A new target for each case keeps one case's setup from causing the next one's refusal.
        auto target = ComponentTargetProject();
        if (c.setup == 1) target->engineer = false;
        if (c.setup == 2) {
            // The component's three widgets would make 10002. The ids are made distinct so that
            // the count is the only thing wrong with this project.
            target->widgets.resize(9999);
            for (std::size_t i = 0; i < target->widgets.size(); ++i) target->widgets[i].id = static_cast<int>(i + 1);
        }
        // This is 10000 below the largest 32-bit int, so the refusal comes well before an id could
        // overflow.
        if (c.setup == 3) target->next_widget_id = 2147473647;
        const ProjectSnapshot before = target->CaptureSnapshot();
        std::string message;
        EXPECT_FALSE(InsertComponent(*target, target->host, c.file, c.x, c.y, c.link, message)) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
        EXPECT_TRUE(target->CaptureSnapshot() == before) << c.name;
        // A refused insertion must not leave an undo step that does nothing.
        EXPECT_TRUE(target->undo_stack.empty()) << c.name;
    }
    // Only a non-empty message is required for these two, while the cases above fix the exact
    // text.
    for (const fs::path& hostile : {truncated, newer}) {
        auto target = ComponentTargetProject();
        const ProjectSnapshot before = target->CaptureSnapshot();
        std::string message;
        EXPECT_FALSE(InsertComponent(*target, target->host, hostile, 0, 0, "", message)) << hostile;
        EXPECT_FALSE(message.empty()) << hostile;
        EXPECT_TRUE(target->CaptureSnapshot() == before) << hostile;
    }
}

TEST_F(ComponentFile, ExportRefusesWithoutRoleExtensionOrSelection) {
    std::string message;
    EXPECT_FALSE(ExportSelection(*source, folder.path() / "a.json", message));
    EXPECT_EQ(message, "组件使用.hmic扩展名");
    source->host.selection = {4};  // on another page than the current one
    EXPECT_FALSE(ExportSelection(*source, folder.path() / "b.hmic", message));
    EXPECT_EQ(message, "请先选择要保存的控件");
    // The selection is still the one refused above, so this also shows that the role is checked
    // before the selection.
    source->engineer = false;
    EXPECT_FALSE(ExportSelection(*source, folder.path() / "c.hmic", message));
    EXPECT_EQ(message, "导出组件需要工程师权限");
    EXPECT_FALSE(fs::exists(folder.path() / "b.hmic"));
    EXPECT_FALSE(fs::exists(folder.path() / "c.hmic"));
}

TEST_F(ComponentFile, TheFileActionTakesFileSelectionAndPlaceFromTheProgram) {
    auto target = ComponentTargetProject();
    TestExchangeHost& host = target->host;
    // InsertComponent refuses a negative position, so the clamping has to happen before the
    // insertion: -5 becomes 0 and 60 stays, which gives the corner checked below.
    host.insert_position = ImVec2(-5.0f, 60.0f);  // left of the page: placed at its edge
    bool modified = false;
    ComponentFileAction(*target, host, false, modified);
    EXPECT_FALSE(modified) << "a cancelled chooser changes nothing";
    EXPECT_TRUE(target->widgets.empty());

    host.chosen = file;
    ComponentFileAction(*target, host, false, modified);
    EXPECT_TRUE(modified);
    ASSERT_EQ(target->widgets.size(), 3u);
    std::vector<int> inserted;
    // Starts far above any position used here, so the first widget replaces it.
    float left = 1e9f;
    float top = 1e9f;
    for (const HmiWidget& widget : target->widgets) {
        inserted.push_back(widget.id);
        left = std::min(left, widget.x);
        top = std::min(top, widget.y);
    }
    EXPECT_EQ(host.selection, inserted) << "the inserted widgets are selected";
    EXPECT_EQ(std::make_pair(left, top), std::make_pair(0.0f, 60.0f));

    // A save writes the program's selection, and nothing of the project changes.
    host.chosen = folder.path() / "一个.hmic";
    host.selection = {inserted.front()};
    // The insertion left this true, so it is cleared to let the check below show that a save does
    // not set it.
    modified = false;
    ComponentFileAction(*target, host, true, modified);
    EXPECT_FALSE(modified);
    std::string message;
    const auto written = OpenModelFile(host.chosen, message);
    ASSERT_NE(written, nullptr) << message;
    EXPECT_EQ(written->widgets.size(), 1u);
    EXPECT_TRUE(host.warnings.empty());

    host.chosen = folder.path() / "不是组件.json";
    ComponentFileAction(*target, host, false, modified);
    // The warning is a general one that points to the log, unlike the specific messages of
    // InsertComponent.
    EXPECT_EQ(host.warnings, (std::vector<std::string>{"组件库：组件操作失败，请查看运行日志。"}));
    EXPECT_EQ(target->widgets.size(), 3u);
    // The host records one entry for each time a file was asked for, true for a save: the
    // cancelled choice, the insertion, the save and the file with the wrong extension.
    EXPECT_EQ(host.asked_to_save, (std::vector<bool>{false, false, true, false}));
}

}  // namespace
