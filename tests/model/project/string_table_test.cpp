/*
 * Covers the string table of the project model: adding, editing, removing and counting references
 * to localized texts, plus two helper functions. Editing runs through buffers in the model:
 * EditLocalizedText loads an entry into them, the test overwrites them, and StoreLocalizedTextEdit
 * writes them back if the key is acceptable. The selected id, loaded flag and error text belong to
 * the same shared state.
 */
#include <gtest/gtest.h>

#include "project_model_test_support.h"
#include "support/localized_text_entry.h"

namespace {

void Type(std::string& field, const char* text) { field = text; }

}  // namespace

TEST(StringTable, NewEntryTakesNextIdAndAFreeGeneratedKey) {
    auto hmi = MakeModel();
    EXPECT_EQ(hmi->AddLocalizedText(), 1);
    EXPECT_EQ(hmi->localized_texts[0].key, "text.1");
    EXPECT_TRUE(hmi->localized_texts[0].chinese.empty() && hmi->localized_texts[0].english.empty());
    EXPECT_EQ(hmi->string_table_selected_id, 1);
    EXPECT_TRUE(hmi->string_table_loaded);
    EXPECT_EQ(hmi->string_table_key, "text.1");
    EXPECT_EQ(hmi->undo_stack.size(), 1u);

    // An entry renamed by hand to the key the next one would get.
    hmi->localized_texts[0].key = "text.2";
    // The next id is 2, so the plain key would be text.2, which the first entry now holds; a
    // suffix is added instead.
    const int second = hmi->AddLocalizedText();
    ASSERT_EQ(second, 2);
    EXPECT_EQ(hmi->localized_texts[1].key, "text.2_2") << "the generated key never collides";
    EXPECT_NE(hmi->localized_texts[0].key, hmi->localized_texts[1].key);
}

TEST(StringTable, DeletedLargestIdIsReusedAndCeilingAddsNothing) {
    auto hmi = MakeModel();
    hmi->AddLocalizedText();
    hmi->AddLocalizedText();
    ASSERT_TRUE(hmi->RemoveLocalizedText(2));
    EXPECT_EQ(hmi->string_table_selected_id, 0);
    // The new id follows the largest one present: with 2 gone that is 1, so 2 is handed out again.
    EXPECT_EQ(hmi->AddLocalizedText(), 2);

    // An entry at the highest id leaves no next one. The gap between 2 and that id is not
    // searched, and the call returns 0.
    hmi->localized_texts.push_back(LocalizedEntry(HmiProjectModel::kMaxId, "max"));
    const std::size_t count = hmi->localized_texts.size();
    EXPECT_EQ(hmi->AddLocalizedText(), 0);
    EXPECT_EQ(hmi->localized_texts.size(), count);
    EXPECT_EQ(hmi->string_table_error, "字符串表编号已达上限，未新增");
}

TEST(StringTable, KeyRulesLeaveEntryUnchangedUntilFixed) {
    auto hmi = MakeModel();
    hmi->localized_texts = {LocalizedEntry(1, "main.start", "启动", "Start"),
                            LocalizedEntry(2, "main.stop", "停止", "Stop")};
    hmi->EditLocalizedText(2);
    EXPECT_EQ(hmi->string_table_chinese, "停止");
    hmi->BeginEdit();  // the workspace's frame transaction

    hmi->string_table_chinese = "停机";
    Type(hmi->string_table_key, "main.start");
    EXPECT_FALSE(hmi->StoreLocalizedTextEdit());
    EXPECT_EQ(hmi->string_table_error, "唯一键已存在，修改未应用");
    // The changed Chinese text is held back together with the refused key, so an entry is stored
    // whole or not at all.
    EXPECT_EQ(hmi->localized_texts[1], LocalizedEntry(2, "main.stop", "停止", "Stop"));

    hmi->string_table_key.clear();
    EXPECT_FALSE(hmi->StoreLocalizedTextEdit());
    EXPECT_EQ(hmi->string_table_error, "唯一键不能为空");

    // The buffer still holds the Chinese text typed before the refusals, and it is stored now with
    // the new key.
    Type(hmi->string_table_key, "Main.Start");
    ASSERT_TRUE(hmi->StoreLocalizedTextEdit()) << "keys compare case-sensitively";
    EXPECT_EQ(hmi->localized_texts[1], LocalizedEntry(2, "Main.Start", "停机", "Stop"));
    EXPECT_TRUE(hmi->string_table_error.empty());
    EXPECT_TRUE(hmi->CommitEdit());
    EXPECT_EQ(hmi->undo_stack.size(), 1u) << "the refused attempts and the fix make one step";
}

TEST(StringTable, ReferencedEntryCannotBeRemoved) {
    auto hmi = MakeModel();
    hmi->localized_texts = {LocalizedEntry(1, "a"), LocalizedEntry(2, "b")};
    HmiWidget widget;
    widget.text_resource_id = 1;
    widget.vision_start_text_resource_id = 1;
    hmi->widgets.push_back(widget);
    EXPECT_EQ(hmi->CountLocalizedTextReferences(1), 1) << "a widget referring twice counts once";
    EXPECT_FALSE(hmi->RemoveLocalizedText(1));
    EXPECT_EQ(hmi->localized_texts.size(), 2u);
    EXPECT_FALSE(hmi->RemoveLocalizedText(3));
    EXPECT_TRUE(hmi->RemoveLocalizedText(2));
}

TEST(StringTable, EditOfMissingIdSelectsNothing) {
    auto hmi = MakeModel();
    hmi->localized_texts = {LocalizedEntry(1, "a", "甲", "A")};
    hmi->EditLocalizedText(1);
    // Entry 1 is loaded first so that leftovers in the buffers would show.
    hmi->EditLocalizedText(5);
    EXPECT_EQ(hmi->string_table_selected_id, 0);
    EXPECT_EQ(hmi->string_table_key, "");
    EXPECT_EQ(hmi->string_table_english, "");
    EXPECT_TRUE(hmi->string_table_loaded);
}

TEST(StringTable, EraseKeepsOrderAndCountsRemovals) {
    // Id 1 appears twice, so the count can tell removing both from stopping at the first.
    RecordList<HmiLocalizedText> texts = {LocalizedEntry(1, "a"), LocalizedEntry(2, "b"), LocalizedEntry(1, "c"),
                                          LocalizedEntry(3, "d")};
    EXPECT_EQ(EraseLocalizedText(texts, 1), 2u);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].key, "b");
    EXPECT_EQ(texts[1].key, "d");
    EXPECT_EQ(EraseLocalizedText(texts, 9), 0u);
}

TEST(StringTable, ToLowerAsciiTouchesOnlyAsciiLetters) {
    EXPECT_EQ(ToLowerAscii("MAIN.Start_1"), "main.start_1");
    // The bytes of Ä lie outside ASCII and pass through, while the B after it is lowered.
    EXPECT_EQ(ToLowerAscii("启动 ÄB"), "启动 Äb");
    // Lowering both the text and the search word gives a search that ignores case.
    EXPECT_NE(ToLowerAscii("main.start 启动 Start").find(ToLowerAscii("MAIN")), std::string::npos);
}
