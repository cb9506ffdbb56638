#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "model/project/project_model_test_support.h"
#include "model/project_file/record_writers.h"
#include "model/project_io/project_file_size.h"
#include "model/project_io/project_file_test_support.h"
#include "model/project_io/rich_project.h"

namespace fs = std::filesystem;

namespace {

// Picture widgets showing `picture`, and the first page's background.
void AddPictures(FileModel& hmi, const std::string& picture, const std::string& background, int count) {
    for (int i = 0; i < count; ++i) {
        HmiWidget widget;
        widget.id = hmi.next_widget_id++;
        widget.page_id = hmi.pages.front().id;
        widget.type = kHmiWidgetImage;
        widget.image_path = picture;
        hmi.widgets.push_back(widget);
    }
    hmi.pages.front().background_image = background;
}

void WriteFile(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    WriteText(file, bytes);
}

// Every bulk change checks against the file limit: the measure must be the size the save
// writes, pictures at the references the save stores, and the checks' bound never below it.
TEST(ProjectFileSize, TheMeasureIsTheSizeTheSaveWritesPicturesIncluded) {
    ScratchFolder folder;
    auto hmi = NewFileModel();
    AddEverything(*hmi);
    const fs::path motor = folder / "图片 库" / "电机.PNG";
    const fs::path valve = folder / "图片 库" / "valve.jpeg";
    WriteFile(motor, "not decoded, only stored");
    WriteFile(valve, "another picture");
    AddPictures(*hmi, motor.string(), valve.string(), 40);
    const fs::path file = folder / "rich.hmi";
    ASSERT_EQ(SaveTo(*hmi, file), "");
    EXPECT_EQ(MeasureProjectFile(*hmi, file), fs::file_size(file));
    EXPECT_GE(ProjectFileBytesAtMost(*hmi), fs::file_size(file));

    // Opened again the references point into rich.assets; saved under a longer name they are
    // stored again under that name.
    std::string error;
    ASSERT_TRUE(OpenFile(hmi, file, error)) << error;
    ASSERT_EQ(hmi->pages.front().background_image.rfind("rich.assets/", 0), 0u);
    const fs::path renamed = folder / "第二条产线的工程文件.hmi";
    ASSERT_EQ(SaveTo(*hmi, renamed), "");
    EXPECT_EQ(MeasureProjectFile(*hmi, renamed), fs::file_size(renamed));
    EXPECT_GE(ProjectFileBytesAtMost(*hmi), fs::file_size(renamed));

    // One more record of each list grows the file within its bounds.
    const std::uintmax_t before = MeasureProjectFile(*hmi, renamed);
    HmiTag tag = hmi->tags.back();
    tag.id = hmi->next_tag_id++;
    tag.name = "多一个\"变量\"";
    hmi->tags.push_back(tag);
    HmiAlarmRule rule = hmi->alarms.back();
    rule.id = hmi->next_alarm_id++;
    hmi->alarms.push_back(rule);
    const std::uintmax_t grown = MeasureProjectFile(*hmi, renamed) - before;
    EXPECT_GE(grown, RecordFileBytesAtLeast(hmi->tags.back()) + RecordFileBytesAtLeast(hmi->alarms.back()));
    EXPECT_LE(grown, RecordFileBytesAtMost(hmi->tags.back()) + RecordFileBytesAtMost(hmi->alarms.back()));
    HmiWidget widget = hmi->widgets.back();
    widget.id = hmi->next_widget_id++;
    widget.text = "第二行\n";
    hmi->widgets.push_back(widget);
    EXPECT_LE(MeasureProjectFile(*hmi, renamed) - before - grown, WidgetFileBytesAtMost(*hmi, hmi->widgets.back()));
}

// The bounds count without writing: numbers of every shape stay inside them.
TEST(ProjectFileSize, RecordBoundsHoldTheWrittenText) {
    const double kValues[] = {0.0,
                              -0.0,
                              0.1,
                              -1.5,
                              1.0 / 3.0,
                              1e21,
                              -2.2250738585072014e-308,
                              5e-324,
                              123456789012345.0,
                              -999999999999999.0,
                              1e15,
                              std::numeric_limits<double>::max()};
    for (const double value : kValues) {
        HmiTag tag;
        tag.name = "名\t\"称\x01";
        tag.scale = value;
        tag.on_change_delta = -value;
        tag.id = std::numeric_limits<int>::min();
        std::string text;
        AppendRecordText(text, tag);
        EXPECT_LE(RecordTextBytesAtLeast(tag), text.size()) << value;
        EXPECT_GE(RecordTextBytesAtMost(tag), text.size()) << value;

        HmiWidget widget;
        widget.x = static_cast<float>(value);
        widget.y = -static_cast<float>(value);
        widget.vector_dash_pattern = {static_cast<float>(value), 0.3f};
        widget.custom_path.points = {{static_cast<float>(value), 1e-7f}};
        if (!std::isfinite(widget.x)) continue;
        text.clear();
        AppendRecordText(text, widget);
        EXPECT_GE(RecordTextBytesAtMost(widget), text.size()) << value;
    }
}

// The checks keep the bound of every block the edit history shares; whatever changed since,
// in a transaction, by undo or redo, or in a master the widgets take their look from, the bound
// still holds the file.
TEST(ProjectFileSize, TheKeptBoundFollowsEveryChange) {
    ScratchFolder folder;
    const fs::path file = folder / "kept.hmi";
    auto hmi = NewFileModel();
    AddEverything(*hmi);
    for (int i = 0; i < 100; ++i) {
        HmiWidget widget;
        widget.id = hmi->next_widget_id++;
        widget.page_id = hmi->pages.front().id;
        hmi->widgets.push_back(widget);
    }
    hmi->StartHistory();
    const auto holds = [&](const char* step) {
        EXPECT_GE(ProjectFileBytesAtMost(*hmi), MeasureProjectFile(*hmi, file)) << step;
    };
    holds("opened");

    hmi->BeginEdit();
    hmi->widgets[0].text.assign(100000, 'x');
    holds("typed in an open transaction");
    hmi->CommitEdit();
    holds("committed");
    hmi->BeginEdit();
    hmi->widgets[hmi->widgets.size() - 1].name.assign(50000, 'y');
    holds("next transaction");
    hmi->CommitEdit();
    hmi->BeginEdit();
    holds("shared again");

    const std::uintmax_t grown = ProjectFileBytesAtMost(*hmi);
    ASSERT_TRUE(hmi->Undo());
    ASSERT_TRUE(hmi->Undo());
    holds("undone");
    EXPECT_LT(ProjectFileBytesAtMost(*hmi), grown - 140000);
    ASSERT_TRUE(hmi->Redo());
    hmi->BeginEdit();
    holds("redone");

    // The linked widget's block is untouched; its master's look grows.
    hmi->visual_masters[0].appearance.state_texts[3].assign(80000, 'z');
    holds("master grown");
}

TEST(ProjectFileSize, OnlyAChangeThatPassesTheLimitIsRefused) {
    auto hmi = MakeModel();
    hmi->CreateSampleProject();
    // The id counters at the head may gain up to 100 bytes of digits.
    FillProjectFileTo(*hmi, 200);
    EXPECT_EQ(ProjectFileBytesAtMost(*hmi), kMaxProjectFileBytes - 200);
    EXPECT_LE(MeasureProjectFile(*hmi, "p.hmi"), kMaxProjectFileBytes - 200);
    EXPECT_EQ(ProjectFileGrowthRefusal(*hmi, 100), "");
    EXPECT_EQ(ProjectFileGrowthRefusal(*hmi, 101), ProjectFileTooLargeMessage(kMaxProjectFileBytes + 1));
    EXPECT_EQ(ProjectFileGrowthRefusal(*hmi, 5000, 4900), "");
    EXPECT_EQ(ProjectFileTooLargeMessage(70000000),
              "工程文件将达 70000000 字节（66.8 MB），超过 64MB 上限（67108864 字节）");
}

}  // namespace
