// The component library on the real workbench: a component stored in the sandbox user's library
// is dragged from the "可复用组件库" window onto the designer's page and arrives there as an
// independent copy. Screenshots go to the build folder's "screenshots".
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "exchange/component_library.h"
#include "exchange/component_library_state.h"
#include "exchange/exchange_test_host.h"
#include "model/project/project_model_test_support.h"
#include "model/records/enumerations.h"
#include "shell/workbench/session_project.h"
#include "shell/workbench/workbench_session_test.h"

namespace {

class ComponentLibrarySession : public WorkbenchSessionTest<1200, 800> {
protected:
    ComponentLibrarySession() : WorkbenchSessionTest(1000, 700) {}

    // A library holding "泵组" (a lamp and a button) and an empty project to drop it into.
    void Prepare() {
        const char* previous = std::getenv("XDG_DATA_HOME");
        const std::string kept = previous != nullptr ? previous : "";
        setenv("XDG_DATA_HOME", (sandbox_.root() / "data").c_str(), 1);
        TestProjectModel source;
        source.NewProject();
        source.widgets.clear();
        HmiWidget lamp;
        lamp.id = 1;
        lamp.type = kHmiWidgetLamp;
        lamp.x = 100;
        lamp.y = 100;
        lamp.width = 80;
        lamp.height = 80;
        HmiWidget button;
        button.id = 2;
        button.type = kHmiWidgetButton;
        button.text = "启动泵";
        button.x = 200;
        button.y = 110;
        source.widgets = {lamp, button};
        hmi::ComponentLibraryState library;
        TestExchangeHost designer;
        designer.selection = {1, 2};
        std::string message;
        ASSERT_TRUE(hmi::StoreLibraryComponent(source, library, designer, "泵组", {}, message)) << message;
        if (previous != nullptr)
            setenv("XDG_DATA_HOME", kept.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");

        TestProjectModel target;
        target.NewProject();
        target.widgets.clear();
        ASSERT_TRUE(SaveSessionProject(target, sandbox_.work() / "line.hmi", message)) << message;
    }
};

TEST_F(ComponentLibrarySession, ADraggedComponentLandsOnThePage) {
    Prepare();
    running_ = sandbox_.Start({"--project", "line.hmi"});
    const unsigned long window = display_->AwaitDrawnWindow(running_);
    ASSERT_NE(window, 0u) << sandbox_.output();
    ASSERT_TRUE(AwaitStillScreen());
    Screenshot("component-0-editor");
    // The palette's "组件库…", beside "向量图库…".
    ASSERT_TRUE(ClickAndAwaitDrawn(149, 319, {500, 190, 560, 220})) << "the library did not open";
    Screenshot("component-1-library");
    // Move the library window right so that the page shows beside it, then drag the entry.
    display_->Drag(200, 74, 640, 74);
    ASSERT_TRUE(AwaitStillScreen());
    display_->Drag(528, 204, 380, 350);
    ASSERT_TRUE(AwaitStillScreen());
    Screenshot("component-2-dropped");
    display_->Key("ctrl+s");

    TestProjectModel saved;
    std::string message;
    const bool stored = WaitUntil(
        [&] { return OpenSessionProject(saved, sandbox_.work() / "line.hmi", message) && saved.widgets.size() == 2; },
        kProgramStepLimit);
    ASSERT_TRUE(stored) << "the saved project holds " << saved.widgets.size() << " widgets, not the dropped component "
                        << message;
    const HmiWidget& lamp = saved.widgets[0];
    const HmiWidget& button = saved.widgets[1];
    EXPECT_EQ(lamp.type, kHmiWidgetLamp);
    EXPECT_NEAR(lamp.x, 488.0f, 10.0f);  // where the pointer let go, in page pixels
    EXPECT_NEAR(lamp.y, 247.0f, 10.0f);
    EXPECT_EQ(button.x - lamp.x, 100.0f);
    EXPECT_EQ(button.y - lamp.y, 10.0f);
    EXPECT_TRUE(lamp.component_source.empty()) << "a drop inserts an independent copy";
    EXPECT_EQ(button.text, "启动泵");
    EXPECT_EQ(CloseAndWait(window), 0) << sandbox_.output();
}

}  // namespace
