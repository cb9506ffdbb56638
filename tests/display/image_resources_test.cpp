#include <gtest/gtest.h>

#include "app/app_test_support.h"
#include "model/records/enumerations.h"
#include "editor/editor_state.h"
#include "runtime/runtime_state.h"

namespace {

class ImageReferenceEdit : public ::testing::Test {
protected:
    void SetUp() override
    {
        hmi = MakeHmi();
        hmi->NewProject();
        hmi->current_page_id = hmi->pages.front().id;
        HmiWidget picture;
        picture.id = 40;
        picture.page_id = hmi->current_page_id;
        picture.type = kHmiWidgetImage;
        picture.vector_symbol = 3;
        hmi->widgets = {picture};
        hmi->CommitEdit();
    }
    HmiWidget& Picture() { return hmi->widgets.front(); }

    std::unique_ptr<RuntimeHmi> hmi;
};

TEST_F(ImageReferenceEdit, SelectedPictureTakesTheReferenceAsOneUndoStep)
{
    hmi->editor_state->primary_widget_id = 40;
    ASSERT_TRUE(hmi->SetImageReference("img/logo.png"));
    EXPECT_EQ(Picture().image_path, "img/logo.png");
    EXPECT_EQ(Picture().vector_symbol, -1);
    ASSERT_TRUE(hmi->Undo());
    EXPECT_EQ(Picture().image_path, "");
    EXPECT_EQ(Picture().vector_symbol, 3);

    hmi->editor_state->primary_widget_id = 0;
    ASSERT_TRUE(hmi->SetImageReference("back.png"));
    EXPECT_EQ(hmi->pages.front().background_image, "back.png");
    ASSERT_TRUE(hmi->SetImageReference(""));
    EXPECT_EQ(hmi->pages.front().background_image, "") << "清除引用 empties the page's background";
}

TEST_F(ImageReferenceEdit, RefusedTargetsAndRolesChangeNothing)
{
    hmi->editor_state->primary_widget_id = 40;
    Picture().locked = true;
    EXPECT_FALSE(hmi->SetImageReference("a.png"));
    Picture().locked = false;
    Picture().vector_master_id = 2;
    EXPECT_FALSE(hmi->SetImageReference("a.png"));
    EXPECT_EQ(Picture().image_path, "");

    Picture().vector_master_id = 0;
    hmi->runtime_state->access_session.ApplyConfig(LoginRequiredConfig());
    EXPECT_FALSE(hmi->SetImageReference("a.png"));
    hmi->editor_state->primary_widget_id = 0;
    EXPECT_FALSE(hmi->SetImageReference("a.png"));
    EXPECT_EQ(Picture().image_path, "");
    EXPECT_EQ(hmi->pages.front().background_image, "");
}

}  // namespace
