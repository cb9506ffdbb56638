/*
 * Checks two setters of RuntimeHmi on offline instances: a layout preset is clamped to 0..2 and
 * flagged as changed, and a second set of host callbacks displaces the first.
 */
#include <gtest/gtest.h>

#include "action_fixture.h"
#include "display/display_state.h"

namespace {

TEST(SetEditorLayoutPresetTest, ClampsToTheRecommendedLayoutsAndAsksForARebuild) {
    for (const auto& [given, stored] : std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 2}, {5, 2}, {-1, 0}}) {
        // A fresh instance per row, since the flag raised by one row would fail the next row's
        // ASSERT_FALSE.
        std::unique_ptr<RuntimeHmi> hmi = MakeOfflineHmi();
        ASSERT_FALSE(hmi->editor_layout_preset_changed);
        hmi->SetEditorLayoutPreset(given);
        EXPECT_EQ(hmi->editor_layout_preset, stored) << given;
        EXPECT_TRUE(hmi->editor_layout_preset_changed) << given;
    }
}

TEST(InstallHostCallbacksTest, ReplacesTheCallbacksInstalledBefore) {
    std::unique_ptr<RuntimeHmi> hmi = MakeOfflineHmi();
    std::vector<std::string> calls;
    // who is copied into each callback because they outlive this call; calls is shared by
    // reference, so both sets write to one log.
    const auto install = [&](const std::string& who) {
        hmi->InstallHostCallbacks(
            [&calls, who](const std::filesystem::path& path) {
                calls.push_back(who + " load " + path.string());
                return HmiImage{};
            },
            [&calls, who] {
                calls.push_back(who + " choose");
                return std::filesystem::path("/images/" + who + ".png");
            },
            [&calls, who] { calls.push_back(who + " clear"); });
    };
    install("first");
    install("second");
    hmi->display_state->load_image("/images/a.png");
    EXPECT_EQ(hmi->choose_image_file(), std::filesystem::path("/images/second.png"));
    hmi->clear_image_cache();
    // Comparing the whole log also catches a first callback that still runs beside its
    // replacement.
    EXPECT_EQ(calls, (std::vector<std::string>{"second load /images/a.png", "second choose", "second clear"}));
}

}  // namespace
