/*
 * Draws the vision link window without a display and works it with a simulated mouse, checking the
 * effect on the client, the settings file and the project. The fixture writes a temporary folder
 * into the settings before it builds the client, so the client's link and a peer started with key
 * meet on the same channels. Find locates an item by hovering, Click presses it, and FramesUntil
 * keeps frames and client ticks running while a test waits for the peer. The editor and modified
 * flags stand for the surrounding application.
 */
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "modbus/peer_process.h"
#include "model/project/project_model_test_support.h"
#include "model/settings/settings_files.h"
#include "model/text/strict_utf8.h"
#include "platform/ini_store.h"
#include "support/headless_gui_test.h"
#include "support/temp_folder.h"
#include "support/vision_channels.h"
#include "vision/hmi_vision_client.h"
#include "vision/vision_state.h"
#include "vision/vision_test_host.h"
#include "window/typed_characters.h"

namespace {

// Refuses to create any texture, so the client can be built without a renderer.
class NoTextures final : public hmi::platform::TextureFactory {
public:
    hmi::platform::TextureResult CreateTexture(const std::uint8_t*, int, int) override { return {nullptr, "无纹理"}; }
    void ReleaseTexture(ImTextureID) override {}
};

// The window "视觉连接" drawn headless, with the mouse driven over it.
class LinkWindowTest : public HeadlessGuiTest {
protected:
    // Declared first because settings and key are computed from its path; being destroyed last, it
    // also outlives the client that uses the folder.
    TempFolder data{"vision-window"};
    std::filesystem::path settings = SettingsFilePath(data.path());
    std::string key = HmiVisionLink::ChannelKey(data.path().string());
    TestProjectModel hmi;
    hmi::VisionState vision;
    NoTextures textures;
    std::unique_ptr<HmiVisionClient> client;
    bool editor = false;
    bool modified = false;

    void SetUp() override {
        HeadlessGuiTest::SetUp();
        std::filesystem::create_directories(settings.parent_path());
        // Must come before the client is constructed, which takes its vision folder from these
        // settings.
        hmi::platform::WriteIniString(settings, "Vision", "Directory", data.path().string());
        client = std::make_unique<HmiVisionClient>(hmi, vision, std::make_unique<TestVisionHost>(hmi), data.path(),
                                                   data.path(), textures);
        client->link_window_open = true;
    }

    void TearDown() override {
        // The client goes first, closing its link before the channels are removed and while the
        // GUI context still exists. The second key belongs to the subfolder that the reconnect
        // test switches to.
        client.reset();
        for (const std::string& name : {key, HmiVisionLink::ChannelKey((data.path() / "vision").string())})
            RemoveVisionChannels(name);
        HeadlessGuiTest::TearDown();
    }

    void DrawFrame() {
        // Ticking in each frame lets the link make progress while the tests only draw.
        client->Tick(true);
        ImGui::NewFrame();
        client->DrawLinkPanel(editor, modified);
        ImGui::Render();
    }

    // Where the item with this label lies in the window (or its open modal); (-1, -1) when it is
    // not there.
    ImVec2 Find(const char* window_name, const char* label) {
        // One frame is drawn up front so that a window just opened exists before it is looked up.
        DrawFrame();
        ImGuiWindow* window = ImGui::FindWindowByName(window_name);
        if (window == nullptr) return ImVec2(-1.0f, -1.0f);
        const ImGuiID id = window->GetID(label);
        // Probes a grid 12 pixels wide and 6 high, one frame per point, and asks the GUI which
        // item is hovered. An item smaller than a cell can slip through, and the mouse is left at
        // the last point tried.
        for (float y = window->Pos.y; y < window->Pos.y + window->Size.y; y += 6.0f) {
            for (float x = window->Pos.x; x < window->Pos.x + window->Size.x; x += 12.0f) {
                ImGui::GetIO().MousePos = ImVec2(x, y);
                DrawFrame();
                if (ImGui::GetCurrentContext()->HoveredId == id) return ImVec2(x, y);
            }
        }
        return ImVec2(-1.0f, -1.0f);
    }

    bool Click(const char* window_name, const char* label) {
        const ImVec2 at = Find(window_name, label);
        if (at.x < 0) return false;
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        // Hover, press and release each get a frame of their own, because a button fires on the
        // release that follows a press. The result says only that the item was found, not that the
        // click had an effect.
        DrawFrame();
        io.MouseDown[0] = true;
        DrawFrame();
        io.MouseDown[0] = false;
        DrawFrame();
        return true;
    }

