/*
 * Drives the find and replace window for device addresses with a simulated pointer and keyboard.
 * The fixture sets up one display that reads D10 and a request to turn D10 into D20. A replacement
 * goes through preview, apply and confirmation, and the model must stay unchanged until the last
 * of these. Further tests check that running communication blocks the apply step and that typed
 * text reaches the request unaltered or is refused as a whole.
 */
#include <string>

#include <imgui_internal.h>

#include "editor/address_replace_state.h"
#include "editor/address_replace_window.h"
#include "editor_window_test.h"
#include "model/records/enumerations.h"
#include "model/text/strict_utf8.h"
#include "support/pointer_driver.h"
#include "window/string_input.h"
#include "window/typed_characters.h"

namespace {

class AddressReplaceWindow : public EditorWindowTest {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        HmiDevice device;
        device.id = 1;
        device.transport = kHmiTransportModbusTcp;
        model->devices = {device};
        HmiWidget display;
        display.id = 1;
        display.type = kHmiWidgetNumericDisplay;
        display.page_id = model->current_page_id;
        // Area "D" and address 10 together form the text D10 that the request searches for.
        display.direct_address = true;
        display.read_device = 1;
        display.read_area = "D";
        display.read_address = 10;
        model->widgets = {display};
        HmiAddressReplaceState& state = *editor.address_replace;
        state.open = true;
        state.request.scope = 2;
        state.request.find_text = "D10";
        state.request.replace_text = "D20";
        driver = std::make_unique<PointerDriver>("查找/替换地址", [this] {
            // Starts as false in every frame and is merged into `modified`, so a change made in
            // one frame is still seen after later frames that change nothing.
            bool changed = false;
            hmi::DrawAddressReplace(*model, editor, designer_host, changed);
            modified |= changed;
        });
        driver->Step();
    }

    std::unique_ptr<PointerDriver> driver;
    bool modified = false;
};

TEST_F(AddressReplaceWindow, PreviewConfirmAndApply) {
    ASSERT_TRUE(driver->Click(driver->Id("预览替换")));
    EXPECT_NE(driver->Text().find("匹配 1 · 可替换 1"), std::string::npos);
    ASSERT_TRUE(driver->Click(driver->Id("应用替换…")));
    EXPECT_NE(driver->Text().find("确认修改 1 个控件？不会向设备写值。"), std::string::npos);
    EXPECT_EQ(model->widgets[0].read_address, 10) << "nothing changes before the confirmation";
    ASSERT_TRUE(driver->Click(driver->Id("确认替换")));
    EXPECT_EQ(model->widgets[0].read_address, 20);
    EXPECT_TRUE(modified);
    EXPECT_EQ(editor.address_replace->message, "替换完成，可Ctrl+Z撤销；请保存工程");
    EXPECT_FALSE(editor.address_replace->preview_shown);
}

TEST_F(AddressReplaceWindow, RunningCommunicationAllowsOnlyThePreview) {
    designer_host.communication_running = true;
    ASSERT_TRUE(driver->Click(driver->Id("预览替换")));
    const std::string text = driver->Text();
    EXPECT_NE(text.find("通信已使能：允许预览，停止HMI通信后才能应用。"), std::string::npos);
    EXPECT_NE(text.find("停止HMI通信"), std::string::npos);
    // The button must be drawn yet disabled. Find sets `disabled` for the item it found, so the
    // two checks belong together in this order.
    EXPECT_NE(driver->Find(driver->Id("应用替换…")).x, -1.0f);
    EXPECT_TRUE(driver->disabled);
    EXPECT_EQ(model->widgets[0].read_address, 10);
}

// What is typed into the find and replace fields reaches the request byte for byte, whatever its
// plane; typing past the fields' bound is refused as a whole, with the reason.
TEST_F(AddressReplaceWindow, TypedAddressesKeepEveryCharacter) {
    // The fields already hold three bytes, "D10" and "D20", so this text fills them exactly: 3 +
    // 253 = 256. One more "D" makes 257 and is refused.
    const std::string at_bound(kMaxUnsavedTextBytes - 3, 'D');
    const struct {
        const char* name;
        std::string typed;
        bool refused;
    } cases[] = {
        {"BMP Chinese", "寄存器", false},     {"Extension B", "\xF0\xA0\xAE\xB7", false},
        {"emoji", "\xF0\x9F\x98\x80", false}, {"combining mark", "e\xCC\x81", false},
        {"up to the bound", at_bound, false}, {"past the bound", at_bound + "D", true},
    };
    ImGuiIO& io = ImGui::GetIO();
    // Tells ImGui which entry of KeysDown stands for the End key; the loop then presses it through
    // that entry.
    io.KeyMap[ImGuiKey_End] = 35;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* field : {"查找地址", "替换地址"}) {
            std::string& text = field == std::string("查找地址") ? editor.address_replace->request.find_text
                                                                 : editor.address_replace->request.replace_text;
            const std::string before = text;
            ASSERT_TRUE(driver->Click(driver->Id(field))) << field;
            // The click may put the cursor anywhere in the text. End moves it behind the last
            // character, so that the typed text is appended, as the expected value assumes.
            io.KeysDown[35] = true;
            driver->Step();
            io.KeysDown[35] = false;
            std::u32string typed;
            ASSERT_TRUE(DecodeStrictUtf8(c.typed, &typed));
            // Queues whole code points before a single step, so the field receives the input in
            // one frame and can accept or refuse it as one piece.
            for (const char32_t character : typed) QueueTypedCharacter(character);
            driver->Step();
            EXPECT_TRUE(text == (c.refused ? before : before + c.typed)) << field << ": " << text.size() << " bytes";
            EXPECT_EQ(driver->Text().find("此项最多 256 字节（UTF-8），超出的输入未接受") != std::string::npos,
                      c.refused)
                << field;
            // An active ImGui text field keeps its own copy of the text and would write it back.
            // Letting go of the field first makes the restored value stay, so each case starts
            // from three bytes again.
            ImGui::ClearActiveID();
            text = before;
        }
    }
}

}  // namespace
