#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "app/app_test_support.h"
#include "app/project_opener.h"
#include "display/runtime_page_frames.h"
#include "model/project_io/project_saver.h"
#include "model/records/access_config.h"
#include "model/records/enumerations.h"
#include "model/storage/backup_policy.h"
#include "runtime/runtime_state.h"
#include "support/headless_gui_test.h"
#include "support/temp_folder.h"

namespace {

constexpr int kLaterTag = 99;

// A saved page with a value box bound to tag 2 and one bound to an id no tag has yet, opened
// through the program's opener and drawn as its runtime page.
class OpenedProjectTagIndex : public HeadlessGuiTest, protected RuntimePageFrames {
protected:
    void SetUp() override {
        HeadlessGuiTest::SetUp();
        saved_.NewProject();
        AddPagesAndTags();
        AddWidget(kHmiWidgetNumericDisplay, 2);
        AddWidget(kHmiWidgetNumericDisplay, kLaterTag);
        const std::filesystem::path file = folder_.path() / "page.hmi";
        std::string error;
        ASSERT_TRUE(SaveProjectFile(saved_, HmiAccessConfig{}, file, error, HmiBackupPolicy{})) << error;
        hmi = MakeHmi();
        ASSERT_TRUE(OpenProjectFile(*hmi, file, error)) << error;
    }
    void TearDown() override {
        hmi.reset();
        HeadlessGuiTest::TearDown();
    }
    HmiProjectModel& PageModel() override { return hmi ? static_cast<HmiProjectModel&>(*hmi) : saved_; }
    void DrawPage(bool designer) override {
        bool modified = false;
        hmi->DrawRuntimePage(designer, modified, false);
    }
    std::uint64_t Rebuilds() const { return hmi->runtime_state->tag_index.Rebuilds(); }

    std::unique_ptr<RuntimeHmi> hmi;

private:
    TempFolder folder_;
    TestProjectModel saved_;
};

// The opener leaves the index current, so the first frames only look up, the unbound id too.
TEST_F(OpenedProjectTagIndex, FramesOfTheOpenedPageRebuildNothing) {
    const std::uint64_t built = Rebuilds();
    EXPECT_GE(built, 1u);
    Frame();
    Frame();
    EXPECT_EQ(Rebuilds(), built);
    EXPECT_NE(hmi->FindTagToRead(2), nullptr);
    EXPECT_EQ(hmi->FindTagToRead(kLaterTag), nullptr);
    EXPECT_EQ(Rebuilds(), built);
}

// A tag renumbered in place leaves the list where it was and as long: only its revision says it
// changed. The tick takes it in, and the frame after it finds the tag under its new id without
// rebuilding; a tick with nothing changed rebuilds nothing either.
TEST_F(OpenedProjectTagIndex, TheTickTakesInAChangedTagBeforeTheFrame) {
    Frame();
    ASSERT_TRUE(hmi->RunEditStep([&] { Tag(3).id = kLaterTag; }));
    hmi->RuntimeTick();
    const std::uint64_t built = Rebuilds();
    Frame();
    EXPECT_EQ(Rebuilds(), built);
    const HmiTag* renumbered = hmi->FindTagToRead(kLaterTag);
    ASSERT_NE(renumbered, nullptr);
    EXPECT_EQ(renumbered->name, "变量3");
    EXPECT_EQ(hmi->FindTagToRead(3), nullptr);

    hmi->RuntimeTick();
    Frame();
    EXPECT_EQ(Rebuilds(), built);
}

}  // namespace
