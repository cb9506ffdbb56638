// The property panel on the real workbench on an Xvfb display of the test's own: one widget of
// each kind on a page and 100,000 tags; a value box, a button, a picture and a vision start/stop
// pair chosen on the canvas show their four property pages, and the tag picker filters the whole tag list while a
// filter is typed and binds the tag picked from it. Screenshots go to the build folder's "screenshots".
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "model/project/project_model_test_support.h"
#include "model/records/enumerations.h"
#include "shell/workbench/session_project.h"
#include "shell/workbench/workbench_session_test.h"

namespace {

constexpr int kTagCount = 100000;

// Where the designer shows the centre of widget k at its first zoom (two thirds).
int WidgetX(int k) { return 343 + static_cast<int>(0.668f * (140.0f + 300.0f * static_cast<float>(k % 4))); }
int WidgetY(int k) { return 242 + static_cast<int>(0.668f * (90.0f + 160.0f * static_cast<float>(k / 4))); }

class PropertyPanelSession : public WorkbenchSessionTest<1600, 1000> {
protected:
    PropertyPanelSession() : WorkbenchSessionTest(1600, 1000) {}

    void SaveProject() {
        TestProjectModel model;
        model.NewProject();
        model.widgets.clear();
        for (int kind = 0; kind < 16; ++kind) {
            HmiWidget widget;
            widget.id = kind + 1;
            widget.page_id = model.pages.front().id;
            widget.type = kind;
            widget.name = "控件" + std::to_string(kind);
            widget.x = 40.0f + 300.0f * static_cast<float>(kind % 4);
            widget.y = 40.0f + 160.0f * static_cast<float>(kind / 4);
            widget.width = 200.0f;
            widget.height = 100.0f;
            model.widgets.push_back(widget);
        }
        model.next_widget_id = 17;
        model.tags.resize(kTagCount);
        for (int i = 0; i < kTagCount; ++i) {
            HmiTag& tag = model.tags[static_cast<std::size_t>(i)];
            tag.id = i + 1;
            tag.name = "变量" + std::to_string(i + 1);
            tag.address = "D" + std::to_string(i);
            tag.group = "分组" + std::to_string(i % 50);
            tag.writable = i % 3 != 0;
        }
        model.next_tag_id = kTagCount + 1;
        std::string message;
        ASSERT_TRUE(SaveSessionProject(model, sandbox_.work() / "properties.hmi", message)) << message;
    }
};

TEST_F(PropertyPanelSession, FourPagesOfFourKindsAndATagPickedAmongAHundredThousand) {
    SaveProject();
    running_ = sandbox_.Start({"--project", "properties.hmi"});
    const unsigned long window = display_->AwaitDrawnWindow(running_);
    ASSERT_NE(window, 0u) << sandbox_.output();
    ASSERT_TRUE(AwaitStillScreen());
    Screenshot("properties-0-page");
    const int page_x[] = {1282, 1371, 1458, 1546};
    for (const int kind : {kHmiWidgetNumericDisplay, kHmiWidgetButton, kHmiWidgetImage, kHmiWidgetVisionStartStop}) {
        Click(WidgetX(kind), WidgetY(kind), 200);
        for (int page = 0; page < 4; ++page) {
            Click(page_x[page], 191);
            Screenshot("properties-kind" + std::to_string(kind) + "-page" + std::to_string(page));
        }
    }
    Click(WidgetX(4), WidgetY(4), 400);
    Click(page_x[1], 191);
    Click(1354, 362);
    Screenshot("properties-picker-open");
    Click(1330, 401);
    Type("D9999");
    EXPECT_TRUE(AwaitStillScreen());
    Screenshot("properties-picker-filtered");
    // The eleventh match is the last tag; the save button then writes the binding.
    Click(1330, 748);
    nlohmann::json saved;
    const auto bound = [&] {
        std::ifstream file(sandbox_.work() / "properties.hmi");
        saved = nlohmann::json::parse(file, nullptr, false);
        return !saved.is_discarded() && saved["widgets"][4]["tag_id"] == kTagCount;
    };
    Click(107, 53, 0);
    EXPECT_TRUE(WaitUntil(bound, kProgramStepLimit)) << "the picked tag is bound";
    EXPECT_EQ(saved["widgets"][4]["id"], 5);
    EXPECT_EQ(CloseAndWait(window), 0) << sandbox_.output();
}

}  // namespace
