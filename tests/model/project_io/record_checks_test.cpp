/*
 * Opens small JSON documents that each depart from a valid one in one respect and compares the
 * whole message the open gives, empty when it must succeed. Two tables feed parameterised tests,
 * one for widgets and one for the other record lists. A further test calls CheckProjectRecords on
 * a model directly, to fix which message wins when two rules are broken at once. The last tests
 * look at what opening derives or repairs: the id counters, the current page and the pages of
 * stray widgets. Each test works in its own scratch folder or its own model, so none depends on
 * another.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/project_io/project_checks.h"
#include "model/project_io/project_file_test_support.h"

namespace {

using Json = nlohmann::ordered_json;

// The messages are compared as whole strings, so a change of wording in the checks has to be made
// here as well. This one states its own limits: 2 to 128 points, at least 3 when the path is
// closed, coordinates from 0 to 100.
const std::string kPath = "自定义路径无效：2～128点，闭合至少3点，坐标0～100";
const std::string kAnimation = "动画参数无效，周期范围100～60000ms";
const std::string kVector = "向量符号或绘制参数无效";
const std::string kDash = "向量虚线参数无效";
const std::string kVision = "视觉流程或算子编号无效";
const std::string kWidget = "控件编号重复、类型或坐标尺寸无效";

// A row lays `changes` over PlainWidget(3). Its name becomes part of the test's name, which
// GoogleTest requires to be unique within the table.
struct WidgetCase {
    const char* name;
    Json changes;         // merged into a plain widget
    std::string message;  // "" when the widget opens
    bool twice = false;   // the widget appears two times
};

// Lays changes over a base one top-level key at a time: a key already there is replaced with its
// whole value, a new one is appended. The base is taken by value, so a shared one such as
// kVectorImage stays as it is. Merged(kVectorImage, {{"vector_symbol", 24}}) keeps type 9 and
// turns symbol 0 into 24.
Json Merged(Json widget, const Json& changes) {
    for (const auto& [key, value] : changes.items()) widget[key] = value;
    return widget;
}

// Equal dashes, so that a row breaks either the count or the length but not both: Dashes(17, 2)
// has one entry too many, Dashes(1, 4097) a single entry that is too long.
Json Dashes(std::size_t count, double length) { return Json(std::vector<double>(count, length)); }

class WidgetCheck : public testing::TestWithParam<WidgetCase> {};

TEST_P(WidgetCheck, OpensOrGivesItsMessage) {
    ScratchFolder folder;
    Json document = EmptyDocument();
    const Json widget = Merged(PlainWidget(3), GetParam().changes);
    document["widgets"].push_back(widget);
    // Both copies carry the same id, 3 in the one row that asks for this, so the second is a
    // repeat while each is valid by itself.
    if (GetParam().twice) document["widgets"].push_back(widget);
    auto hmi = NewFileModel();
    // OpenDocument returns an empty text on success and also reports a result that disagrees with
    // its error text, so one comparison serves accepted and refused rows alike.
    EXPECT_EQ(OpenDocument(hmi, folder, document), GetParam().message);
}

// Base for the rows on symbol, angle and stroke. Symbol 0 on the plain text widget is refused with
// the same kVector message, so without type 9 those rows could pass for the wrong reason.
const Json kVectorImage = {{"type", 9}, {"vector_symbol", 0}};

// Most rows sit right at a limit. Periods 99 and 60001 lie just outside 100 to 60000, symbol 24
// opens and 25 does not, sixteen dashes open and seventeen do not. The lower bounds of stroke and
// dash differ: a stroke of 0.01 opens, a dash of 0.01 is refused. The largest id is 2147483646,
// which leaves room in an int for a counter one above it.
INSTANTIATE_TEST_SUITE_P(
    Table, WidgetCheck,
    testing::Values(
        WidgetCase{"PathOfOnePoint", {{"path_points", {{{"x", 0}, {"y", 0}}}}}, kPath},
        WidgetCase{"PathOutsideTheBox", {{"path_points", {{{"x", 0}, {"y", 0}}, {{"x", 150}, {"y", 0}}}}}, kPath},
        WidgetCase{"AnimationMode3", {{"animation_mode", 3}}, kAnimation},
        WidgetCase{"AnimationPeriod99", {{"animation_period_ms", 99}}, kAnimation},
        WidgetCase{"AnimationPeriod60001", {{"animation_period_ms", 60001}}, kAnimation},
        WidgetCase{"SymbolMinus1OnAnyType", {{"type", 4}, {"vector_symbol", -1}}, ""},
        WidgetCase{"Symbol24OnImage", Merged(kVectorImage, {{"vector_symbol", 24}}), ""},
        WidgetCase{"Symbol25", Merged(kVectorImage, {{"vector_symbol", 25}}), kVector},
        WidgetCase{"Symbol0OnText", {{"vector_symbol", 0}}, kVector},
        WidgetCase{"Symbol0WithImageFile", Merged(kVectorImage, {{"image_path", "a.png"}}), kVector},
        WidgetCase{"Angle361", Merged(kVectorImage, {{"vector_angle", 361}}), kVector},
        WidgetCase{"AngleMinus360", Merged(kVectorImage, {{"vector_angle", -360}}), ""},
        WidgetCase{"StrokeExactly0.01", Merged(kVectorImage, {{"vector_stroke", 0.01}}), ""},
        WidgetCase{"StrokeBelow0.01", Merged(kVectorImage, {{"vector_stroke", 0.0099}}), kVector},
        WidgetCase{"Stroke12.5", Merged(kVectorImage, {{"vector_stroke", 12.5}}), kVector},
        WidgetCase{"DashOffset4097", {{"vector_dash_offset", 4097}}, kVector},
        WidgetCase{"SixteenDashes", {{"vector_dash_pattern", Dashes(16, 2)}}, ""},
        WidgetCase{"SeventeenDashes", {{"vector_dash_pattern", Dashes(17, 2)}}, kVector},
        WidgetCase{"DashExactly0.01", {{"vector_dash_pattern", Dashes(1, 0.01)}}, kDash},
        WidgetCase{"Dash4097", {{"vector_dash_pattern", Dashes(1, 4097)}}, kDash},
        WidgetCase{"VisionFlowMinus1", {{"vision_flow_id", -1}}, kVision},
        WidgetCase{"VisionNodeMinus1", {{"vision_node_id", -1}}, kVision}, WidgetCase{"IdZero", {{"id", 0}}, kWidget},
        WidgetCase{"IdMax", {{"id", 2147483646}}, ""}, WidgetCase{"IdAboveMax", {{"id", 2147483647}}, kWidget},
        WidgetCase{"IdRepeated", Json::object(), kWidget, true},
        WidgetCase{"GroupIdMax", {{"group_id", 2147483647}}, kWidget}, WidgetCase{"Type16", {{"type", 16}}, kWidget},
        WidgetCase{"WidthZero", {{"width", 0}}, kWidget}, WidgetCase{"HeightNegative", {{"height", -1}}, kWidget},
        WidgetCase{
            "ClickMacroNegative", {{"click_macro_id", -1}}, kGeneric + "（控件 第 1 条：click action invalid）"}),
    [](const testing::TestParamInfo<WidgetCase>& info) {
        // GoogleTest takes only letters, digits and underscores in a parameter name, so
        // "Stroke12.5" is registered as "Stroke12_5".
        std::string name = info.param.name;
        for (char& c : name) {
            if (c == '.') c = '_';
        }
        return name;
    });

// The model checks on their own, without the reader in front: the first failing row of the
// widget table decides, and the last row (which the reader already refuses in a file) still holds.
TEST(WidgetCheckOrder, FirstFailingRowDecides) {
    // The change works on the record instead of on JSON, so a value can reach the model checks
    // without passing the reader.
    struct Case {
        const char* name;
        std::function<void(HmiWidget&)> change;
        std::string message;
    };
    // The first six rows each break two neighbouring rules and expect the message of the earlier
    // one. Together they chain the whole order: path, animation, vector, dash, vision, id, then
    // clock and actions. A rule inserted between two others needs a row with each neighbour.
    const std::vector<Case> cases = {
        {"path and animation",
         [](HmiWidget& w) {
             w.custom_path.points = {{0, 0}};
             w.animation_mode = 3;
         },
         kPath},
        {"animation and vector",
         [](HmiWidget& w) {
             w.animation_period_ms = 50;
             w.vector_symbol = 30;
         },
         kAnimation},
        {"vector and dash",
         [](HmiWidget& w) {
             // A stroke of 0 is below the least one, 0.01, and belongs to the vector rule; the
             // zero dash belongs to the dash rule that follows it.
             w.vector_stroke = 0.0f;
             w.vector_dash_pattern = {0.0f};
         },
         kVector},
        {"dash and vision",
         [](HmiWidget& w) {
             // One entry keeps the count within sixteen, so the vector rule passes and the length
             // alone fails, in the dash rule.
             w.vector_dash_pattern = {5000.0f};
             w.vision_flow_id = -1;
         },
         kDash},
        {"vision and id",
         [](HmiWidget& w) {
             w.vision_node_id = -2;
             w.id = 0;
         },
         kVision},
        {"id and clock",
         [](HmiWidget& w) {
             // The id stays 3, so it is the zero width that fails the rule shared by id, type and
             // size.
             w.width = 0.0f;
             w.clock_format.clear();
         },
         kWidget},
        {"empty clock format", [](HmiWidget& w) { w.clock_format.clear(); }, "控件运行条件、动作宏或系统时间格式无效"},
        {"clock format with a tab", [](HmiWidget& w) { w.clock_format = "%H\t%M"; },
         "控件运行条件、动作宏或系统时间格式无效"},
        {"condition operator 5", [](HmiWidget& w) { w.interaction_condition_operator = 5; },
         "控件运行条件、动作宏或系统时间格式无效"},
        {"negative click macro", [](HmiWidget& w) { w.click_macro_id = -1; }, "控件运行条件、动作宏或系统时间格式无效"},
        {"valid", [](HmiWidget&) {}, ""},
    };
    for (const Case& c : cases) {
        // A fresh model for each row, so no record or counter carries over.
        auto hmi = NewFileModel();
        HmiWidget widget;
        // The same id and size as PlainWidget(3). The "valid" row changes nothing and so shows
        // that this base passes, which means that a refusal in another row comes from its change.
        widget.id = 3;
        widget.width = 100.0f;
        widget.height = 40.0f;
        c.change(widget);
        hmi->widgets = {widget};
        std::string error;
        // The result and the text must agree: true with an empty error, false with the message.
        // The error starts empty for each row, so a passing check must also leave no text behind.
        EXPECT_EQ(CheckProjectRecords(*hmi, error), c.message.empty()) << c.name;
        EXPECT_EQ(error, c.message) << c.name;
    }
}

// `collection` is the document's key for the list that `records` fills. The widget list stays
// empty, so the message can only come from the records given.
struct RecordCase {
    const char* name;
    const char* collection;
    Json records;
    std::string message;
};

class RecordCheck : public testing::TestWithParam<RecordCase> {};

TEST_P(RecordCheck, OpensOrGivesItsMessage) {
    ScratchFolder folder;
    Json document = EmptyDocument();
    document[GetParam().collection] = GetParam().records;
    auto hmi = NewFileModel();
    EXPECT_EQ(OpenDocument(hmi, folder, document), GetParam().message);
}

const std::string kAlarm = "报警编号、分组、等级或条件无效";
const std::string kDevice = "设备编号重复或通信类型无效";
const std::string kTag = "变量编号重复或数据类型/数值无效";
const std::string kPage = "页面编号、尺寸或权限无效";

// An alarm needs a group that is not empty, so the base has one. Alarm({}) adds nothing and gives
// the valid alarm.
Json Alarm(Json changes) { return Merged({{"id", 1}, {"group", "默认"}}, changes); }
// Json::array makes the single step a list of one. Both the id and the name are fixed, so two
// macros built here collide unless one is changed.
Json Macro(Json step) { return Json{{"id", 1}, {"name", "宏"}, {"steps", Json::array({step})}}; }

// Rows with a message of their own expect just that text; rows with kGeneric expect the detail in
// brackets, where the record's position counts from 1. In MacroNameRepeated the second macro gets
// id 2, so only its name repeats and the message names record 2. Id 0 is accepted for a page but
// refused for a device or an alarm.
INSTANTIATE_TEST_SUITE_P(
    Table, RecordCheck,
    testing::Values(
        RecordCase{"AlarmValid", "alarms", {Alarm({})}, ""},
        RecordCase{"AlarmIdZero", "alarms", {Alarm({{"id", 0}})}, kAlarm},
        RecordCase{"AlarmRepeated", "alarms", {Alarm({}), Alarm({})}, kAlarm},
        RecordCase{"AlarmGroupEmpty", "alarms", {Alarm({{"group", ""}})}, kAlarm},
        RecordCase{"AlarmSeverity4", "alarms", {Alarm({{"severity", 4}})}, kAlarm},
        RecordCase{"AlarmBit32", "alarms", {Alarm({{"bit_index", 32}})}, kAlarm},
        RecordCase{"AlarmOperator4", "alarms", {Alarm({{"compare_operator", 4}})}, kAlarm},
        RecordCase{"AlarmSource2", "alarms", {Alarm({{"compare_source", 2}})}, kAlarm},
        RecordCase{"AlarmContent1025", "alarms", {Alarm({{"content", std::string(1025, 'x')}})}, kAlarm},
        RecordCase{"MacroStepAction11", "restricted_macros", {Macro({{"action", 11}})}, "受限动作宏步骤无效"},
        RecordCase{"MacroStepRole0",
                   "restricted_macros",
                   {Macro({{"action", 1}, {"required_role", 0}})},
                   "受限动作宏步骤无效"},
        RecordCase{"MacroStepValid", "restricted_macros", {Macro({{"action", 1}})}, ""},
        RecordCase{"MacroSeventeenSteps",
                   "restricted_macros",
                   {{{"id", 1}, {"name", "宏"}, {"steps", Json(std::vector<Json>(17, Json{{"action", 1}}))}}},
                   kGeneric + "（受限动作宏 第 1 条：restricted macro invalid）"},
        RecordCase{"DeviceTransport6", "devices", {{{"id", 1}, {"transport", 6}}}, kDevice},
        RecordCase{"DeviceIdRepeated", "devices", {{{"id", 2}}, {{"id", 2}}}, kDevice},
        RecordCase{"DeviceIdZero", "devices", {{{"id", 0}}}, kDevice},
        RecordCase{"TagSource4", "tags", {{{"id", 1}, {"source", 4}}}, kTag},
        RecordCase{"TagValueType7", "tags", {{{"id", 1}, {"value_type", 7}}}, kTag},
        RecordCase{"TagArrayIndexMinus2", "tags", {{{"id", 1}, {"opc_array_index", -2}}}, kTag},
        RecordCase{"TagText4097", "tags", {{{"id", 1}, {"text_value", std::string(4097, 'a')}}}, kTag},
        RecordCase{"TagIdRepeated", "tags", {{{"id", 5}}, {{"id", 5}}}, kTag},
        RecordCase{"PageIdZero", "pages", {{{"id", 0}}}, ""},
        RecordCase{"PageIdNegative", "pages", {{{"id", -1}}}, kPage},
        RecordCase{"PageIdRepeated", "pages", {{{"id", 3}}, {{"id", 3}}}, kPage},
        RecordCase{"StringTableKeyRepeated",
                   "localized_texts",
                   {{{"id", 1}, {"key", "k"}}, {{"id", 2}, {"key", "k"}}},
                   kGeneric + "（string-table entry repeated）"},
        RecordCase{"StringTableIdRepeated",
                   "localized_texts",
                   {{{"id", 1}, {"key", "a"}}, {{"id", 1}, {"key", "b"}}},
                   kGeneric + "（string-table entry repeated）"},
        RecordCase{"MacroNameRepeated",
                   "restricted_macros",
                   {Macro({{"action", 1}}), Merged(Macro({{"action", 1}}), {{"id", 2}})},
                   kGeneric + "（受限动作宏 第 2 条：restricted macro repeated）"}),
    [](const testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

TEST(OpenCounters, StoredCounterKeptWhenLargerElseOneAboveTheLargestId) {
    ScratchFolder folder;
    Json document = EmptyDocument();
    // The largest id is 9, so the counter must reach 10 and the stored 5 loses.
    document["devices"] = {{{"id", 1}}, {{"id", 9}}};
    document["next_device_id"] = 5;
    auto hmi = NewFileModel();
    ASSERT_EQ(OpenDocument(hmi, folder, document), "");
    EXPECT_EQ(hmi->next_device_id, 10);

    // Now the stored value is above 10 and is kept. OpenDocument puts a fresh model into `hmi`, so
    // the 20 comes from the file and not from the first open.
    document["next_device_id"] = 20;
    ASSERT_EQ(OpenDocument(hmi, folder, document), "");
    EXPECT_EQ(hmi->next_device_id, 20);
}

// A file without counters must never make the editor hand out id 0, which the next open would
// refuse.
TEST(OpenCounters, AbsentCountersStartAtOneOrAboveTheLargestId) {
    ScratchFolder folder;
    auto empty = NewFileModel();
    ASSERT_EQ(OpenDocument(empty, folder, EmptyDocument()), "");
    for (const int counter : {empty->next_device_id, empty->next_tag_id, empty->next_widget_id, empty->next_page_id,
                              empty->next_alarm_id, empty->next_component_instance_id, empty->next_group_id}) {
        EXPECT_GE(counter, 1);
    }
    EXPECT_EQ(empty->next_device_id, 1);
    EXPECT_EQ(empty->next_page_id, 2);  // the default page has id 1

    Json document = EmptyDocument();
    document["tags"] = {{{"id", 3}}, {{"id", 7}}};
    // Id 0 is valid for a page, and one above it gives the counter 1.
    document["pages"] = {{{"id", 0}}};
    // One widget feeds three counters: id 4 gives 5, group 6 gives 7 and component instance 7
    // gives 8. It names page 0 because that is the only page here.
    document["widgets"] = {Merged(PlainWidget(4), {{"page_id", 0},
                                                   {"group_id", 6},
                                                   {"component_source", "c"},
                                                   {"component_instance_id", 7},
                                                   {"component_slot", 0}})};
    document["alarms"] = {Alarm({{"id", 12}})};
    auto filled = NewFileModel();
    ASSERT_EQ(OpenDocument(filled, folder, document), "");
    EXPECT_EQ(filled->next_tag_id, 8);
    EXPECT_EQ(filled->next_page_id, 1);
    EXPECT_EQ(filled->next_widget_id, 5);
    EXPECT_EQ(filled->next_group_id, 7);
    EXPECT_EQ(filled->next_component_instance_id, 8);
    EXPECT_EQ(filled->next_alarm_id, 13);
    // The document has no devices, so this counter starts at 1 whatever the other lists hold.
    EXPECT_EQ(filled->next_device_id, 1);
}

TEST(OpenRepairs, WidgetsOnMissingPagesMoveToTheCurrentPage) {
    ScratchFolder folder;
    Json document = EmptyDocument();
    document["pages"] = {{{"id", 4}}, {{"id", 6}}};
    // Neither page has id 9, so the current page falls back to the first one, 4. The widget on
    // missing page 77 must take that repaired id and not the stored 9, while the widget on page 6
    // stays where it is.
    document["current_page_id"] = 9;
    document["widgets"] = {Merged(PlainWidget(1), {{"page_id", 6}}), Merged(PlainWidget(2), {{"page_id", 77}})};
    auto hmi = NewFileModel();
    ASSERT_EQ(OpenDocument(hmi, folder, document), "");
    EXPECT_EQ(hmi->current_page_id, 4);
    EXPECT_EQ(hmi->widgets[0].page_id, 6);
    EXPECT_EQ(hmi->widgets[1].page_id, 4);
}

}  // namespace
