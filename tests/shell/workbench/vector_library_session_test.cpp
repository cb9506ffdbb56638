// The vector library in the real editor on an Xvfb display of the test's own: opened from the
// main menu, a symbol chosen and inserted at the page centre, an SVG file chosen in the in-app
// dialog and imported, a gradient drawing refused, the tiles searched, the project saved with the
// two widgets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "display/svg/icon_corpus.h"
#include "model/project/project_model_test_support.h"
#include "model/records/enumerations.h"
#include "shell/workbench/session_project.h"
#include "shell/workbench/workbench_session_test.h"

namespace {

class VectorLibrarySession : public WorkbenchSessionTest<1280, 860> {
protected:
    VectorLibrarySession() : WorkbenchSessionTest(1200, 800) {}
};

TEST_F(VectorLibrarySession, InsertsTheChosenSymbolAndImportsAnSvgFile) {
    {
        TestProjectModel model;
        model.NewProject();
        std::string message;
        ASSERT_TRUE(SaveSessionProject(model, sandbox_.work() / "vectors.hmi", message)) << message;
    }
    running_ = sandbox_.Start({"--project", "vectors.hmi"});
    const unsigned long window = display_->AwaitDrawnWindow(running_);
    ASSERT_NE(window, 0u) << sandbox_.output();
    ASSERT_TRUE(AwaitStillScreen());
    ChooseMenuItem(168, 14, 187, 72);
    ASSERT_TRUE(AwaitStillScreen());
    Screenshot("vector-library-1-open");
    // The pump tile, then "插入页面中心".
    Click(120, 300);
    Click(125, 190);
    EXPECT_TRUE(AwaitLog("insert id=1 symbol=pump")) << sandbox_.output();
    // "SVG → 可编辑…" asks for the file in the in-app dialog.
    std::filesystem::copy_file(icon_corpus::kModules / "@mdi/svg/svg/engine.svg", sandbox_.work() / "engine.svg");
    ASSERT_TRUE(display_->ClickAndAwaitChange(135, 225, kShadedStrip)) << "no file dialog";
    ASSERT_TRUE(AwaitStillScreen());
    Screenshot("vector-library-2-choose-svg");
    Type("engine.svg");
    display_->Key("Return");
    EXPECT_TRUE(AwaitLog("SVG editable import objects=")) << sandbox_.output();
    display_->MovePointer(1000, 400);
    EXPECT_TRUE(AwaitStillScreen());
    Screenshot("vector-library-3-imported");
    // A drawing whose look needs whole-drawing compositing is refused and adds nothing.
    std::ofstream(sandbox_.work() / "gradient.svg")
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\"><defs><linearGradient id=\"g\">"
           "<stop offset=\"0\" stop-color=\"red\"/><stop offset=\"1\" stop-color=\"blue\"/></linearGradient></defs>"
           "<rect x=\"10\" y=\"10\" width=\"50\" height=\"50\" fill=\"url(#g)\"/></svg>";
    ASSERT_TRUE(display_->ClickAndAwaitChange(135, 225, kShadedStrip)) << "no file dialog";
    ASSERT_TRUE(AwaitStillScreen());
    Type("gradient.svg");
    display_->Key("Return");
    display_->MovePointer(1000, 400);
    EXPECT_TRUE(AwaitStillScreen());
    Screenshot("vector-library-3-refused");
    // The search keeps the tiles whose name or keyword holds the text.
    Click(186, 155);
    Type("fan");
    EXPECT_TRUE(AwaitStillScreen());
    Screenshot("vector-library-4-searched");
    // Closed, the library uncovers the designer with both widgets.
    Click(821, 74);
    Screenshot("vector-library-5-canvas");
    display_->Key("ctrl+s");
    TestProjectModel saved;
    std::string message;
    const bool stored = WaitUntil(
        [&] {
            return OpenSessionProject(saved, sandbox_.work() / "vectors.hmi", message) && saved.widgets.size() == 2;
        },
        kProgramStepLimit);
    EXPECT_EQ(CloseAndWait(window), 0) << sandbox_.output();
    ASSERT_TRUE(stored) << "the saved project holds " << saved.widgets.size() << " widgets " << message;
    const HmiWidget& pump = saved.widgets.front();
    EXPECT_EQ(pump.type, kHmiWidgetImage);
    EXPECT_EQ(pump.vector_symbol, 0);
    EXPECT_EQ(pump.name, "泵1");
    EXPECT_FLOAT_EQ(pump.x, 590.0f);
    EXPECT_FLOAT_EQ(pump.y, 310.0f);
    const HmiWidget& engine = saved.widgets.back();
    EXPECT_EQ(engine.vector_symbol, 24);
    EXPECT_EQ(engine.group_id, 0) << "one shape is not grouped";
    EXPECT_TRUE(engine.custom_path.IsValid());
}

}  // namespace
