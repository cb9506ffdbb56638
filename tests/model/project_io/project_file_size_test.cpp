#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "model/project/project_model_test_support.h"
#include "model/project_io/project_file_size.h"
#include "model/project_io/project_file_test_support.h"
#include "model/project_io/rich_project.h"

namespace {

// The measure is what every bulk change checks against the file limit: it must be the size the
// save writes, not a guess.
TEST(ProjectFileSize, TheMeasureIsTheSizeTheSaveWrites) {
    ScratchFolder folder;
    auto hmi = NewFileModel();
    AddEverything(*hmi);
    ASSERT_FALSE(hmi->access.accounts.empty());
    const std::filesystem::path file = folder / "rich.hmi";
    ASSERT_EQ(SaveTo(*hmi, file), "");
    EXPECT_EQ(MeasureProjectFile(*hmi), std::filesystem::file_size(file));

    // One more record of each list grows the file by exactly what RecordFileBytes says.
    const std::uintmax_t before = MeasureProjectFile(*hmi);
    HmiTag tag = hmi->tags.back();
    tag.id = hmi->next_tag_id++;
    tag.name = "多一个\"变量\"";
    hmi->tags.push_back(tag);
    HmiWidget widget = hmi->widgets.back();
    widget.id = hmi->next_widget_id++;
    widget.text = "第二行\n";
    hmi->widgets.push_back(widget);
    HmiAlarmRule rule = hmi->alarms.back();
    rule.id = hmi->next_alarm_id++;
    hmi->alarms.push_back(rule);
    EXPECT_EQ(MeasureProjectFile(*hmi), before + RecordFileBytes(hmi->tags.back()) +
                                            RecordFileBytes(hmi->widgets.back()) + RecordFileBytes(hmi->alarms.back()));
}

TEST(ProjectFileSize, OnlyAChangeThatPassesTheLimitIsRefused) {
    auto hmi = MakeModel();
    hmi->CreateSampleProject();
    // The id counters at the head may gain up to 100 bytes of digits.
    FillProjectFileTo(*hmi, 200);
    EXPECT_EQ(MeasureProjectFile(*hmi), kMaxProjectFileBytes - 200);
    EXPECT_EQ(ProjectFileGrowthRefusal(*hmi, 100), "");
    EXPECT_EQ(ProjectFileGrowthRefusal(*hmi, 101), ProjectFileTooLargeMessage(kMaxProjectFileBytes + 1));
    EXPECT_EQ(ProjectFileGrowthRefusal(*hmi, 5000, 4900), "");
    EXPECT_EQ(ProjectFileTooLargeMessage(70000000),
              "工程文件将达 70000000 字节（66.8 MB），超过 64MB 上限（67108864 字节）");
}

}  // namespace