    bool FramesUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < deadline) {
            DrawFrame();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

TEST_F(LinkWindowTest, ReconnectNeedsTheVisionProgramInTheFolder) {
    const std::filesystem::path folder = data.path() / "vision";
    std::filesystem::create_directories(folder);
    const HmiVisionLink* before = client->link();
    // Deliberately roundabout, so that the text typed and the folder stored differ: the settings
    // must receive the plain path ending in "vision", while the field keeps "vision/sub/..".
    const std::string typed = (data.path() / "vision" / "sub" / "..").string();
    client->directory = typed;

    ASSERT_TRUE(Click("视觉连接", "重新连接"));
    EXPECT_EQ(client->status, "此目录没有视觉程序 Zovodiv");
    // The same pointer means that the refused reconnect left the running link in place; the
    // settings keep the old folder too.
    EXPECT_EQ(client->link(), before);
    EXPECT_EQ(hmi::platform::ReadIniString(settings, "Vision", "Directory", "", 2048), data.path().string());

    // A file of the right name is enough here, since its content is no real program.
    std::ofstream(folder / "Zovodiv") << "program";
    ASSERT_TRUE(Click("视觉连接", "重新连接"));
    EXPECT_NE(client->link(), before);
    EXPECT_EQ(hmi::platform::ReadIniString(settings, "Vision", "Directory", "", 2048), folder.string());
    EXPECT_EQ(client->directory, typed) << "the field keeps what was typed";
}

// A folder name of any plane typed into the field reaches the link and the settings byte for byte.
TEST_F(LinkWindowTest, AFolderTypedWithCharactersOfEveryPlaneIsKeptWhole) {
    ImGuiIO& io = ImGui::GetIO();
    // The key index is arbitrary; it only has to match the KeysDown index used below.
    io.KeyMap[ImGuiKey_End] = 35;
    for (const std::string name : {"视觉程序", "\xF0\xA0\xAE\xB7野家", "cafe\xCC\x81 \xF0\x9F\x98\x80"}) {
        SCOPED_TRACE(name);
        // The field still holds the previous pass's path, so the folders nest: each pass appends
        // its name to the one before.
        const std::string typed = client->directory + "/" + name;
        const std::filesystem::path folder(typed);
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "Zovodiv") << "program";

        const ImVec2 field = Find("视觉连接", "视觉程序目录");
        ASSERT_GE(field.x, 0.0f);
        io.MousePos = field;
        io.MouseDown[0] = true;
        DrawFrame();
        io.MouseDown[0] = false;
        // End moves the cursor behind the existing text, as the click may have put it anywhere;
        // the characters are then appended.
        io.KeysDown[35] = true;
        DrawFrame();
        io.KeysDown[35] = false;
        std::u32string characters;
        // The slash is typed too, since the field's text has none at its end.
        ASSERT_TRUE(DecodeStrictUtf8("/" + name, &characters));
        for (const char32_t character : characters) QueueTypedCharacter(character);
        DrawFrame();
        // Ends the edit, so the field no longer holds the input when the button is clicked.
        ImGui::ClearActiveID();
        EXPECT_TRUE(client->directory == typed) << client->directory;

        ASSERT_TRUE(Click("视觉连接", "重新连接"));
        EXPECT_TRUE(hmi::platform::ReadIniString(settings, "Vision", "Directory", "", 2048) == typed);
        // TearDown knows only the fixture's two folders, so the channels of each typed folder are
        // dropped here.
        RemoveVisionChannels(HmiVisionLink::ChannelKey(typed));
    }
}

TEST_F(LinkWindowTest, EnableSwitchIsWrittenAtOnce) {
    ASSERT_TRUE(Click("视觉连接", "启用视觉联动"));
    EXPECT_FALSE(client->enabled);
    EXPECT_EQ(hmi::platform::ReadIniString(settings, "Vision", "Enabled", "", 16), "0");
}

TEST_F(LinkWindowTest, EditorBindsAndRuntimeCommands) {
    PeerProcess peer({FAKE_VISION_PROGRAM, key, "normal"});
    ASSERT_EQ(peer.readLine(5000), "READY");
    ASSERT_TRUE(FramesUntil([&] { return client->link()->IsConnected(); }));

    // The editor flag is still false, so the click lands but must open no dialog, and the link
    // stays unbound for the next check.
    ASSERT_TRUE(Click("视觉连接", "绑定当前视觉工程"));
    EXPECT_EQ(ImGui::GetTopMostPopupModal(), nullptr) << "binding is an editor action";
    ASSERT_TRUE(Click("视觉连接", "单次"));
    EXPECT_TRUE(client->link()->pending().empty()) << "commands need a bound link";

    editor = true;
    ASSERT_TRUE(Click("视觉连接", "绑定当前视觉工程"));
    // The confirmation dialog's name is taken from the open popup, as Click finds its window by
    // name.
    ImGuiWindow* modal = ImGui::GetTopMostPopupModal();
    ASSERT_NE(modal, nullptr);
    ASSERT_TRUE(Click(modal->Name, "确认绑定"));
    EXPECT_EQ(hmi.bound_vision_project, "线体A");
    EXPECT_TRUE(modified);
    EXPECT_TRUE(client->IsBound());
    ASSERT_TRUE(Click("视觉连接", "单次"));
    // Now the link is bound, so only the editor flag can be what holds the command back.
    EXPECT_TRUE(client->link()->pending().empty()) << "an engineer in the editor sends no commands";

    editor = false;
    // Bound and out of the editor, both conditions are met, and the command is queued at last.
    ASSERT_TRUE(Click("视觉连接", "启动"));
    EXPECT_EQ(client->status, "命令已排队，等待视觉程序确认");
}

}  // namespace
