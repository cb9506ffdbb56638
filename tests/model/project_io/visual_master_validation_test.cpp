/*
 * Checks the rules for visual masters and for the widgets linked to them from two sides. A table
 * test starts from a small valid model, applies one change per case and calls the validator
 * directly. The last test saves the same model, edits the resulting JSON and expects the open to
 * refuse it, which also reaches faults in the stored form. The messages are compared as whole
 * texts, so a change of wording has to be made here too.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "model/project_io/project_file_test_support.h"
#include "model/project_io/visual_master_validation.h"

namespace {

// Covers the number of masters and the next-id counter; kMaster covers a single master's id, name
// or figures, and kLink the widget's side of the link.
const std::string kCount = "外观母版数量或编号无效";
const std::string kMaster = "外观母版编号/名称重复或图形参数无效";
const std::string kLink = "控件引用了不存在或不兼容的外观母版，原工程未改动";

// Everything but id and name keeps its default, which the Valid case shows to be acceptable.
HmiVisualMaster Master(int id, const std::string& name) {
    HmiVisualMaster master;
    master.id = id;
    master.name = name;
    return master;
}

// Two valid masters and a vector widget linked to the first.
void ValidModel(FileModel& hmi) {
    hmi.visual_masters = {Master(1, "阀门"), Master(2, "泵")};
    // One above the highest id in use, as a counter for new ids has to be.
    hmi.next_visual_master_id = 3;
    HmiWidget widget;
    widget.type = kHmiWidgetImage;
    widget.vector_symbol = 4;
    widget.vector_master_id = 1;
    hmi.widgets = {widget};
}

// An empty message stands for a model that must be accepted, so one field gives both the expected
// result and the expected text.
struct MasterCase {
    const char* name;
    std::function<void(FileModel&)> change;
    std::string message;
};

class MasterValidation : public testing::TestWithParam<MasterCase> {};

TEST_P(MasterValidation, AcceptsOrGivesItsMessage) {
    auto hmi = NewFileModel();
    ValidModel(*hmi);
    GetParam().change(*hmi);
    std::string error;
    EXPECT_EQ(ValidateVisualMasters(*hmi, error), GetParam().message.empty());
    // Also demands that the error stays empty when the model is accepted.
    EXPECT_EQ(error, GetParam().message);
}

// The counter is tried on both sides of its upper bound: 2147483646 passes and 2147483647 is
// refused. The same 2147483646 is refused as a master's id while the counter stands at 3.
INSTANTIATE_TEST_SUITE_P(
    Table, MasterValidation,
    testing::Values(
        MasterCase{"Valid", [](FileModel&) {}, ""},
        MasterCase{"CounterZero", [](FileModel& h) { h.next_visual_master_id = 0; }, kCount},
        MasterCase{"CounterAtLimit", [](FileModel& h) { h.next_visual_master_id = 2147483646; }, ""},
        MasterCase{"CounterAboveLimit", [](FileModel& h) { h.next_visual_master_id = 2147483647; }, kCount},
        MasterCase{"FiveHundredThirteen",
                   [](FileModel& h) {
                       // Removes the linked widget, so no link can be at fault. The 513 masters
                       // have distinct ids and names, which rules out kMaster as well.
                       h.widgets.clear();
                       h.visual_masters.clear();
                       for (int id = 1; id <= 513; ++id) {
                           h.visual_masters.push_back(Master(id, "M" + std::to_string(id)));
                       }
                   },
                   kCount},
        MasterCase{"IdUsedByCounterOnly", [](FileModel& h) { h.visual_masters[1].id = 2147483646; }, kMaster},
        MasterCase{"IdRepeated", [](FileModel& h) { h.visual_masters[1].id = 1; }, kMaster},
        MasterCase{"NameRepeated", [](FileModel& h) { h.visual_masters[1].name = "阀门"; }, kMaster},
        MasterCase{"NameBlank", [](FileModel& h) { h.visual_masters[1].name = "   "; }, kMaster},
        MasterCase{"StrokeTooWide", [](FileModel& h) { h.visual_masters[1].appearance.stroke = 13; }, kMaster},
        MasterCase{"LinkToMissingMaster", [](FileModel& h) { h.widgets[0].vector_master_id = 9; }, kLink},
        MasterCase{"NegativeLink", [](FileModel& h) { h.widgets[0].vector_master_id = -1; }, kLink},
        MasterCase{"LinkFromImageFile", [](FileModel& h) { h.widgets[0].image_path = "a.png"; }, kLink},
        MasterCase{"LinkFromTextWidget", [](FileModel& h) { h.widgets[0].type = 0; }, kLink}),
    [](const testing::TestParamInfo<MasterCase>& info) { return std::string(info.param.name); });

TEST(MasterFileBlock, StatesOtherThanSixteenOrASwitchOfTwoRefuseTheOpen) {
    ScratchFolder folder;
    auto saved = NewFileModel();
    ValidModel(*saved);
    // The helper leaves the widget without an id or page; the save and the later open work on a
    // complete record.
    saved->widgets[0].id = 1;
    saved->widgets[0].page_id = 1;
    saved->next_widget_id = 2;
    ASSERT_EQ(SaveTo(*saved, folder / "m.hmi"), "");
    const auto document = nlohmann::ordered_json::parse(ReadText(folder / "m.hmi"));

    auto opened = NewFileModel();
    // The unedited document must open first, otherwise the refusals below would not prove anything
    // about the edits.
    EXPECT_EQ(OpenDocument(opened, folder, document), "");
    EXPECT_EQ(opened->visual_masters.size(), 2u);

    auto fifteen = document;
    // Index 15 is the last of sixteen states, so fifteen remain. Each edit works on its own copy
    // of the document.
    fifteen["visual_masters"][0]["states"].erase(15);
    EXPECT_EQ(OpenDocument(opened, folder, fifteen), "外观母版状态或路径格式错误");
    auto fill_two = document;
    fill_two["visual_masters"][1]["fill"] = 2;
    EXPECT_EQ(OpenDocument(opened, folder, fill_two), "外观母版开关值无效");
    auto unlinked_master = document;
    // Only masters 1 and 2 exist. The open must give the same text that the table expects from the
    // validator.
    unlinked_master["widgets"][0]["vector_master_id"] = 5;
    EXPECT_EQ(OpenDocument(opened, folder, unlinked_master), kLink);
}

}  // namespace
