#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>

#include "comm/steady_time.h"
#include "modbus/peer_process.h"
#include "model/project/project_model_test_support.h"
#include "model/records/enumerations.h"
#include "model/settings/settings_files.h"
#include "platform/ini_store.h"
#include "runtime/recipe_binding.h"
#include "runtime/recipe_transfer_step.h"
#include "support/counting_textures.h"
#include "support/temp_folder.h"
#include "support/vision_channels.h"
#include "vision/hmi_vision_client.h"
#include "vision/vision_state.h"
#include "vision/vision_test_host.h"

namespace {

// The address of a vision tag is the key of the value it follows; source tells a result from a
// parameter.
HmiTag VisionTag(int id, int source, const std::string& key) {
    HmiTag tag;
    tag.id = id;
    tag.source = source;
    tag.address = key;
    return tag;
}

// The client of a workbench whose [Vision] Directory points at the stand-in vision program.
class VisionClientTest : public testing::Test {
protected:
    TempFolder data{"vision-client"};
    std::string directory = data.path().string();
    // Derived from the same directory that SetUp writes to the settings, so that client and
    // program meet on the same channels. Members are initialised in order of declaration, so data
    // and directory have to come first.
    std::string key = HmiVisionLink::ChannelKey(directory);
    TestProjectModel hmi;
    hmi::VisionState vision;
    CountingTextures textures;
    // The port of the last client made, owned by that client.
    TestVisionHost* host = nullptr;

    // Has to run before MakeClient, since the settings are already reflected in a client that has
    // just been made.
    void SetUp() override {
        std::filesystem::create_directories(SettingsFilePath(data.path()).parent_path());
        ASSERT_TRUE(hmi::platform::WriteIniString(SettingsFilePath(data.path()), "Vision", "Directory", directory));
        // A client binds only if this equals the project that the vision program reports; a test
        // below changes it to show that.
        hmi.bound_vision_project = "线体A";
        // Tests reach these by position: tags[0] is the result, tags[1] the parameter.
        hmi.tags = {VisionTag(1, kHmiSourceVisionResult, "result.count"),
                    VisionTag(2, kHmiSourceVisionParameter, "param.exposure")};
    }

    void TearDown() override { RemoveVisionChannels(key); }

    std::unique_ptr<HmiVisionClient> MakeClient() {
        auto made = std::make_unique<TestVisionHost>(hmi);
        // Taken before the move below, which leaves made empty. The pointer is good for as long as
        // the client lives.
        host = made.get();
        return std::make_unique<HmiVisionClient>(hmi, vision, std::move(made), "/nonexistent", data.path(), textures);
    }

    // Waiting for READY keeps a test from running frames before the program is up. The caller must
    // keep the returned object, as dropping it stops the program.
    std::unique_ptr<PeerProcess> Start(const std::string& mode = "normal") {
        auto peer = std::make_unique<PeerProcess>(std::vector<std::string>{FAKE_VISION_PROGRAM, key, mode});
        EXPECT_EQ(peer->readLine(5000), "READY");
        return peer;
    }

