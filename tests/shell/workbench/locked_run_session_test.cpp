// A locked production runtime driven as an operator would on an Xvfb display of the test's own:
// a recipe made in the run never keeps communication from starting, and closing offers the
// recipes' export instead of a save the runtime refuses. Positions are those of a 1200 x 800
// window at the screen's top left corner.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "comm/modbus_peer/peer_engine_support.h"
#include "model/project/project_model_test_support.h"
#include "runtime/recipe_binding.h"
#include "shell/workbench/session_project.h"
#include "shell/workbench/workbench_sandbox.h"
#include "shell/workbench/workbench_session_test.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

class LockedRunSession : public WorkbenchSessionTest<1280, 860> {
protected:
    LockedRunSession() : WorkbenchSessionTest(1200, 800) {}
};

}  // namespace

TEST_F(LockedRunSession, ARecipeMadeInTheRunNeitherBlocksTheStartNorIsLostUnasked) {
    PymodbusPeer server({"--transport", "tcp", "--framer", "socket", "--port", "0"});
    ASSERT_TRUE(server.ready);
    {
        TestProjectModel model;
        model.NewProject();
        HmiDevice device = TcpDevice(1, server.port);
        device.name = "生产线PLC";
        model.devices.push_back(device);
        HmiTag setpoint = PeerTag(1, 1, "4X10", kHmiValueInt16);
        setpoint.name = "设定";
        model.tags = {setpoint};
        HmiRecipe recipe;
        recipe.id = 1;
        recipe.name = "原配方";
        HmiRecipeItem item;
        ASSERT_EQ(BindRecipeItem(item, &model.tags[0], model.devices, model.bound_vision_project), "");
        recipe.items.push_back(item);
        model.recipes.push_back(recipe);
        model.next_recipe_id = 2;
        std::string error;
        ASSERT_TRUE(SaveSessionProject(model, sandbox_.work() / "line.hmi", error)) << error;
    }
    running_ = sandbox_.Start({"--locked-runtime", "--project", "line.hmi"});
    const unsigned long window = display_->AwaitDrawnWindow(running_);
    ASSERT_NE(window, 0u) << sandbox_.output();
    ASSERT_TRUE(AwaitStillScreen());
    // "数据与历史" / "配方", then "新增": an empty recipe, not valid yet.
    ChooseMenuItem(374, 14, 356, 122);
    ASSERT_TRUE(AwaitStillScreen());
    Click(95, 162);
    // "启动通信": the new recipe is the operator's, not the checked project's.
    Click(605, 14);
    EXPECT_TRUE(AwaitLog("start device=生产线PLC", kProgramStepLimit)) << sandbox_.LogText();

    // Closing cannot save: it says what goes and offers the recipes' export; Yes exports to the
    // proposed "配方.json" and closes.
    ASSERT_TRUE(AwaitRedrawAfter([&] { EXPECT_TRUE(display_->RequestClose(window)); })) << "no question";
    ASSERT_TRUE(AwaitRedrawAfter([] { display_->Key("y"); })) << "no save dialog";
    display_->Key("Return");
    const pid_t pid = running_;
    running_ = -1;
    EXPECT_EQ(WaitForExit(pid, kProgramStepLimit), 0) << sandbox_.LogText();
    const std::string exported = ReadText(sandbox_.work() / "配方.json");
    EXPECT_NE(exported.find("\"recipe_format\""), std::string::npos) << exported;
    EXPECT_NE(exported.find("原配方"), std::string::npos);
    EXPECT_NE(exported.find("配方 2"), std::string::npos);
}
