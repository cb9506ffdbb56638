/*
 * Checks that the offline preview is a separate model copied from the edited project, with every
 * role granted and no writes queued for a device. EditedProject builds the source,
 * OpenOfflinePreview stores the copy in offline_preview_instance, and the tests then change one
 * side and look at the other. The copy is taken at opening, so later edits show up only after
 * opening again.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app_test_support.h"
#include "editor/placed_widget.h"
#include "runtime/runtime_test_support.h"
#include "display/display_state.h"
#include "editor/editor_state.h"
#include "runtime/runtime_state.h"

namespace {

// An edited project with a login-required configuration and a writable PLC tag.
std::unique_ptr<RuntimeHmi> EditedProject() {
    auto hmi = MakeHmi();
    hmi->devices.push_back(UnreachableTcpDevice(1));
    hmi->tags = {WritableRegisterTag(1, 1)};
    // Withholds the engineer role in the edited project, so the roles found in the preview cannot
    // have been copied from it.
    hmi->runtime_state->access_session.ApplyConfig(LoginRequiredConfig());
    hmi->project_path = "/plant/line.hmi";
    // A stub that returns an empty image; the test only asks whether the preview has a loader too.
    hmi->display_state->load_image = [](const std::filesystem::path&) { return HmiImage{}; };
    hmi->widgets.clear();
    PlaceWidget(*hmi, 1, hmi->current_page_id, 10, 10);
    return hmi;
}

TEST(OfflinePreview, IsADisconnectedCopyWhereEveryRoleIsGranted) {
    auto hmi = EditedProject();
    ASSERT_FALSE(hmi->runtime_state->access_session.HasRole(kHmiRoleEngineer));
    hmi->OpenOfflinePreview();
    RuntimeHmi* preview = hmi->offline_preview_instance.get();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->runtime_state->offline_preview);
    EXPECT_TRUE(preview->editor_state->preview_window_open);
    EXPECT_EQ(preview->current_page_id, hmi->current_page_id);
    EXPECT_TRUE(preview->runtime_state->access_session.HasRole(kHmiRoleAdministrator));
    EXPECT_EQ(preview->project_path, hmi->project_path);
    EXPECT_TRUE(static_cast<bool>(preview->display_state->load_image));
    EXPECT_TRUE(preview->widgets == hmi->widgets);

    EXPECT_TRUE(preview->WriteTagValue(1, 7));
    EXPECT_EQ(preview->FindTag(1)->value, 7);
    EXPECT_EQ(preview->FindTag(1)->status, "离线模拟");
    EXPECT_TRUE(preview->runtime_state->pending_writes.empty()) << "nothing is queued for a device";
    EXPECT_EQ(hmi->FindTag(1)->value, 0) << "the edited project keeps its value";
}

TEST(OfflinePreview, OpeningAgainTakesTheEditsMadeSince) {
    auto hmi = EditedProject();
    hmi->OpenOfflinePreview();
    // Cleared so that the second opening has to set it again.
    hmi->offline_preview_instance->editor_state->preview_window_open = false;
    hmi->FindWidget(1)->x = 300;
    EXPECT_FLOAT_EQ(hmi->offline_preview_instance->FindWidget(1)->x, 10) << "an open preview does not follow edits";
    hmi->OpenOfflinePreview();
    // Fetched anew through the owner, since opening again may replace the instance and leave an
    // older pointer dangling.
    ASSERT_NE(hmi->offline_preview_instance, nullptr);
    EXPECT_FLOAT_EQ(hmi->offline_preview_instance->FindWidget(1)->x, 300);
    EXPECT_TRUE(hmi->offline_preview_instance->editor_state->preview_window_open);
}

}  // namespace
