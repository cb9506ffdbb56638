/*
 * Saves models, opens the files into fresh models and requires that nothing changed on the way.
 * The parameterised test does this for the templates, the sample and the full project of
 * AddEverything, comparing the snapshot, then the counters and access configuration, then the
 * bytes of a second save. The tests after it take single cases: difficult texts, text values of
 * device tags, ids at the upper limit, and a widget that has drifted from its master. The last two
 * kinds show where a save deliberately stores something other than what the model held.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/project_io/project_file_test_support.h"
#include "model/project_io/rich_project.h"

namespace {

// Everything a file carries beside the snapshot.
struct FileCounters {
    // Copied from a model so that two models can be compared in one expression. A counter added to
    // the project needs a member here and a line in the constructor, or the round trip will not
    // notice its loss.
    int next_device_id, next_tag_id, next_widget_id, next_page_id, next_component_instance_id, next_alarm_id,
        next_group_id, next_visual_master_id, next_recipe_id, next_restricted_macro_id, current_page_id, last_device_id;
    HmiAccessConfig access;

    explicit FileCounters(const FileModel& h)
        : next_device_id(h.next_device_id),
          next_tag_id(h.next_tag_id),
          next_widget_id(h.next_widget_id),
          next_page_id(h.next_page_id),
          next_component_instance_id(h.next_component_instance_id),
          next_alarm_id(h.next_alarm_id),
          next_group_id(h.next_group_id),
          next_visual_master_id(h.next_visual_master_id),
          next_recipe_id(h.next_recipe_id),
          next_restricted_macro_id(h.next_restricted_macro_id),
          current_page_id(h.current_page_id),
          last_device_id(h.last_device_id),
          access(h.access) {}

    // Compares member by member, the access configuration included.
    bool operator==(const FileCounters&) const = default;
};

// GoogleTest finds this by its name and argument and uses it when a comparison fails. The access
// configuration is not printed, so a failure that shows two equal lines means that the difference
// lies there.
void PrintTo(const FileCounters& c, std::ostream* os) {
    *os << "devices " << c.next_device_id << " tags " << c.next_tag_id << " widgets " << c.next_widget_id << " pages "
        << c.next_page_id << " components " << c.next_component_instance_id << " alarms " << c.next_alarm_id
        << " groups " << c.next_group_id << " masters " << c.next_visual_master_id << " recipes " << c.next_recipe_id
        << " macros " << c.next_restricted_macro_id << " current page " << c.current_page_id << " last device "
        << c.last_device_id;
}

// `build` receives an empty model and fills it; the test then does the saving and opening.
struct ProjectCase {
    const char* name;
    std::function<void(FileModel&)> build;
};

class RoundTrip : public testing::TestWithParam<ProjectCase> {};

TEST_P(RoundTrip, SavedProjectOpensAsTheSameModel) {
    ScratchFolder folder;
    auto saved = NewFileModel();
    GetParam().build(*saved);
    const auto file = folder / "line 1.hmi";
    ASSERT_EQ(SaveTo(*saved, file), "");

    auto opened = NewFileModel();
    std::string error;
    // OpenFile replaces `opened` only on success, so the comparisons below need this to stop the
    // test on failure.
    ASSERT_TRUE(OpenFile(opened, file, error)) << error;
    EXPECT_EQ(SnapshotDifference(opened->CaptureSnapshot(), saved->CaptureSnapshot()), "");
    EXPECT_EQ(FileCounters(*opened), FileCounters(*saved));
    // The opened model must also know where it came from: the file itself and the folder that
    // holds it.
    EXPECT_EQ(opened->ProjectFile(), file);
    EXPECT_EQ(opened->ProjectFolder(), folder.path());

    // Saving the opened project again gives the same bytes: nothing drifts from save to save.
    const auto again = folder / "again.hmi";
    ASSERT_EQ(SaveTo(*opened, again), "");
    EXPECT_EQ(ReadText(again), ReadText(file));
}

INSTANTIATE_TEST_SUITE_P(TemplatesAndSample, RoundTrip,
                         testing::Values(ProjectCase{"NewProject", [](FileModel& h) { h.NewProject(); }},
                                         ProjectCase{"Template0", [](FileModel& h) { h.CreateFromTemplate(0); }},
                                         ProjectCase{"Template1", [](FileModel& h) { h.CreateFromTemplate(1); }},
                                         ProjectCase{"Template2", [](FileModel& h) { h.CreateFromTemplate(2); }},
                                         ProjectCase{"Template3", [](FileModel& h) { h.CreateFromTemplate(3); }},
                                         ProjectCase{"Sample", [](FileModel& h) { h.CreateSampleProject(); }},
                                         ProjectCase{"Everything", AddEverything}),
                         [](const testing::TestParamInfo<ProjectCase>& info) { return std::string(info.param.name); });

TEST(RoundTripTexts, EveryTextComesBackVerbatim) {
    ScratchFolder folder;
    auto saved = NewFileModel();
    for (std::size_t i = 0; i < std::size(kAwkwardTexts); ++i) {
        HmiTag tag;
        tag.id = static_cast<int>(i) + 1;
        tag.name = kAwkwardTexts[i];
        // The text goes into two fields, so the name and the value are both checked with each
        // text.
        tag.text_value = kAwkwardTexts[i];
        saved->tags.push_back(tag);
    }
    // Ids run from 1 to 12, so the counter is 13, one above the largest.
    saved->next_tag_id = static_cast<int>(std::size(kAwkwardTexts)) + 1;
    ASSERT_EQ(SaveTo(*saved, folder / "texts.hmi"), "");

    auto opened = NewFileModel();
    // The saved text is parsed and written again as project.hmi before it is opened, so the file
    // must be valid JSON to a general parser and not just to the project reader.
    ASSERT_EQ(OpenDocument(opened, folder, nlohmann::ordered_json::parse(ReadText(folder / "texts.hmi"))), "");
    // Stops here on a wrong count, since the loop indexes the opened tags.
    ASSERT_EQ(opened->tags.size(), std::size(kAwkwardTexts));
    for (std::size_t i = 0; i < std::size(kAwkwardTexts); ++i) {
        EXPECT_EQ(opened->tags[i].name, kAwkwardTexts[i]);
        EXPECT_EQ(opened->tags[i].text_value, kAwkwardTexts[i]);
    }
}

TEST(RoundTripTexts, OnlyInternalTagsKeepTheirText) {
    ScratchFolder folder;
    auto saved = NewFileModel();
    HmiTag internal;
    internal.id = 1;
    internal.value_type = kHmiValueString;
    internal.text_value = "批次 A-17";
    // A copy, so the two tags differ only in id and source and the lost text can only be due to
    // the source.
    HmiTag plc = internal;
    plc.id = 2;
    plc.source = kHmiSourceDevice;
    saved->tags = {internal, plc};
    saved->next_tag_id = 3;
    ASSERT_EQ(SaveTo(*saved, folder / "p.hmi"), "");
    auto opened = NewFileModel();
    std::string error;
    ASSERT_TRUE(OpenFile(opened, folder / "p.hmi", error)) << error;
    EXPECT_EQ(opened->tags[0].text_value, "批次 A-17");
    EXPECT_EQ(opened->tags[1].text_value, "");
}

// Records with the largest id leave their counters used up (2147483647); the saved file must
// still open, with the counters used up again.
TEST(RoundTripCounters, RecordsWithTheLargestIdOpenAgainAfterASave) {
    // One below the largest int, so the counter above it, 2147483647, still fits but leaves no
    // further id to hand out.
    constexpr int kLargest = 2147483646;
    ScratchFolder folder;
    nlohmann::ordered_json document = EmptyDocument();
    document["recipes"] = {{{"id", kLargest}, {"name", "r"}, {"items", nlohmann::ordered_json::array()}}};
    document["restricted_macros"] = {{{"id", kLargest}, {"name", "m"}, {"steps", {{{"action", 0}}}}}};
    // The widget uses up the component instance counter in the same way, while its own id stays
    // small.
    nlohmann::ordered_json widget = {{"id", 1},
                                     {"page_id", 1},
                                     {"type", 0},
                                     {"width", 100},
                                     {"height", 40},
                                     {"component_source", "c"},
                                     {"component_instance_id", kLargest},
                                     {"component_slot", 0}};
    document["widgets"] = {widget};
    auto first = NewFileModel();
    ASSERT_EQ(OpenDocument(first, folder, document), "");
    // Confirms that the counter really is used up before the save; otherwise the second open would
    // prove nothing about the limit.
    ASSERT_EQ(first->next_recipe_id, kLargest + 1);
    ASSERT_EQ(SaveTo(*first, folder / "saved.hmi"), "");

    auto reopened = NewFileModel();
    std::string error;
    ASSERT_TRUE(OpenFile(reopened, folder / "saved.hmi", error)) << error;
    EXPECT_EQ(SnapshotDifference(reopened->CaptureSnapshot(), first->CaptureSnapshot()), "");
    EXPECT_EQ(FileCounters(*reopened), FileCounters(*first));
}

TEST(RoundTripMasters, LinkedWidgetIsStoredWithTheMastersCurrentLook) {
    ScratchFolder folder;
    auto saved = NewFileModel();
    AddEverything(*saved);
    // AddEverything appends the linked widget last. The check below catches a change of that order
    // before it makes the test meaningless.
    HmiWidget& linked = saved->widgets.back();
    ASSERT_NE(linked.vector_master_id, 0);
    linked.vector_angle = 90.0f;  // drifted from the master since it was linked
    ASSERT_EQ(SaveTo(*saved, folder / "m.hmi"), "");
    auto opened = NewFileModel();
    std::string error;
    ASSERT_TRUE(OpenFile(opened, folder / "m.hmi", error)) << error;
    // The master's 45.5 wins over the widget's 90. The number is exact in binary, so the floats
    // can be compared for equality.
    EXPECT_EQ(opened->widgets.back().vector_angle, 45.5f);
}

}  // namespace
