// The recipe and trend pages on the real workbench, driven with the pointer on an Xvfb display
// of the test's own: a recipe goes down to a pymodbus server and is read back, and the trend
// page draws ten thousand samples from the project's trend database. Positions are those of a
// 1200 x 800 runtime window at the screen's top left corner.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "comm/modbus_peer/peer_engine_support.h"
#include "history/trend_store.h"
#include "model/project/project_model_test_support.h"
#include "model/records/enumerations.h"
#include "platform/ini_store.h"
#include "runtime/recipe_binding.h"
#include "runtime/runtime_test_support.h"
#include "runtime/trend_time.h"
#include "shell/workbench/session_project.h"
#include "shell/workbench/stand_in_vision.h"
#include "shell/workbench/virtual_display.h"
#include "shell/workbench/workbench_sandbox.h"
#include "shell/workbench/workbench_session_test.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
namespace fs = std::filesystem;

// The trend chart's area on the screen once the page shows its history view.
constexpr int kChartLeft = 72;
constexpr int kChartRight = 1047;
constexpr int kChartTop = 436;
constexpr int kChartBottom = 729;
// A row between the chart's grid lines.
constexpr int kChartRow = 545;

// Curve pixels are coloured; the chart's background, grid and texts are greys and pale blues.
bool IsCurvePixel(std::uint32_t pixel) {
    const int red = static_cast<int>((pixel >> 16) & 0xff);
    const int green = static_cast<int>((pixel >> 8) & 0xff);
    const int blue = static_cast<int>(pixel & 0xff);
    return std::max({red, green, blue}) - std::min({red, green, blue}) >= 48;
}

class RecipeTrendSession : public WorkbenchSessionTest<1280, 860> {
protected:
    RecipeTrendSession() : WorkbenchSessionTest(1200, 800) {}

