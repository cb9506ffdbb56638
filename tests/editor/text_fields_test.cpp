#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "editor/text_rows.h"
#include "model/project/project_model_test_support.h"
#include "model/project_io/project_file_reader.h"
#include "model/project_io/project_saver.h"
#include "model/text/strict_utf8.h"
#include "support/headless_gui_test.h"
#include "support/pointer_driver.h"
#include "support/temp_folder.h"
#include "window/kept_characters.h"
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
        io.KeyMap[ImGuiKey_Backspace] = 8;
        io.KeyMap[ImGuiKey_Enter] = 13;
        io.KeyMap[ImGuiKey_Escape] = 27;
        io.KeyMap[ImGuiKey_End] = 35;
        io.KeyMap[ImGuiKey_A] = 65;
        io.KeyMap[ImGuiKey_C] = 67;
        io.KeyMap[ImGuiKey_V] = 86;
        io.KeyMap[ImGuiKey_Y] = 89;
        io.KeyMap[ImGuiKey_Z] = 90;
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

    // The field over whichever record `shown` points at, drawn under one id for all of them, as a
    // panel for "the current record" that forgot the record's id would draw it.
    PointerDriver FieldOfCurrent(std::string** shown) {
        return PointerDriver(kFieldsWindow, [this, shown] {
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
            ImGui::SetNextWindowSize(ImVec2(600.0f, 400.0f));
            ImGui::Begin(kFieldsWindow, nullptr, ImGuiWindowFlags_NoDecoration);
            PropertyString("名称", **shown, 64);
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

// Saves the model and reads back the first widget's text.
void SaveAndReopen(const HmiProjectModel& model, const TempFolder& folder, std::string& saved) {
    const std::filesystem::path file = folder.path() / "fields.hmi.json";
    HmiBackupPolicy no_backup;
    no_backup.enabled = false;
    std::string error;
    ASSERT_TRUE(SaveProjectFile(model, model.SavedAccess(), file, error, no_backup)) << error;
    const auto reopened = MakeModel();
    HmiAccessConfig access;
    ASSERT_TRUE(ReadProjectFileInto(*reopened, access, file, error)) << error;
    ASSERT_FALSE(reopened->widgets.empty());
    saved = reopened->widgets.front().text;
}

// Bytes that are not UTF-8 never get into a field, whose every later save would then fail: the
// paste is refused with the reason, and the text saves as it was.
TEST_F(TextField, APasteOfBytesThatAreNotUtf8IsRefused) {
    const struct {
        const char* name;
        std::string pasted;
    } cases[] = {
        {"stray byte", "a\xFF"},
        {"cut sequence", "\xE6\xB3"},
        {"surrogate", "\xED\xA0\x80"},
        {"overlong", "\xC0\xAF"},
    };
    TempFolder folder{"text-field-not-utf8"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string value = "注释";
        PointerDriver driver = Field(value, kAnyTextLength);
        ASSERT_NO_FATAL_FAILURE(Enter(driver));
        Paste(driver, "泵" + c.pasted);
        EXPECT_EQ(value, "注释");
        EXPECT_NE(driver.Text().find("剪贴板中的文本含有不是 UTF-8 的字节，工程文件无法保存，未粘贴"),
                  std::string::npos);
        Paste(driver, "泵");
        EXPECT_EQ(value, "注释泵") << "a paste of text is taken after";
        ImGui::ClearActiveID();

        auto model = MakeModel();
        model->widgets.clear();
        HmiWidget widget;
        widget.id = 1;
        widget.page_id = model->current_page_id;
        widget.text = value;
        model->widgets.push_back(widget);
        std::string saved;
        ASSERT_NO_FATAL_FAILURE(SaveAndReopen(*model, folder, saved));
        EXPECT_EQ(saved, value);
    }
}

// `count` distinct characters past U+FFFF, from `first` on.
std::string DistinctBeyondThePlane(char32_t first, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) EncodeUtf8(first + static_cast<char32_t>(i), text);
    return text;
}

// A refused paste changes nothing, the program's stand-ins included: a later character past U+FFFF
// still gets one of its own, whatever the paste was refused for.
TEST_F(TextField, ARefusedPasteGivesBackTheStandInsItTook) {
    const struct {
        const char* name;
        std::size_t max_bytes;
        bool file_full;
        std::size_t pasted;
        const char* reason;
    } cases[] = {
        {"past the field's bound", 64, false, 5000, "此项最多 64 字节（UTF-8），超出的输入未接受"},
        {"past the project file's room", kAnyTextLength, true, 5000, "超过 64MB 上限"},
        {"more than all stand-ins", kAnyTextLength, false, 7000, "种界面无法直接显示的字符，新的此类字符未接受"},
    };
    char32_t next = 0x20000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto model = MakeModel();
        FillProjectFileTo(*model, 1000);
        std::optional<ProjectTextRoom> room;
        if (c.file_full)
            room.emplace([&model](std::uintmax_t added) { return ProjectFileGrowthRefusal(*model, added); });
        std::string value = "泵";
        PointerDriver driver = Field(value, c.max_bytes);
        ASSERT_NO_FATAL_FAILURE(Enter(driver));
        const std::size_t given = kept_characters::Count();
        Paste(driver, DistinctBeyondThePlane(next, c.pasted));
        next += static_cast<char32_t>(c.pasted);
        EXPECT_EQ(value, "泵");
        EXPECT_NE(driver.Text().find(c.reason), std::string::npos);
        EXPECT_EQ(kept_characters::Count(), given);

        // A character never seen before still takes one of the program's stand-ins.
        const std::string fresh = DistinctBeyondThePlane(next++, 1);
        Paste(driver, fresh);
        EXPECT_EQ(value, "泵" + fresh);
        EXPECT_EQ(kept_characters::Count(), given + 1);
        ImGui::ClearActiveID();
    }
}

// One step of what a user does to a field.
enum class Act { kType, kPaste, kBackspace, kUndo, kRedo, kLeave, kComeBack, kEscape, kSelectAll };
struct EditStep {
    Act act;
    std::string text = {};
};

// Sequences of edits through the field, each ending in a save: the file holds what the user saw
// last, and no key sequence ends the program. A refused edit leaves nothing to undo, and undo after
// coming back into a field brings back the characters the user had, never their stand-ins.
TEST_F(TextField, EditSequencesSaveWhatTheUserSaw) {
    const std::string long_text = Times("长", 40);
    const struct {
        const char* name;
        std::string stored;
        std::size_t max_bytes;  // kAnyTextLength: the project file's room bounds it
        std::vector<EditStep> steps;
        std::string saved;
    } cases[] = {
        {"refused paste, undo, type",
         "泵",
         16,
         {{Act::kType, kEmoji}, {Act::kPaste, long_text}, {Act::kUndo}, {Act::kType, "X"}},
         "泵X"},
        {"refused paste for the file's room, undo, type",
         "泵",
         kAnyTextLength,
         {{Act::kType, "\xF0\xA0\xAE\xB7"}, {Act::kPaste, Times("汉", 70000)}, {Act::kUndo}, {Act::kType, "X"}},
         "泵X"},
        {"paste of bytes not UTF-8, undo",
         "泵",
         kAnyTextLength,
         {{Act::kType, "X"}, {Act::kPaste, "\xFF"}, {Act::kUndo}},
         "泵"},
        {"refused paste over all after coming back, undo",
         "泵",
         16,
         {{Act::kType, "X"},
          {Act::kLeave},
          {Act::kComeBack},
          {Act::kSelectAll},
          {Act::kPaste, long_text},
          {Act::kUndo}},
         "泵"},
        {"paste taken, paste refused, undo the one taken",
         "泵",
         16,
         {{Act::kType, "X"}, {Act::kPaste, kExtensionB}, {Act::kPaste, long_text}, {Act::kUndo}},
         "泵X"},
        {"refused typing, undo, redo",
         std::string(14, 'a'),
         16,
         {{Act::kType, "b"}, {Act::kType, kEmoji}, {Act::kUndo}, {Act::kRedo}},
         std::string(14, 'a') + "b"},
        {"undo after coming back",
         "",
         kAnyTextLength,
         {{Act::kType, kEmoji}, {Act::kBackspace}, {Act::kLeave}, {Act::kComeBack}, {Act::kUndo}},
         kEmoji},
        {"undo after coming back, stored kept characters",
         kNulInside + "\xF0\xA0\xAE\xB7",
         kAnyTextLength,
         {{Act::kBackspace}, {Act::kLeave}, {Act::kComeBack}, {Act::kType, "\xEE\x80\x81"}, {Act::kUndo}, {Act::kUndo}},
         kNulInside + "\xF0\xA0\xAE\xB7"},
        {"redo after coming back",
         "温",
         kAnyTextLength,
         {{Act::kPaste, kCombining}, {Act::kType, kEmoji}, {Act::kUndo}, {Act::kLeave}, {Act::kComeBack}, {Act::kRedo}},
         std::string("温") + kCombining + kEmoji},
        {"escape, come back, undo the escape",
         "温度",
         kAnyTextLength,
         {{Act::kType, kExtensionB}, {Act::kEscape}, {Act::kComeBack}, {Act::kUndo}},
         std::string("温度") + kExtensionB},
        {"refused undo after coming back to a text past its bound",
         std::string(20, 'a'),
         16,
         {{Act::kBackspace}, {Act::kLeave}, {Act::kComeBack}, {Act::kUndo}, {Act::kBackspace}},
         std::string(18, 'a')},
    };
    TempFolder folder{"text-field-edits"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = MakeModel();
        model->widgets.clear();
        HmiWidget widget;
        widget.id = 1;
        widget.page_id = model->current_page_id;
        widget.text = c.stored;
        model->widgets.push_back(widget);
        if (c.max_bytes == kAnyTextLength) FillProjectFileTo(*model, 1000);
        const ProjectTextRoom room([&model](std::uintmax_t added) { return ProjectFileGrowthRefusal(*model, added); });
        std::string value = c.stored;
        PointerDriver driver = Field(value, c.max_bytes);
        ASSERT_NO_FATAL_FAILURE(Enter(driver));
        for (const EditStep& step : c.steps) {
            switch (step.act) {
            case Act::kType: ASSERT_NO_FATAL_FAILURE(Type(driver, step.text)); break;
            case Act::kPaste: Paste(driver, step.text); break;
            case Act::kBackspace: Key(driver, ImGuiKey_Backspace, false); break;
            case Act::kUndo: Key(driver, ImGuiKey_Z, true); break;
            case Act::kRedo: Key(driver, ImGuiKey_Y, true); break;
            case Act::kLeave: Key(driver, ImGuiKey_Enter, false); break;
            case Act::kComeBack: ASSERT_NO_FATAL_FAILURE(Enter(driver)); break;
            case Act::kEscape: Key(driver, ImGuiKey_Escape, false); break;
            case Act::kSelectAll: Key(driver, ImGuiKey_A, true); break;
            }
        }
        ImGui::ClearActiveID();
        driver.Step();
        model->widgets.MutableAll().front().text = value;
        std::string saved;
        ASSERT_NO_FATAL_FAILURE(SaveAndReopen(*model, folder, saved));
        EXPECT_TRUE(saved == c.saved) << saved.size() << " bytes, not " << c.saved.size();
    }
}

// How the text of a field's record can change while the user is elsewhere.
enum class Elsewhere { kWorkspaceUndo, kImport, kRenameElsewhere, kOtherRecord, kOtherRecordSameText };

// A field's kept undo history is taken up again only over the record and the text it was made on:
// whatever changed the text while the field was left, Ctrl+Z and Ctrl+Y then change nothing, typing
// goes on from what is shown, and the file holds what the user sees; the other record is untouched.
TEST_F(TextField, KeptHistoryIsUsedOnlyOnItsOwnRecordAndText) {
    const struct {
        const char* name;
        Elsewhere change;
    } cases[] = {
        {"workspace undo", Elsewhere::kWorkspaceUndo},
        {"import", Elsewhere::kImport},
        {"renamed elsewhere", Elsewhere::kRenameElsewhere},
        {"another record chosen", Elsewhere::kOtherRecord},
        {"another record of the same text", Elsewhere::kOtherRecordSameText},
    };
    TempFolder folder{"text-field-history"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string first = "配方甲";
        std::string second = "配方乙";
        std::string* shown = &first;
        PointerDriver driver = FieldOfCurrent(&shown);
        ASSERT_NO_FATAL_FAILURE(Enter(driver));
        ASSERT_NO_FATAL_FAILURE(Type(driver, "XYZ"));
        Key(driver, ImGuiKey_Backspace, false);
        Key(driver, ImGuiKey_Enter, false);
        ASSERT_EQ(first, "配方甲XY");
        switch (c.change) {
        case Elsewhere::kWorkspaceUndo: first = "配方甲"; break;
        case Elsewhere::kImport: first = "甲"; break;
        case Elsewhere::kRenameElsewhere: first = "配方甲YX"; break;
        case Elsewhere::kOtherRecord: shown = &second; break;
        case Elsewhere::kOtherRecordSameText:
            second = first;
            shown = &second;
            break;
        }
        const std::string untouched = shown == &first ? second : first;
        const std::string before = *shown;
        driver.Step();
        ASSERT_NO_FATAL_FAILURE(Enter(driver));
        for (int i = 0; i < 3; ++i) Key(driver, ImGuiKey_Z, true);
        EXPECT_EQ(*shown, before);
        Key(driver, ImGuiKey_Y, true);
        EXPECT_EQ(*shown, before);
        ASSERT_NO_FATAL_FAILURE(Type(driver, "Q"));
        Key(driver, ImGuiKey_Enter, false);
        EXPECT_EQ(*shown, before + "Q");
        EXPECT_NE(driver.Text().find(before + "Q"), std::string::npos);
        EXPECT_EQ(shown == &first ? second : first, untouched);

        auto model = MakeModel();
        model->widgets.clear();
        HmiWidget widget;
        widget.id = 1;
        widget.page_id = model->current_page_id;
        widget.text = *shown;
        model->widgets.push_back(widget);
        std::string saved;
        ASSERT_NO_FATAL_FAILURE(SaveAndReopen(*model, folder, saved));
        EXPECT_EQ(saved, *shown);
        ImGui::ClearActiveID();
    }
}

// Random key sequences over a field that two records share, as a panel for "the current record"
// draws it: typing, Backspace, pastes taken and refused, undo and redo, Enter, Escape, a click away,
// a workspace undo and a switch of record. No sequence ends the program, the record not shown never
// changes, and every save holds what the field handed its record. A fixed budget of seeds runs in
// the suite; RIDIDOD_FIELD_SEEDS asks for more.
TEST_F(TextField, RandomKeySequencesKeepEveryRecordWhole) {
    const char* asked = std::getenv("RIDIDOD_FIELD_SEEDS");
    const unsigned seeds = asked != nullptr ? static_cast<unsigned>(std::strtoul(asked, nullptr, 10)) : 12;
    const std::string typed[] = {"a", "泵", kEmoji, "\xF0\xA0\xAE\xB7", "\xEE\x80\x80", "Z9"};
    const std::string pasted[] = {kExtensionB, kCombining, kNulInside.substr(0, 2), "x\xFF", Times("长", 40)};
    TempFolder folder{"text-field-random"};
    for (unsigned seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const auto pick = [&random](std::size_t count) {
            return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
        };
        std::string records[2] = {"配方甲", "配方甲"};
        std::vector<std::string> workspace[2] = {{records[0]}, {records[1]}};
        int current = 0;
        std::string* shown = &records[0];
        PointerDriver driver = FieldOfCurrent(&shown);
        driver.Step();
        bool active = false;
        for (int step = 0; step < 60; ++step) {
            const std::string other = records[1 - current];
            const std::size_t act = pick(11);
            if (!active && act < 6) {
                ASSERT_NO_FATAL_FAILURE(Enter(driver));
                active = true;
            }
            switch (act) {
            case 0: ASSERT_NO_FATAL_FAILURE(Type(driver, typed[pick(std::size(typed))])); break;
            case 1: Key(driver, ImGuiKey_Backspace, false); break;
            case 2: Paste(driver, pasted[pick(std::size(pasted))]); break;
            case 3: Key(driver, ImGuiKey_Z, true); break;
            case 4: Key(driver, ImGuiKey_Y, true); break;
            case 5: Key(driver, ImGuiKey_A, true); break;
            case 6: Key(driver, ImGuiKey_Enter, false); break;
            case 7: Key(driver, ImGuiKey_Escape, false); break;
            case 8:
                driver.Step(ImVec2(500.0f, 300.0f), true);
                driver.Step(ImVec2(500.0f, 300.0f));
                break;
            case 9:
                ImGui::ClearActiveID();
                driver.Step();
                if (workspace[current].size() > 1) workspace[current].pop_back();
                *shown = workspace[current].back();
                break;
            case 10:
                ImGui::ClearActiveID();
                driver.Step();
                current = 1 - current;
                shown = &records[current];
                break;
            }
            if (act >= 6) active = ImGui::GetActiveID() == field;
            if (act < 10) {
                EXPECT_EQ(records[1 - current], other) << "step " << step;
            }
            EXPECT_LE(shown->size(), 64u);
            if (active) continue;
            if (workspace[current].back() != *shown) workspace[current].push_back(*shown);
            auto model = MakeModel();
            model->widgets.clear();
            HmiWidget widget;
            widget.id = 1;
            widget.page_id = model->current_page_id;
            widget.text = *shown;
            model->widgets.push_back(widget);
            std::string saved;
            ASSERT_NO_FATAL_FAILURE(SaveAndReopen(*model, folder, saved));
            ASSERT_TRUE(saved == *shown) << "step " << step;
        }
        ImGui::ClearActiveID();
    }
}

// A number field's undo history ends when the user leaves it: the GUI would take it up again over
// whatever text the number then shows, and undo past its end. Ctrl+Z after the value changed
// elsewhere changes nothing, and the program goes on.
TEST_F(TextField, NumberFieldsForgetTheirHistoryWhenLeft) {
    ForgetLeftFieldHistories(GImGui);
    static double real = 12.0;
    static int whole = 12;
    const struct {
        const char* name;
        void (*draw)();
        void (*set)(int);
        int (*get)();
    } cases[] = {
        {"double", [] { ImGui::InputDouble("数值", &real, 0.0, 0.0, "%.9g"); }, [](int v) { real = v; },
         [] { return static_cast<int>(real); }},
        {"integer", [] { ImGui::InputInt("整数", &whole, 0, 0); }, [](int v) { whole = v; }, [] { return whole; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.set(12);
        PointerDriver driver(kFieldsWindow, [this, &c] {
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
            ImGui::SetNextWindowSize(ImVec2(600.0f, 400.0f));
            ImGui::Begin(kFieldsWindow, nullptr, ImGuiWindowFlags_NoDecoration);
            c.draw();
            field = ImGui::GetItemID();
            ImGui::End();
        });
        ASSERT_NO_FATAL_FAILURE(Enter(driver));
        ASSERT_NO_FATAL_FAILURE(Type(driver, "3456"));
        Key(driver, ImGuiKey_Backspace, false);
        Key(driver, ImGuiKey_Enter, false);
        ASSERT_EQ(c.get(), 12345);
        c.set(1);
        ASSERT_NO_FATAL_FAILURE(Enter(driver));
        Key(driver, ImGuiKey_Z, true);
        Key(driver, ImGuiKey_Y, true);
        Key(driver, ImGuiKey_Enter, false);
        EXPECT_EQ(c.get(), 1);
        ImGui::ClearActiveID();
    }
}

}  // namespace
