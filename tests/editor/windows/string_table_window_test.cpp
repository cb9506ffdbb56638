/*
 * Checks the localized text table at two levels: the list, edit and delete functions called
 * directly on the model, and the real window driven by pointer and keyboard. Edits travel from the
 * string_table_* buffers through ApplyStringTableEdit into the selected entry, and CommitEdit
 * turns them into one undo step. Because all entries share those buffers, several tests watch when
 * they are reloaded and that one entry's text or history cannot reach another. The typing test
 * also carries the texts through save and reopen.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <imgui_internal.h>

#include "editor/windows/string_table_window.h"
#include "editor_window_test.h"
#include "model/project_io/project_file_reader.h"
#include "model/project_io/project_saver.h"
#include "model/text/strict_utf8.h"
#include "support/localized_text_entry.h"
#include "support/pointer_driver.h"
#include "support/temp_folder.h"
#include "window/typed_characters.h"

namespace {

// Completeness 0 shows all entries, 1 those without Chinese, 2 those without English and 3 those
// lacking at least one of the two, as the case table below shows with entries 3 and 4, 2 and 4,
// and 2, 3 and 4.
LocalizedListFilter Filter(const char* search, bool referenced_only, int completeness) {
    LocalizedListFilter filter;
    filter.search = search;
    filter.referenced_only = referenced_only;
    filter.completeness = completeness;
    return filter;
}

std::string Times(const std::string& text, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
}

// Keeps the order in which the filter returns its rows, so comparing the result with a list checks
// the order as well as the selection.
std::vector<int> ShownIds(const HmiProjectModel& model, const LocalizedListFilter& filter) {
    std::vector<int> ids;
    for (const LocalizedListRow& row : FilterLocalizedList(model, filter)) ids.push_back(row.id);
    return ids;
}

// The four entries cover each combination of present and missing Chinese and English text. Widget
// 7 refers to entry 1 through two fields and widget 8 refers to entry 3 through one, which leaves
// entries 2 and 4 unreferenced and therefore deletable. Changing an entry or a reference here
// shifts the expected ids and counts in the tests below.
class StringTableWindow : public EditorWindowTest {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        model->localized_texts = {LocalizedEntry(1, "main.start", "启动", "Start"),
                                  LocalizedEntry(2, "main.stop", "停止", ""),
                                  LocalizedEntry(3, "alarm.text", "", "Alarm"), LocalizedEntry(4, "empty", "", "")};
        HmiWidget button;
        button.id = 7;
        button.name = "启动按钮";
        button.text_resource_id = 1;
        button.vision_start_text_resource_id = 1;
        model->widgets.push_back(button);
        HmiWidget vision;
        vision.id = 8;
        vision.name = "视觉按钮";
        vision.vision_stop_text_resource_id = 3;
        model->widgets.push_back(vision);
    }

    void Draw() {
        Frame([this](bool& changed) { hmi::DrawStringTable(*model, changed); });
    }
};

}  // namespace

TEST_F(StringTableWindow, FiltersBySearchReferenceAndCompleteness) {
    struct Case {
        const char* search;
        bool referenced_only;
        int completeness;
        std::vector<int> shown;
    };
    // Conditions combine with AND. In the last case "main" matches entries 1 and 2, the reference
    // condition leaves entry 1, and completeness 3 drops it because both its texts are present, so
    // nothing remains.
    const Case cases[] = {
        {"", false, 0, {1, 2, 3, 4}},
        {"MAIN", false, 0, {1, 2}},          // ASCII letters ignore case
        {"main.start 启动", false, 0, {1}},  // across the key and the Chinese text
        {"停止", false, 0, {2}},             // Chinese compared byte for byte
        {"ALARM", false, 0, {3}},            // the English text is searched too
        {"", true, 0, {1, 3}},
        {"", false, 1, {3, 4}},
        {"", false, 2, {2, 4}},
        {"", false, 3, {2, 3, 4}},
        {"main", true, 3, {}},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(ShownIds(*model, Filter(test.search, test.referenced_only, test.completeness)), test.shown)
            << "search \"" << test.search << "\" referenced " << test.referenced_only << " completeness "
            << test.completeness;
    }
}

TEST_F(StringTableWindow, ListLinesCountsAndReferences) {
    const std::vector<LocalizedListRow> rows = FilterLocalizedList(*model, LocalizedListFilter());
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].line, "#1  main.start  [1]") << "a widget binding one entry twice counts once";
    // An entry without references gets no bracketed count at all, rather than [0].
    EXPECT_EQ(rows[1].line, "#2  main.stop  EN!");
    EXPECT_EQ(rows[3].line, "#4  empty  中!  EN!");

    // Entries 1 and 3 are referenced, 3 and 4 lack Chinese, 2 and 4 lack English. Entry 4 counts
    // in both missing totals.
    const LocalizedTableCounts counts = CountLocalizedTable(*model);
    EXPECT_EQ(counts.referenced, 2);
    EXPECT_EQ(counts.chinese_missing, 2);
    EXPECT_EQ(counts.english_missing, 2);

    // Both fields of widget 7 name entry 1, yet one reference comes back and it carries the plain
    // text field, not the vision one.
    const std::vector<LocalizedTextReference> references = FindLocalizedTextReferences(*model, 1);
    ASSERT_EQ(references.size(), 1u);
    EXPECT_EQ(references[0].widget_id, 7);
    EXPECT_STREQ(references[0].field, "文字");
    ASSERT_EQ(FindLocalizedTextReferences(*model, 3).size(), 1u);
    EXPECT_STREQ(FindLocalizedTextReferences(*model, 3)[0].field, "视觉停止文字");
}

TEST_F(StringTableWindow, OpeningLoadsTheBuffersAndAQuietFrameRecordsNothing) {
    model->string_table_open = true;
    model->string_table_selected_id = 2;
    // With the loaded flag down, the next drawn frame copies the selected entry into the edit
    // buffers and raises the flag again.
    model->string_table_loaded = false;
    Draw();
    EXPECT_NE(ImGui::FindWindowByName("字符串表"), nullptr);
    EXPECT_TRUE(model->string_table_loaded);
    EXPECT_EQ(model->string_table_key, "main.stop");
    EXPECT_EQ(model->string_table_chinese, "停止");
    EXPECT_TRUE(model->undo_stack.empty());

    model->string_table_open = false;
    model->string_table_loaded = false;
    Draw();
    EXPECT_FALSE(model->string_table_loaded) << "a closed window draws and loads nothing";
}

TEST_F(StringTableWindow, EachChangeIsOneUndoStep) {
    // Selects entry 2 and fills the buffers from it. ApplyStringTableEdit writes to the selected
    // entry, so this has to come before any buffer is changed.
    model->EditLocalizedText(2);
    // Typing over three frames while the field stays active: one step when the transaction closes.
    model->BeginEdit();
    bool changed = false;
    for (const char* typed : {"main.h", "main.hal", "main.halt"}) {
        model->string_table_key = typed;
        ApplyStringTableEdit(*model, changed);
    }
    // The flag is raised by the apply calls themselves, before the transaction is committed.
    EXPECT_TRUE(changed);
    EXPECT_TRUE(model->CommitEdit());
    EXPECT_EQ(model->undo_stack.size(), 1u);
    EXPECT_EQ(model->localized_texts[1].key, "main.halt");

    // A key already taken changes nothing and records nothing.
    changed = false;
    model->BeginEdit();
    model->string_table_key = "main.start";
    ApplyStringTableEdit(*model, changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(model->string_table_error, "唯一键已存在，修改未应用");
    // The refused key left the entry as it was, so the commit finds no difference and reports
    // false.
    EXPECT_FALSE(model->CommitEdit());

    // Adding needs no surrounding BeginEdit and CommitEdit here: the step is on the stack as soon
    // as the call returns. Ids 1 to 4 are taken, so the new entry gets id 5 and the key "text.5",
    // and it becomes the selected one.
    AddStringTableEntry(*model, changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(model->undo_stack.size(), 2u);
    EXPECT_EQ(model->localized_texts.back().key, "text.5");
    EXPECT_EQ(model->string_table_selected_id, 5);

    changed = false;
    // Acts on the selection, which is still the entry just added. Nothing refers to entry 5, so it
    // goes and the selection falls back to 0.
    DeleteStringTableEntry(*model, changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(model->undo_stack.size(), 3u);
    EXPECT_EQ(model->string_table_selected_id, 0);

    changed = false;
    // Entry 1 is bound by widget 7, which is what makes the deletion below a refusal.
    model->EditLocalizedText(1);
    DeleteStringTableEntry(*model, changed);
    EXPECT_FALSE(changed) << "a referenced entry stays";
    EXPECT_EQ(model->localized_texts.size(), 4u);

    model->BeginEdit();
    // 7 is outside the known languages and ends up as 1. Unlike adding and deleting, this change
    // is still pending when the call returns and becomes a step with the CommitEdit below.
    SetRuntimeLanguage(*model, 7, changed);
    EXPECT_EQ(model->runtime_language, 1);
    EXPECT_TRUE(changed) << "choosing English marks the project changed";
    EXPECT_TRUE(model->CommitEdit());
    EXPECT_EQ(model->undo_stack.size(), 4u);

    // Four undos take back the four steps in reverse: language, deletion, addition and the key
    // typed as "main.halt".
    ASSERT_TRUE(model->Undo());
    EXPECT_EQ(model->runtime_language, 0);
    ASSERT_TRUE(model->Undo());
    ASSERT_TRUE(model->Undo());
    ASSERT_TRUE(model->Undo());
    EXPECT_EQ(model->localized_texts[1].key, "main.stop");
}

TEST_F(StringTableWindow, SelectedIdGoneAfterUndoShowsTheEmptyEditor) {
    model->string_table_open = true;
    bool changed = false;
    AddStringTableEntry(*model, changed);
    ASSERT_EQ(model->string_table_selected_id, 5);
    // Removes entry 5 while the selection still names it, so the frame below has to cope with an
    // id that matches no entry.
    ASSERT_TRUE(model->Undo());
    Draw();
    EXPECT_EQ(model->string_table_selected_id, 5) << "the selection stays by id";
    EXPECT_EQ(model->localized_texts.size(), 4u);
    EXPECT_EQ(model->redo_stack.size(), 1u) << "drawing the empty editor changes nothing";
}

TEST_F(StringTableWindow, UndoRedoAndANewProjectReloadTheEditBuffers) {
    model->string_table_open = true;
    model->string_table_selected_id = 2;
    // Loads entry 2 into the buffers first. Applying writes the buffers back to the entry, so they
    // must hold its current texts before one of them is changed.
    Draw();
    // The buffer is set inside the frame's transaction, standing in for typing, so Frame commits
    // it as one undo step.
    Frame([this](bool& changed) {
        model->string_table_chinese = "急停";
        ApplyStringTableEdit(*model, changed);
    });
    ASSERT_EQ(model->localized_texts[1].chinese, "急停");

    ASSERT_TRUE(model->Undo());
    Draw();
    EXPECT_EQ(model->string_table_chinese, "停止") << "the boxes show the undone entry";
    // Typing in the English box after the undo must not bring the undone Chinese text back.
    Frame([this](bool& changed) {
        model->string_table_english = "Stop";
        ApplyStringTableEdit(*model, changed);
    });
    EXPECT_EQ(model->localized_texts[1].chinese, "停止");
    EXPECT_EQ(model->localized_texts[1].english, "Stop");

    // No frame is drawn between undo and redo, so the buffers are checked only against the final
    // state.
    ASSERT_TRUE(model->Undo());
    ASSERT_TRUE(model->Redo());
    Draw();
    EXPECT_EQ(model->string_table_english, "Stop") << "redo reloads as well";

    // A refused key stays typed until the entry changes under it.
    model->string_table_key = "main.start";
    Frame([this](bool& changed) { ApplyStringTableEdit(*model, changed); });
    ASSERT_FALSE(model->string_table_error.empty());
    // The refused key recorded nothing, so this undo takes back the English "Stop". No frame is
    // drawn before the two checks below, which means the buffers and the error must be refreshed
    // by the undo itself and not by the next draw.
    ASSERT_TRUE(model->Undo());
    EXPECT_EQ(model->string_table_key, "main.stop");
    EXPECT_TRUE(model->string_table_error.empty()) << "the refusal was about text no longer shown";

    model->NewProject();
    // The new project has no entry 2, so the boxes must turn blank instead of keeping the old
    // project's texts.
    Draw();
    EXPECT_EQ(model->string_table_key, "");
    EXPECT_EQ(model->string_table_chinese, "");
    EXPECT_EQ(model->string_table_english, "");
}

// Texts of every plane typed into the key and both boxes, up to the boxes' 4,096 bytes, are saved
// and come back byte for byte; a character past the bound is refused with the reason, the text kept.
TEST_F(StringTableWindow, TextsOfEveryPlaneSurviveTypingSaveAndReopen) {
    const std::string extension_b = "\xF0\xA0\xAE\xB7野家";  // 𠮷野家, U+20BB7 first
    // U+20BB7 takes four bytes in UTF-8, so 1,024 of them fill the 4,096 bytes exactly. The
    // English text of the second case reaches the same bound with three-byte characters: 1,365
    // times 3 is 4,095, and the "a" adds the last byte.
    const std::string full_of_extension_b = Times("\xF0\xA0\xAE\xB7", 1024);
    const struct {
        const char* name;
        std::string key;
        std::string chinese;
        std::string english;
    } cases[] = {
        {"Extension B", extension_b, extension_b, "Yoshinoya " + extension_b},
        {"4,096 bytes of Extension B", "k", full_of_extension_b, Times("汉", 1365) + "a"},
    };
    TempFolder folder{"string-table-planes"};
    ImGuiIO& io = ImGui::GetIO();
    // ImGui looks up the End key through this map, so slot 35 in KeysDown is what the typing
    // helper below has to press.
    io.KeyMap[ImGuiKey_End] = 35;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto project = MakeModel();
        project->StartHistory();
        project->string_table_open = true;
        bool added = false;
        AddStringTableEntry(*project, added);
        ASSERT_TRUE(added);
        // Text is typed at the end of the field, so the generated key stays in front. It is kept
        // here because the saved key is expected to be this prefix followed by the typed part.
        const std::string key = project->localized_texts.front().key;
        // Brackets each drawn frame with an edit transaction, so what is typed is committed into
        // the project that is saved later.
        PointerDriver driver("字符串表", [&project] {
            bool changed = false;
            project->BeginEdit();
            hmi::DrawStringTable(*project, changed);
            project->CommitEdit();
        });
        driver.Step();
        ImGuiID editor_scope = 0;
        // The fields live in a child window. ImGui builds a child's full name from the parent's
        // name, the given name and an ID suffix, so only the beginning can be compared.
        for (ImGuiWindow* window : GImGui->Windows)
            if (window->ParentWindow != nullptr && std::string(window->ParentWindow->Name) == "字符串表" &&
                std::string(window->Name).rfind("字符串表/localized_editor", 0) == 0)
                editor_scope = window->ID;
        ASSERT_NE(editor_scope, 0u);
        // The entry's fields are drawn under its id.
        const int entry_id = project->string_table_selected_id;
        // Same hash as PushID(int) inside the child window. The entry's id is read only after the
        // entry was added and selected.
        const ImGuiID fields_scope = ImHashData(&entry_id, sizeof entry_id, editor_scope);
        // Clicking gives the field the focus, one frame with End held moves the caret behind the
        // existing text, and the queued characters are taken in by the following frame. The key is
        // released before that frame so it is not seen as held while the text arrives.
        const auto type_at_end = [&](const char* field, const std::string& utf8) {
            ASSERT_TRUE(driver.Click(ImHashStr(field, 0, fields_scope))) << field;
            io.KeysDown[35] = true;
            driver.Step();
            io.KeysDown[35] = false;
            std::u32string typed;
            ASSERT_TRUE(DecodeStrictUtf8(utf8, &typed));
            for (const char32_t character : typed) QueueTypedCharacter(character);
            driver.Step();
        };
        type_at_end("唯一键", c.key);
        // Takes the focus from the field so that the next one starts its own edit with a fresh
        // click.
        ImGui::ClearActiveID();
        type_at_end("##localized_english", c.english);
        ImGui::ClearActiveID();
        type_at_end("##localized_chinese", c.chinese);
        // One character more than the box holds is refused as a whole, and the box says why.
        const bool full = c.chinese.size() == HmiProjectModel::kMaxLocalizedTextBytes;
        // The box already holds 4,096 bytes, so even a one-byte character is too much. The check
        // below works both ways: the reason must appear in the full case and must be absent in the
        // short one.
        if (full) type_at_end("##localized_chinese", "a");
        EXPECT_EQ(driver.Text().find("此项最多 4096 字节（UTF-8），超出的输入未接受") != std::string::npos, full);
        ImGui::ClearActiveID();

        const std::filesystem::path file = folder.path() / "texts.hmi.json";
        HmiBackupPolicy no_backup;
        no_backup.enabled = false;
        std::string error;
        ASSERT_TRUE(SaveProjectFile(*project, project->SavedAccess(), file, error, no_backup)) << error;
        const auto reopened = MakeModel();
        HmiAccessConfig access;
        ASSERT_TRUE(ReadProjectFileInto(*reopened, access, file, error)) << error;
        ASSERT_EQ(reopened->localized_texts.size(), 1u);
        const HmiLocalizedText& entry = reopened->localized_texts.front();
        // Compared inside EXPECT_TRUE so that a failure prints the short message given here
        // instead of dumping texts of 4,096 bytes.
        EXPECT_TRUE(entry.key == key + c.key) << entry.key;
        EXPECT_TRUE(entry.chinese == c.chinese) << entry.chinese.size() << " bytes, not " << c.chinese.size();
        EXPECT_TRUE(entry.english == c.english) << entry.english.size() << " bytes, not " << c.english.size();
    }
}

// The entry fields share their buffers, so each entry's fields must be items of their own: undo in
// a field never rewrites another entry with the history of the one edited before it, even when the
// two texts are the same.
TEST_F(StringTableWindow, UndoInAnEntryNeverTouchesAnother) {
    model->StartHistory();
    model->string_table_open = true;
    model->EditLocalizedText(2);
    PointerDriver driver("字符串表", [this] {
        bool changed = false;
        model->BeginEdit();
        hmi::DrawStringTable(*model, changed);
        model->CommitEdit();
    });
    ImGuiIO& io = ImGui::GetIO();
    // The tests press keys by the slots mapped here: 35 for End, 13 for Enter and 90 for Z, which
    // ImGui needs for Ctrl+Z.
    io.KeyMap[ImGuiKey_End] = 35;
    io.KeyMap[ImGuiKey_Enter] = 13;
    io.KeyMap[ImGuiKey_Z] = 90;
    // Holds the key for one frame and releases it in the next, so that a second call counts as a
    // new press. The pointer waits outside the window so that it neither clicks nor hovers a
    // field.
    const auto press = [&](int key, bool ctrl) {
        io.KeysDown[key] = true;
        driver.Step(ImVec2(-100.0f, -100.0f), false, ctrl);
        io.KeysDown[key] = false;
        driver.Step(ImVec2(-100.0f, -100.0f), false, ctrl);
    };
    // Draws a frame first so that the fields of the newly selected entry exist. The entry's id is
    // part of the hash, so the same box has a different ID for each entry.
    const auto field = [&](int entry_id) {
        driver.Step();
        ImGuiID scope = 0;
        for (ImGuiWindow* window : GImGui->Windows)
            if (window->ParentWindow != nullptr && std::string(window->ParentWindow->Name) == "字符串表" &&
                std::string(window->Name).rfind("字符串表/localized_editor", 0) == 0)
                scope = window->ID;
        return ImHashStr("##localized_english", 0, ImHashData(&entry_id, sizeof entry_id, scope));
    };
    ASSERT_TRUE(driver.Click(field(2)));
    press(35, false);
    io.AddInputCharactersUTF8("XYZ");
    driver.Step();
    // Ends the edit in entry 2, and the frame after it lets the window settle before the model is
    // read.
    ImGui::ClearActiveID();
    driver.Step();
    ASSERT_EQ(model->localized_texts[1].english, "XYZ");

    // Gives entry 4 the very text just typed into entry 2. ImGui keeps a text field's undo history
    // while the same ID comes back, so with a shared ID nothing in the text would reveal the
    // switch and Ctrl+Z would start taking "XYZ" apart.
    model->localized_texts[3].english = "XYZ";
    model->EditLocalizedText(4);
    ASSERT_TRUE(driver.Click(field(4)));
    press(35, false);
    // Entry 4 has no typing of its own to undo, so both presses must leave its text alone.
    press(90, true);
    press(90, true);
    ImGui::ClearActiveID();
    driver.Step();
    EXPECT_EQ(model->localized_texts[3].english, "XYZ");
    EXPECT_EQ(model->localized_texts[1].english, "XYZ");
}