    void SetUp() override {
        WorkbenchSessionTest::SetUp();
        // A field write approval is bound to the user's key: the test signs with the key the
        // sandboxed program will read.
        if (const char* previous = getenv("XDG_CONFIG_HOME")) previous_config_ = previous;
        setenv("XDG_CONFIG_HOME", (sandbox_.root() / "config-home").c_str(), 1);
    }
    void TearDown() override {
        WorkbenchSessionTest::TearDown();
        if (previous_config_) {
            setenv("XDG_CONFIG_HOME", previous_config_->c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
    }

    unsigned long StartAndAwaitWindow(const std::vector<std::string>& arguments) {
        running_ = sandbox_.Start(arguments);
        const unsigned long window = display_->AwaitDrawnWindow(running_);
        EXPECT_TRUE(AwaitStillScreen());
        return window;
    }

    // "数据与历史" and one of its entries: "趋势" is the third, "配方" the fourth.
    static void OpenDataPage(int item_y) {
        ChooseMenuItem(374, 14, 356, item_y);
        EXPECT_TRUE(AwaitStillScreen());
    }

    static std::size_t CurvePixelsInChart() {
        int width = 0, height = 0;
        const std::vector<std::uint32_t> screen = display_->Screen(width, height);
        if (width <= kChartRight || height <= kChartBottom) return 0;
        std::size_t count = 0;
        for (int y = kChartTop; y <= kChartBottom; ++y)
            for (int x = kChartLeft; x <= kChartRight; ++x) count += IsCurvePixel(screen[y * width + x]);
        return count;
    }
    // How many times the curve crosses the chart's row from left to right.
    static int CurveCrossings() {
        int width = 0, height = 0;
        const std::vector<std::uint32_t> screen = display_->Screen(width, height);
        if (width <= kChartRight || height <= kChartRow) return 0;
        int crossings = 0;
        bool inside = false;
        for (int x = kChartLeft; x <= kChartRight; ++x) {
            const bool curve = IsCurvePixel(screen[kChartRow * width + x]);
            crossings += curve && !inside;
            inside = curve;
        }
        return crossings;
    }

    std::optional<std::string> previous_config_;
};

}  // namespace

TEST_F(RecipeTrendSession, RecipePageDownloadsToTheDevice) {
    PymodbusPeer server({"--transport", "tcp", "--framer", "socket", "--log-requests", "--port", "0"});
    ASSERT_TRUE(server.ready);
    {
        TestProjectModel model;
        model.NewProject();
        HmiDevice device = TcpDevice(1, server.port);
        device.timeout_ms = 500;
        ApproveFieldWrites(device);
        model.devices.push_back(device);
        model.tags = {PeerTag(1, 1, "4X10", 1), PeerTag(2, 1, "4X11", 1), PeerTag(3, 1, "4X12", 1)};
        HmiRecipe recipe;
        recipe.id = 1;
        recipe.name = "三项配方";
        for (int id = 1; id <= 3; ++id) {
            model.tags[id - 1].name = "参数" + std::to_string(id);
            HmiRecipeItem item;
            ASSERT_EQ(BindRecipeItem(item, &model.tags[id - 1], model.devices, model.bound_vision_project), "");
            item.value = id * 11;
            recipe.items.push_back(item);
        }
        model.recipes.push_back(recipe);
        std::string error;
        ASSERT_TRUE(SaveSessionProject(model, sandbox_.work() / "recipe.hmi", error)) << error;
    }
    const unsigned long window = StartAndAwaitWindow({"--runtime", "--auto-start", "--project", "recipe.hmi"});
    ASSERT_NE(window, 0u) << sandbox_.output();
    ASSERT_TRUE(AwaitLog("[HMI-Modbus] device=PLC 1 在线")) << sandbox_.LogText();

    // "下发配方…", then "确认下发" in its confirmation.
    OpenDataPage(122);
    RequestLog requests(server.process);
    Click(117, 619);
    Click(490, 159);
    EXPECT_TRUE(requests.WaitFor("REQ 1 6 10 11", 15000));
    EXPECT_TRUE(requests.WaitFor("REQ 1 6 11 22", 15000));
    EXPECT_TRUE(requests.WaitFor("REQ 1 6 12 33", 15000));
    EXPECT_TRUE(AwaitLog("[HMI-Recipe] start recipe=三项配方")) << sandbox_.LogText();
    EXPECT_TRUE(
        AwaitLog("[HMI-Recipe] 全部读回一致（不代表设备工艺已生效） completed=3 item=3 tag=3 command=3 "
                 "target=33 readback=33 outcome=读回一致"))
        << sandbox_.LogText();
    EXPECT_EQ(CloseAndWait(window), 0) << sandbox_.output();
}

TEST_F(RecipeTrendSession, RecipePageDownloadsAVisionParameter) {
    // The stand-in vision program publishes "param.exposure" of the vision project "线体A" on the
    // channels of a folder that the workbench's link settings name.
    const fs::path vision_folder = fs::weakly_canonical(sandbox_.work()) / "vision";
    hmi::platform::WriteIniString(settings(), "Vision", "Enabled", "1");
    hmi::platform::WriteIniString(settings(), "Vision", "Directory", vision_folder.string());
    ASSERT_TRUE(StartStandInVision(sandbox_, vision_folder));
    {
        TestProjectModel model;
        model.NewProject();
        model.bound_vision_project = "线体A";
        model.tags = {ExposureParameterTag(1)};
        HmiRecipe recipe;
        recipe.id = 1;
        recipe.name = "视觉配方";
        HmiRecipeItem item;
        ASSERT_EQ(BindRecipeItem(item, &model.tags[0], model.devices, model.bound_vision_project), "");
        item.value = 33.25;
        recipe.items.push_back(item);
        model.recipes.push_back(recipe);
        std::string error;
        ASSERT_TRUE(SaveSessionProject(model, sandbox_.work() / "vision-recipe.hmi", error)) << error;
    }
    const unsigned long window = StartAndAwaitWindow({"--runtime", "--auto-start", "--project", "vision-recipe.hmi"});
    ASSERT_NE(window, 0u) << sandbox_.output();

    // "下发配方…", then "确认下发"; the vision program applies the value and publishes it back.
    OpenDataPage(122);
    ASSERT_TRUE(display_->ClickAndAwaitChange(117, 619, {470, 152, 510, 166})) << "no confirmation asked";
    Click(490, 159);
    EXPECT_TRUE(AwaitLog("[HMI-Recipe] start recipe=视觉配方")) << sandbox_.LogText();
    EXPECT_TRUE(AwaitLog("[HMI-Recipe] 全部读回一致（不代表设备工艺已生效） completed=1 item=1 tag=1 command="))
        << sandbox_.LogText();
    EXPECT_TRUE(LogShows("target=33.25 readback=33.25 outcome=读回一致")) << sandbox_.LogText();
    EXPECT_EQ(CloseAndWait(window), 0) << sandbox_.output();
}

TEST_F(RecipeTrendSession, TrendPageDrawsTenThousandStoredSamples) {
    const fs::path project = sandbox_.work() / "trend.hmi";
    {
        TestProjectModel model;
        model.NewProject();
        HmiTag tag;
        tag.id = 1;
        tag.name = "炉温";
        tag.source = kHmiSourceInternal;
        model.tags = {tag};
        model.trend.tags = {1};
        std::string error;
        ASSERT_TRUE(SaveSessionProject(model, project, error)) << error;
    }
    // Ten rising and falling ramps of 1000 samples each, four a second, ending minutes ago.
    const std::int64_t first = hmi::NowUtcMs() - 45 * 60 * 1000;
    {
        hmi::TrendStore store(hmi::TrendStore::kDefaultRetainedRows);
        store.SetProjectPath(project);
        for (int i = 0; i < 10000; ++i) {
            ASSERT_TRUE(WaitUntil([&] { return store.Stats().pending < 200; }, kProgramStepLimit));
            hmi::TrendSample sample;
            sample.time_ms = first + i * 250;
            sample.tag = 1;
            sample.value = (i / 500) % 2 == 0 ? i % 500 : 500 - i % 500;
            sample.good = true;
            sample.name = "炉温";
            ASSERT_TRUE(store.Append({sample}));
        }
    }

    const unsigned long window = StartAndAwaitWindow({"--runtime", "--project", "trend.hmi"});
    ASSERT_NE(window, 0u) << sandbox_.output();
    OpenDataPage(97);
    // "查看" set to "历史": the last hour is the range; the chart stays empty until "查询".
    Click(207, 310);
    Click(96, 368);
    EXPECT_EQ(CurvePixelsInChart(), 0u);
    Click(95, 380);
    EXPECT_TRUE(WaitUntil([] { return CurveCrossings() == 20; }, kProgramStepLimit))
        << "the curve crosses the chart's middle " << CurveCrossings() << " times";
    EXPECT_EQ(CloseAndWait(window), 0) << sandbox_.output();

    // The program read the database and left every sample in it.
    hmi::TrendStore store(hmi::TrendStore::kDefaultRetainedRows);
    store.SetProjectPath(project);
    hmi::TrendQuery everything;
    const hmi::TrendPage page = store.Query(everything).get();
    ASSERT_TRUE(page.error.empty()) << page.error;
    EXPECT_EQ(page.samples.size(), 10000u);
    EXPECT_FALSE(page.has_more);
}
