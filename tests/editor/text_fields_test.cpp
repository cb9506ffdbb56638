#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>

#include "editor/text_rows.h"
#include "model/project/project_model_test_support.h"
#include "model/text/strict_utf8.h"
#include "support/headless_gui_test.h"
#include "support/pointer_driver.h"
#include "window/string_input.h"
#include "window/typed_characters.h"

namespace {

constexpr const char* kFieldsWindow = "Fields";
constexpr const char* kExtensionB = "\xF0\xA0\xAE\xB7野家";  // 𠮷野家, U+20BB7 first
constexpr const char* kEmoji = "\xF0\x9F\x98\x80";           // U+1F600
constexpr const char* kCombining = "e\xCC\x81";              // e and U+0301
const std::string kNulInside("Pu\0mp", 5);

std::string Times(const std::string& text, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
}

// One text field in a window, driven as a user drives it: clicked, the cursor sent to the end,
// characters typed from the keyboard, text pasted from the clipboard and copied back to it.
class TextField : public HeadlessGuiTest {
protected:
    void SetUp() override {
        HeadlessGuiTest::SetUp();
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_End] = 35;
        io.KeyMap[ImGuiKey_A] = 65;
        io.KeyMap[ImGuiKey_C] = 67;
        io.KeyMap[ImGuiKey_V] = 86;
    }

    // The clipboard is this test's string (the driver's text capture takes it over for a frame).
    void UseClipboard() {
        ImGuiIO& io = ImGui::GetIO();
        io.ClipboardUserData = this;
        io.GetClipboardTextFn = [](void* self) { return static_cast<TextField*>(self)->clipboard.c_str(); };
        io.SetClipboardTextFn = [](void* self, const char* text) { static_cast<TextField*>(self)->clipboard = text; };
    }

    PointerDriver Field(std::string& value, std::size_t max_bytes) {
        return PointerDriver(kFieldsWindow, [this, &value, max_bytes] {
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
            ImGui::SetNextWindowSize(ImVec2(600.0f, 400.0f));
            ImGui::Begin(kFieldsWindow, nullptr, ImGuiWindowFlags_NoDecoration);
            PropertyString("名称", value, max_bytes);
            field = ImGui::GetItemID();
            ImGui::End();
        });
    }

    void Key(PointerDriver& driver, int key, bool ctrl) {
        UseClipboard();
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[io.KeyMap[key]] = true;
        driver.Step(ImVec2(-100.0f, -100.0f), false, ctrl);
        io.KeysDown[io.KeyMap[key]] = false;
        driver.Step(ImVec2(-100.0f, -100.0f), false, ctrl);
    }

    // Clicks into the field and puts the cursor at its end.
    void Enter(PointerDriver& driver) {
        driver.Step();
        ASSERT_TRUE(driver.Click(field));
        Key(driver, ImGuiKey_End, false);
    }

    void Type(PointerDriver& driver, const std::string& utf8) {
        std::u32string code_points;
        ASSERT_TRUE(DecodeStrictUtf8(utf8, &code_points));
        for (const char32_t c : code_points) QueueTypedCharacter(c);
        driver.Step();
    }

    void Paste(PointerDriver& driver, const std::string& text) {
        clipboard = text;
        Key(driver, ImGuiKey_V, true);
    }

    std::string clipboard;
    ImGuiID field = 0;
};

// Every character a user types or pastes is kept, and every character already there stays,
// whatever plane it is from: the GUI's 16-bit buffers never see what they cannot hold.
TEST_F(TextField, KeepsEveryCharacterTypedPastedOrAlreadyThere) {
    const struct {
        const char* name;
        std::string stored;
        std::string typed;
        std::string pasted;
    } cases[] = {
        {"BMP Chinese", "温度", "计", "值"},
        {"Extension B typed", "", kExtensionB, ""},
        {"Extension B pasted", "", "", kExtensionB},
        {"Extension B stored, edited", kExtensionB, "X", ""},
        {"emoji", std::string("泵") + kEmoji, kEmoji, kEmoji},
        {"combining mark", kCombining, kCombining, kCombining},
        {"NUL stored", kNulInside, "X", "Y"},
        {"private use of its own", "\xEE\x80\x80", "\xEE\x80\x81", kExtensionB},
    };
    for (const auto& c : cases) {
        std::string value = c.stored;
        PointerDriver driver = Field(value, kAnyTextLength);
        Enter(driver);
        if (!c.typed.empty()) Type(driver, c.typed);
        if (!c.pasted.empty()) Paste(driver, c.pasted);
        const std::string expected = c.stored + c.typed + c.pasted;
        EXPECT_TRUE(value == expected) << c.name << ": " << value.size() << " bytes, not " << expected.size();

        // Copied out, the text is the characters themselves; a NUL byte the clipboard cannot take.
        Key(driver, ImGuiKey_A, true);
        Key(driver, ImGuiKey_C, true);
        std::string without_nul = expected;
        std::erase(without_nul, '\0');
        EXPECT_EQ(clipboard, without_nul) << c.name;
        ImGui::ClearActiveID();
    }
}

// A bound counts the text's own bytes, not those of the stand-ins it is edited as: a four-byte
// character takes four of them, and one that does not fit is refused with the reason.
TEST_F(TextField, ABoundCountsTheTextsOwnBytes) {
    const std::string full = Times("a", 4092);
    const struct {
        const char* name;
        std::string stored;
        std::string typed;
        bool refused;
    } cases[] = {
        {"Extension B fills it", full, "\xF0\xA0\xAE\xB7", false},
        {"Extension B past it", full + "a", "\xF0\xA0\xAE\xB7", true},
        {"Chinese past it", full + "aa", "汉", true},
        {"past it already, kept whole", full + kExtensionB, "X", true},
    };
    for (const auto& c : cases) {
        std::string value = c.stored;
        PointerDriver driver = Field(value, 4096);
        Enter(driver);
        if (!c.typed.empty()) Type(driver, c.typed);
        EXPECT_TRUE(value == (c.refused ? c.stored : c.stored + c.typed)) << c.name << ": " << value.size();
        EXPECT_EQ(driver.Text().find("此项最多 4096 字节（UTF-8），超出的输入未接受") != std::string::npos, c.refused)
            << c.name;
        ImGui::ClearActiveID();
    }
}

// A field without a bound of its own takes only what the project file has room for, and says so.
TEST_F(TextField, AFieldWithoutABoundRefusesWhatTheProjectFileHasNoRoomFor) {
    const auto model = MakeModel();
    FillProjectFileTo(*model, 1000);
    const ProjectTextRoom room([&model](std::uintmax_t added) { return ProjectFileGrowthRefusal(*model, added); });
    for (const std::size_t pasted : {std::size_t{100}, std::size_t{70000}}) {
        std::string value = "页面";
        PointerDriver driver = Field(value, kAnyTextLength);
        Enter(driver);
        Paste(driver, Times("汉", pasted));
        const bool refused = pasted > 1000;
        EXPECT_TRUE(value == (refused ? "页面" : "页面" + Times("汉", pasted))) << pasted << ": " << value.size();
        EXPECT_EQ(driver.Text().find("超过 64MB 上限") != std::string::npos, refused) << pasted;
        ImGui::ClearActiveID();
    }
}

}  // namespace