    // Runs frames (ticks with an image widget asking for flow 1 / node 2) until done.
    bool RunFrames(HmiVisionClient& client, const std::function<bool()>& done) {
        // A condition that does not come true costs the full three seconds and gives false, which
        // some tests expect. The condition is checked after the tick and the image request, so it
        // sees the state of the current frame.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < deadline) {
            client.Tick(true);
            host->live_image(1, 2);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

// Follows one session in order: binding and tag values, then images, then a parameter write and
// its effect on the tag.
TEST_F(VisionClientTest, BoundLinkFeedsTagsImagesAndParameterWrites) {
    auto peer = Start();
    const std::unique_ptr<HmiVisionClient> client_owner = MakeClient();
    HmiVisionClient& client = *client_owner;
    EXPECT_EQ(client.directory, directory);
    ASSERT_TRUE(RunFrames(client, [&] { return client.IsBound() && hmi.tags[0].valid; }));
    EXPECT_TRUE(vision.vision_link_live);
    EXPECT_TRUE(hmi.tags[1].valid);
    EXPECT_EQ(hmi.tags[1].value, 12.5);
    EXPECT_EQ(vision.vision_sources.size(), 3u);
    EXPECT_TRUE(host->tag_sample_times.contains(2));

    ASSERT_TRUE(RunFrames(client, [&] { return host->live_image(1, 2).texture != nullptr; }));
    // The first texture exists by now. Later frames may raise updated but not made, which would
    // mean that a texture was created anew.
    const int made = textures.made;
    ASSERT_TRUE(RunFrames(client, [&] { return textures.updated > 0; }))
        << "a new cycle of the same size overwrites the texture";
    EXPECT_EQ(textures.made, made);
    EXPECT_EQ(textures.alive.size(), 1u);

    // True means queued, not carried out. The tag first gets the status of the reply, and its
    // value turns to 40.0 once the program publishes it.
    ASSERT_TRUE(vision.vision_write_value("param.exposure", 40.0));
    EXPECT_EQ(client.status, "命令已排队，等待视觉程序确认");
    ASSERT_TRUE(RunFrames(client, [&] { return hmi.tags[1].status == "已执行"; }));
    ASSERT_TRUE(RunFrames(client, [&] { return hmi.tags[1].value == 40.0; }));
    // The tracked form returns a command id, with 0 standing for a write that was not queued.
    EXPECT_NE(vision.vision_write_tracked("param.exposure", 41.0), 0u);
}

// The link refreshes the vision tags it found in the tag list; a tag made a vision tag is found
// once the change is marked, and from then on follows its key.
TEST_F(VisionClientTest, ATagMadeAVisionTagFollowsItsKeyOnceTheChangeIsMarked) {
    // Has the key of a published result but an internal source, so the key alone must not make it
    // follow the link.
    hmi.tags.push_back(VisionTag(3, kHmiSourceInternal, "result.count"));
    auto peer = Start();
    const std::unique_ptr<HmiVisionClient> client_owner = MakeClient();
    HmiVisionClient& client = *client_owner;
    ASSERT_TRUE(RunFrames(client, [&] { return client.IsBound() && hmi.tags[0].valid; }));
    // Makes the next check meaningful: if the result itself were 0, a tag that wrongly followed it
    // would look untouched.
    ASSERT_NE(hmi.tags[0].value, 0.0);
    EXPECT_EQ(hmi.tags[2].value, 0.0) << "an internal tag does not follow the link";

    hmi.tags[2].source = kHmiSourceVisionResult;
    hmi.MarkChanged(MaskOf(RecordCollection::Tags));
    EXPECT_TRUE(RunFrames(client, [&] { return hmi.tags[2].value == hmi.tags[0].value; }));
}

// A running workbench downloading a recipe with one item on the fake program's "param.exposure":
// the runtime's transfer steps run on the transfer that the client's port hands the client.
class VisionRecipeTest : public VisionClientTest {
protected:
    void SetUp() override {
        // Comes first because the base SetUp assigns the tag list, which is adjusted below.
        VisionClientTest::SetUp();
        hmi.tags[1].writable = true;
        hmi.tags[1].value_type = kHmiValueFloat32;
        HmiRecipe recipe;
        recipe.id = 4;
        HmiRecipeItem item;
        recipe.items.push_back(item);
        hmi.recipes.push_back(recipe);
    }

    // Binds the item once the link is bound and the tag valid, as the recipe page would.
    bool StartDownload(HmiVisionClient& client, double value) {
        if (!RunFrames(client, [&] { return client.IsBound() && hmi.tags[1].valid; })) return false;
        HmiRecipeItem& item = hmi.recipes[0].items[0];
        // BindRecipeItem returns an error text; an empty one means that the item is bound.
        if (!BindRecipeItem(item, &hmi.tags[1], hmi.devices, hmi.bound_vision_project).empty()) return false;
        item.value = value;
        std::string message;
        const bool started = BeginRecipeTransfer(host->recipe_transfer, hmi.recipes[0], message);
        EXPECT_TRUE(started) << message;
        return started;
    }

    // One step of the runtime frame, for an engineer without other writes queued.
    void Step() {
        // The model is built anew for every step, while the transfer in host keeps its progress
        // between steps.
        const HmiRecipeStepModel model{
            hmi.tags.MutableAll(),       hmi.devices, hmi.bound_vision_project, nullptr, pending_writes,
            vision.vision_write_tracked, true};
        StepRecipeTransfer(host->recipe_transfer, model, hmi::SteadyNowNs());
    }

    // Frames of the vision tick and the recipe step until the transfer is no longer busy.
    bool RunTransfer(HmiVisionClient& client) {
        // The step runs inside the condition, so in each frame it follows the client's tick and
        // sees the replies which that tick took in.
        return RunFrames(client, [&] {
            Step();
            return !host->recipe_transfer.IsBusy();
        });
    }

    std::unordered_map<int, std::uint64_t> pending_writes;
};

// 33.25 has an exact 32-bit float form, so the value read back can be compared for equality.
TEST_F(VisionRecipeTest, ParameterItemIsAcknowledgedAndReadBackFromTheVisionProgram) {
    auto peer = Start();
    const std::unique_ptr<HmiVisionClient> client_owner = MakeClient();
    HmiVisionClient& client = *client_owner;
    ASSERT_TRUE(StartDownload(client, 33.25));
    ASSERT_TRUE(RunTransfer(client));
    EXPECT_EQ(host->recipe_transfer.state, HmiRecipeTransfer::kCompleted) << host->recipe_transfer.detail;
    EXPECT_EQ(host->recipe_transfer.rows[0].readback, 33.25);
    EXPECT_EQ(hmi.tags[1].status, "已执行");
}

// The transfer has a general text for the failed download, while the tag shows the program's own
// reason after "拒绝：".
TEST_F(VisionRecipeTest, RefusedParameterFailsTheDownload) {
    auto peer = Start("refuse");
    const std::unique_ptr<HmiVisionClient> client_owner = MakeClient();
    HmiVisionClient& client = *client_owner;
    ASSERT_TRUE(StartDownload(client, 33.25));
    ASSERT_TRUE(RunTransfer(client));
    EXPECT_EQ(host->recipe_transfer.detail, "写入失败，后续项未下发；已写入项不会自动回滚");
    EXPECT_EQ(host->recipe_transfer.rows[0].outcome, HmiRecipeTransferRow::kRefused);
    EXPECT_EQ(hmi.tags[1].status, "拒绝：参数越界");
}

TEST_F(VisionRecipeTest, DisablingTheLinkDuringTheItemFailsItOnTheNextFrame) {
    auto peer = Start();
    const std::unique_ptr<HmiVisionClient> client_owner = MakeClient();
    HmiVisionClient& client = *client_owner;
    ASSERT_TRUE(StartDownload(client, 33.25));
    // One step is enough to send the item and leave the transfer waiting for its reply.
    Step();
    ASSERT_EQ(host->recipe_transfer.state, HmiRecipeTransfer::kAwaitingAcknowledgement);
    // No step follows, so it is the client's tick that fails the transfer. A transfer left waiting
    // would hang on a reply from a link that is switched off.
    client.enabled = false;
    client.Tick(true);
    EXPECT_EQ(host->recipe_transfer.state, HmiRecipeTransfer::kFailed);
    EXPECT_EQ(host->recipe_transfer.detail, "视觉连接中断或工程切换，停止配方下发");
}

TEST_F(VisionClientTest, AnotherProjectIsNeverBound) {
    auto peer = Start();
    hmi.bound_vision_project = "线体X";
    const std::unique_ptr<HmiVisionClient> client_owner = MakeClient();
    HmiVisionClient& client = *client_owner;
    // Runs for the full three seconds, long enough for the link to connect, which the next check
    // confirms: connected and bound are separate states.
    EXPECT_FALSE(RunFrames(client, [&] { return client.IsBound(); }));
    EXPECT_TRUE(client.link()->IsConnected());
    EXPECT_FALSE(vision.vision_link_live);
    EXPECT_FALSE(hmi.tags[0].valid);
    EXPECT_EQ(hmi.tags[0].status, "视觉数据无效或已断开");
    EXPECT_EQ(host->live_image(1, 2).error, "视觉工程未连接或未绑定");
    // Refused in the client itself, with the reason in status; the same goes for the command
    // below.
    EXPECT_FALSE(vision.vision_write_value("param.exposure", 1.0));
    EXPECT_EQ(client.status, "视觉工程未绑定、连接失效或为只读测试，参数未写入");
    EXPECT_FALSE(client.SendCommand(kHmiVisionStart, kHmiAllVisionFlows));
    EXPECT_EQ(client.status, "视觉工程未绑定、已断开或为只读测试，操作未发送");
}

TEST_F(VisionClientTest, StoppingNeedsNoLoginButStartingNeedsAnOperator) {
    auto peer = Start();
    const std::unique_ptr<HmiVisionClient> client_owner = MakeClient();
    HmiVisionClient& client = *client_owner;
    ASSERT_TRUE(RunFrames(client, [&] { return client.IsBound(); }));
    // Set after binding, so that the role alone decides. Starting is refused and asks for a login,
    // while stopping is queued under the same role.
    host->role = kHmiRoleReadOnly;  // a login is required and nobody is logged in
    EXPECT_FALSE(client.SendCommand(kHmiVisionStart, kHmiAllVisionFlows));
    EXPECT_EQ(client.status, "请以操作员或更高权限登录");
    EXPECT_TRUE(host->login_requested);
    EXPECT_TRUE(client.SendCommand(kHmiVisionStop, kHmiAllVisionFlows));
    EXPECT_EQ(client.status, "命令已排队，等待视觉程序确认");
}

// The ribbon's "已连接" follows the link, not the image service the client installs.
TEST_F(VisionClientTest, TheLinkIsLiveOnlyWhileTheVisionProgramReportsTheProject) {
    const std::unique_ptr<HmiVisionClient> client_owner = MakeClient();
    HmiVisionClient& client = *client_owner;
    // With no program running, the tick still leaves the image service in place, so its presence
    // says nothing about the link.
    client.Tick(true);
    ASSERT_TRUE(host->live_image);
    EXPECT_FALSE(vision.vision_link_live);
    auto peer = Start();
    ASSERT_TRUE(RunFrames(client, [&] { return vision.vision_link_live; }));
    peer.reset();
    // The link counts a snapshot as alive for less than 2000 ms, so the three seconds of RunFrames
    // are enough to notice the stop.
    EXPECT_TRUE(RunFrames(client, [&] { return !vision.vision_link_live; })) << "a stopped program stays connected";
}

TEST_F(VisionClientTest, SeventeenthImageOfAFrameIsRefused) {
    const std::unique_ptr<HmiVisionClient> client = MakeClient();
    // No tick runs between these calls, so they all count towards one frame: 16 different flow and
    // node pairs fill the limit.
    for (int node = 1; node <= 16; ++node) EXPECT_EQ(host->live_image(1, node).error, "视觉工程未连接或未绑定");
    EXPECT_EQ(host->live_image(1, 16).error, "视觉工程未连接或未绑定") << "asking again does not count twice";
    EXPECT_EQ(host->live_image(1, 17).error, "当前页面最多显示16种实时图像；不限制检测流程数");
    // The limit is already reached, yet flow 0 gets the message about choosing a flow, so the
    // selection is checked first.
    EXPECT_EQ(host->live_image(0, 1).error, "请选择流程及算子");
}

TEST_F(VisionClientTest, DisabledLinkInvalidatesEveryVisionTag) {
    // Written before the client is made, which reads it then. The program runs as well, so the
    // missing values come from the switch and not from a missing program.
    ASSERT_TRUE(hmi::platform::WriteIniString(SettingsFilePath(data.path()), "Vision", "Enabled", "0"));
    auto peer = Start();
    const std::unique_ptr<HmiVisionClient> client_owner = MakeClient();
    HmiVisionClient& client = *client_owner;
    EXPECT_FALSE(client.enabled);
    client.Tick(true);
    EXPECT_FALSE(hmi.tags[0].valid);
    EXPECT_TRUE(vision.vision_values.empty());
}

}  // namespace
