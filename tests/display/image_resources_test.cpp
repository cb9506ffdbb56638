/*
 * Sets image references through hmi::SetImageReference and checks where they land: on the selected
 * picture widget, or on the current page's background when no widget is selected. Each test starts
 * from a page holding one picture, and refusals are checked by the fields staying as they were.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "display/display_test_host.h"
#include "display/runtime_display.h"
#include "model/project/project_model_test_support.h"
#include "model/records/enumerations.h"

namespace {

class ImageReferenceEdit : public ::testing::Test {
protected:
    void SetUp() override {
        model->NewProject();
        model->current_page_id = model->pages.front().id;
        HmiWidget picture;
        picture.id = 40;
        picture.page_id = model->current_page_id;
        picture.type = kHmiWidgetImage;
        picture.vector_symbol = 3;
        model->widgets = {picture};
        // Closes the set-up as its own step, so that Undo in a test returns to this picture, with
        // symbol 3 and no path, and not to an empty page.
        model->CommitEdit();
    }
    HmiWidget& Picture() { return model->widgets.front(); }
    bool SetImageReference(const std::string& reference) { return hmi::SetImageReference(*model, host, reference); }

    std::unique_ptr<TestProjectModel> model = MakeModel();
    TestDisplayHost host{*model};
};

TEST_F(ImageReferenceEdit, SelectedPictureTakesTheReferenceAsOneUndoStep) {
    host.primary_widget = 40;
    ASSERT_TRUE(SetImageReference("img/logo.png"));
    EXPECT_EQ(Picture().image_path, "img/logo.png");
    EXPECT_EQ(Picture().vector_symbol, -1);
    ASSERT_TRUE(model->Undo());
    EXPECT_EQ(Picture().image_path, "");
    EXPECT_EQ(Picture().vector_symbol, 3);

    host.primary_widget = 0;
    ASSERT_TRUE(SetImageReference("back.png"));
    EXPECT_EQ(model->pages.front().background_image, "back.png");
    ASSERT_TRUE(SetImageReference(""));
    EXPECT_EQ(model->pages.front().background_image, "") << "清除引用 empties the page's background";
}

TEST_F(ImageReferenceEdit, RefusedTargetsAndRolesChangeNothing) {
    host.primary_widget = 40;
    Picture().locked = true;
    EXPECT_FALSE(SetImageReference("a.png"));
    Picture().locked = false;
    Picture().vector_master_id = 2;
    EXPECT_FALSE(SetImageReference("a.png"));
    EXPECT_EQ(Picture().image_path, "");

    // The earlier obstacles are cleared one by one, so role 0 alone is left to cause the refusals,
    // for the widget and then for the page.
    Picture().vector_master_id = 0;
    host.role = 0;
    EXPECT_FALSE(SetImageReference("a.png"));
    host.primary_widget = 0;
    EXPECT_FALSE(SetImageReference("a.png"));
    EXPECT_EQ(Picture().image_path, "");
    EXPECT_EQ(model->pages.front().background_image, "");
}

}  // namespace
