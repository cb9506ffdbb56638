/*
 * Checks what opening a project does to an instance that is already in use: a refused open must
 * leave it as it was, and a successful one must replace the project and drop the state tied to the
 * old one. BusyLiveInstance dirties the model, undo, runtime and login state so that a reset or a
 * leak becomes visible. The refusal cases copy that state into a LiveState before the open and
 * compare a fresh copy after each attempt. The success cases plant values that differ from the
 * expected ones, open a small JSON document through OpenDocument, whose empty return means
 * success, and read each field back.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app/project_io/project_io_test_support.h"
#include "checks/check_windows_state.h"
#include "display/display_state.h"
#include "editor/device_panel_state.h"
#include "editor/editor_state.h"
#include "editor/tags/tag_list.h"
#include "editor/tags/tag_panel_state.h"
#include "exchange/component_library_state.h"
#include "history/alarm_history_store.h"
#include "history/trend_store.h"
#include "runtime/runtime_state.h"

namespace {

using Json = nlohmann::ordered_json;

// A live instance with a project, an undo step, a pending write and login switched on.
std::unique_ptr<RuntimeHmi> BusyLiveInstance(const ScratchFolder& folder) {
    // Saving and reopening first gives the instance a real project file, so its path can be
    // compared later. The dirtying must follow the open, because an open clears most of this
    // state.
    auto live = NewHmi();
    live->CreateSampleProject();
    EXPECT_EQ(SaveTo(*live, folder / "live.hmi"), "");
    std::string error;
    EXPECT_TRUE(live->OpenProject(folder / "live.hmi", error)) << error;
    // This committed round leaves exactly one undo step, which the refusal test asserts before it
    // starts.
    live->BeginEdit();
    live->widgets.front().text = "编辑中";
    EXPECT_TRUE(live->CommitEdit());
    // The second round is deliberately left without a CommitEdit, so edit_pending stays true and
    // the widget's shifted x belongs to no undo step yet.
    live->BeginEdit();
    live->widgets.front().x += 5;
    live->runtime_state->pending_writes[3] = 99;
    // The flag is set directly and not through SetRunning, so the tests see a running state
    // without starting communication by that call.
    live->runtime_state->communication_on = true;
    live->runtime_state->device_failures[1] = 2;
    live->runtime_state->tag_change_baselines[3] = 1.5;
    live->RecordAction("控件 #1", "已写入", 0);
    HmiAccessConfig access;
    access.enabled = true;
    hmi::Account admin;
    admin.name = "admin";
    admin.role = 3;
    admin.salt = std::string(32, '1');
    admin.digest = std::string(64, '2');
    access.accounts.push_back(admin);
    live->runtime_state->access_session.ApplyConfig(access);
    return live;
}

// A copy of the state an open could disturb, taken by value so that later changes to the instance
// can't reach it. Undo, redo and pending writes are held as counts, so a swap of one entry for
// another would go unnoticed. A field added here also needs a line in ExpectUnchanged.
struct LiveState {
    ProjectSnapshot model;
    std::size_t undo, redo;
    bool edit_pending;
    std::uint64_t generation;
    int next_widget_id, next_tag_id, next_page_id, next_alarm_id, current_page_id;
    std::filesystem::path project_file;
    std::size_t pending_writes;
    bool communication_on;
    HmiAccessConfig access;

    explicit LiveState(const RuntimeHmi& h)
        : model(h.CaptureSnapshot()),
          undo(h.undo_stack.size()),
          redo(h.redo_stack.size()),
          edit_pending(h.edit_pending),
          generation(h.edit_generation),
          next_widget_id(h.next_widget_id),
          next_tag_id(h.next_tag_id),
          next_page_id(h.next_page_id),
          next_alarm_id(h.next_alarm_id),
          current_page_id(h.current_page_id),
          project_file(h.ProjectFile()),
          pending_writes(h.runtime_state->pending_writes.size()),
          communication_on(h.runtime_state->communication_on),
          access(static_cast<const HmiAccessConfig&>(h.runtime_state->access_session)) {}
};

// Takes a second LiveState and compares it field by field. SnapshotDifference returns an empty
// text for equal models and otherwise its text appears in the failure.
void ExpectUnchanged(const LiveState& before, const RuntimeHmi& h) {
    const LiveState after(h);
    EXPECT_EQ(SnapshotDifference(after.model, before.model), "");
    EXPECT_EQ(after.undo, before.undo);
    EXPECT_EQ(after.redo, before.redo);
    EXPECT_EQ(after.edit_pending, before.edit_pending);
    EXPECT_EQ(after.generation, before.generation);
    EXPECT_EQ(after.next_widget_id, before.next_widget_id);
    EXPECT_EQ(after.next_tag_id, before.next_tag_id);
    EXPECT_EQ(after.next_page_id, before.next_page_id);
    EXPECT_EQ(after.next_alarm_id, before.next_alarm_id);
    EXPECT_EQ(after.current_page_id, before.current_page_id);
    EXPECT_EQ(after.project_file, before.project_file);
    EXPECT_EQ(after.pending_writes, before.pending_writes);
    EXPECT_EQ(after.communication_on, before.communication_on);
    EXPECT_TRUE(after.access == before.access);
}

// One instance goes through five failing opens in a row, each compared with the same first copy,
// so damage from an early attempt also fails the later comparisons.
TEST(RefusedOpen, LeavesModelUndoCountersLoginAndWritesAsTheyWere) {
    ScratchFolder folder;
    auto live = BusyLiveInstance(folder);
    const LiveState before(*live);
    // Without an undo step and an open edit beforehand, the comparisons could pass on an instance
    // that had nothing to lose.
    ASSERT_EQ(before.undo, 1u);
    ASSERT_TRUE(before.edit_pending);

    ScratchFolder other;
    // Refusals from every stage: the file, the reader, the masters and the last widget check.
    Json late = EmptyDocument();
    // Tag 50 and the first widget precede the bad second widget, so an open that filled the live
    // model while reading would leave them or raised id counters behind.
    late["tags"] = {{{"id", 50}}};
    late["widgets"] = {PlainWidget(1), PlainWidget(2)};
    late["widgets"][1]["vision_flow_id"] = -1;
    Json masters = EmptyDocument();
    masters["widgets"] = {PlainWidget(1)};
    masters["widgets"][0]["vector_master_id"] = 5;
    for (const std::string& text :
         {std::string("{"), std::string("{\"widgets\": [], \"version\": 9}"), masters.dump(), late.dump()}) {
        WriteText(other / "refused.hmi", text);
        std::string error;
        EXPECT_FALSE(live->OpenProject(other / "refused.hmi", error));
        EXPECT_FALSE(error.empty());
        ExpectUnchanged(before, *live);
    }
    std::string error;
    // A path that doesn't exist fails before there is any content to parse.
    EXPECT_FALSE(live->OpenProject(other / "missing.hmi", error));
    ExpectUnchanged(before, *live);
}

// Runtime, login, undo and selection state must go, while the run switch stays and the edit
// generation moves on by one.
TEST(SuccessfulOpen, StartsAFreshHistoryWithNobodyLoggedInAndNoPendingWrites) {
    ScratchFolder folder;
    auto live = BusyLiveInstance(folder);
    const std::uint64_t generation = live->edit_generation;
    live->editor_state->selected_widget_ids = {1};
    // The old project's popup page 2 is open; the opened project has a page 2 of its own.
    live->runtime_state->popup_page_id = 2;
    live->runtime_state->popup_visible = true;
    live->runtime_state->entered_popup_id = 2;
    live->runtime_state->entered_page_id = 1;
    live->runtime_state->pending_page_id = 2;

    Json document = EmptyDocument();
    // In nlohmann's brace syntax a list of string-keyed pairs becomes an object, so this is an
    // array of two objects: page 1, and page 2 marked as a popup.
    document["pages"] = {{{"id", 1}}, {{"id", 2}, {"popup", 1}}};
    document["widgets"] = {PlainWidget(8)};
    ASSERT_EQ(OpenDocument(*live, folder, document), "");
    // Page 2 exists in both projects, so a kept id would still resolve and show the wrong page;
    // the ids must therefore return to 0.
    EXPECT_EQ(live->runtime_state->popup_page_id, 0);
    EXPECT_FALSE(live->runtime_state->popup_visible);
    EXPECT_EQ(live->runtime_state->entered_popup_id, 0);
    EXPECT_EQ(live->runtime_state->entered_page_id, 0);
    EXPECT_EQ(live->runtime_state->pending_page_id, 0);
    EXPECT_TRUE(live->undo_stack.empty());
    EXPECT_TRUE(live->redo_stack.empty());
    EXPECT_FALSE(live->edit_pending);
    EXPECT_TRUE(live->runtime_state->pending_writes.empty());
    EXPECT_TRUE(live->runtime_state->device_failures.empty());
    EXPECT_TRUE(live->runtime_state->tag_change_baselines.empty());
    EXPECT_TRUE(live->runtime_state->action_trace.empty()) << "the session trace starts anew with the project";
    // Opening stops the lanes but leaves the run switch to the caller.
    EXPECT_TRUE(live->runtime_state->communication_on);
    EXPECT_TRUE(live->editor_state->selected_widget_ids.empty());
    EXPECT_FALSE(live->runtime_state->access_session.enabled);
    EXPECT_EQ(live->edit_generation, generation + 1);
    EXPECT_EQ(live->widgets.size(), 1u);
    // The document's largest widget id is 8, so the next one is 9.
    EXPECT_EQ(live->next_widget_id, 9);
    EXPECT_EQ(live->ProjectFile(), folder / "project.hmi");
    EXPECT_TRUE(live->display_state->image_cache_refresh_requested);
    ASSERT_TRUE(live->alarm_history_store);
    // The store's file name is the whole project file name plus .sqlite, in a folder beside the
    // project, so the old project's history isn't continued.
    EXPECT_EQ(live->alarm_history_store->DatabasePath(), folder / "alarm_history" / "project.hmi.sqlite");
    ASSERT_TRUE(live->trend_store);
    EXPECT_EQ(live->trend_store->DatabasePath(), folder / "trend_history" / "project.hmi.sqlite");
}

// Each field gets a value other than the one expected after the open, for example zoom 2.5 against
// 0 and fit frames 0 against 3, so a dropped reset fails here.
TEST(SuccessfulOpen, DropsTheEditorAndCheckWindowStateOfThePreviousProject) {
    ScratchFolder folder;
    auto live = BusyLiveInstance(folder);
    live->editor_state->device_panel->browse_device = 4;
    live->editor_state->device_panel->browse_result.items.resize(1);
    live->editor_state->device_panel->password_device = 4;
    live->editor_state->device_panel->password = {'s', 'e', 'c', 'r', 'e', 't'};
    live->check_windows->plc_read_test.active = true;
    live->check_windows->plc_read_test.result = "读取成功";
    live->check_windows->connection_check_status = "2 个问题";
    live->check_windows->build_precheck_issues.resize(3);
    live->editor_state->designer_zoom = 2.5f;
    live->editor_state->canvas_fit_frames = 0;
    // A widget located (an alarm's or a check's "定位") and not shown yet.
    live->editor_state->designer_reveal_widget_id = 7;
    live->offline_preview_instance = NewHmi();
    live->editor_state->preview_window_open = true;
    live->editor_state->full_properties_open = true;
    live->editor_state->pending_widget_type = 9;
    live->editor_state->pending_vector_symbol = 4;
    live->component_library->component_drag_path = "kit/component.hmic";
    // A tag list chosen for the old project's device is still being read.
    std::ofstream(folder / "tags.csv", std::ios::binary) << "name,address\nPump,D1\n";
    live->editor_state->tag_panel->reading = StartReadingTagList(folder / "tags.csv");
    live->editor_state->tag_panel->reading_device = 1;
    live->editor_state->tag_panel->import_status = "正在读取标签文件…";

    ASSERT_EQ(OpenDocument(*live, folder, EmptyDocument()), "");
    // The handle itself is checked, so the result doesn't depend on whether the background read
    // had finished by then.
    EXPECT_FALSE(live->editor_state->tag_panel->reading.valid()) << "the old project's list never reaches this one";
    EXPECT_TRUE(live->editor_state->tag_panel->import_status.empty());
    EXPECT_EQ(live->editor_state->device_panel->browse_device, -1);
    EXPECT_TRUE(live->editor_state->device_panel->browse_result.items.empty());
    EXPECT_EQ(live->editor_state->device_panel->password_device, -1);
    EXPECT_EQ(live->editor_state->device_panel->password, "");
    EXPECT_FALSE(live->check_windows->plc_read_test.active);
    EXPECT_TRUE(live->check_windows->plc_read_test.result.empty());
    EXPECT_TRUE(live->check_windows->connection_check_status.empty());
    // The old findings are cleared and a new check is requested together; clearing alone would
    // leave the new project looking as if it had no issues.
    EXPECT_TRUE(live->check_windows->connection_check_requested);
    EXPECT_TRUE(live->check_windows->build_precheck_issues.empty());
    EXPECT_TRUE(live->check_windows->build_precheck_requested);
    EXPECT_EQ(live->editor_state->designer_zoom, 0.0f);
    EXPECT_EQ(live->editor_state->canvas_fit_frames, 3);
    EXPECT_EQ(live->editor_state->designer_reveal_widget_id, 0) << "the new project's widget 7 is another";
    EXPECT_FALSE(live->offline_preview_instance);
    EXPECT_FALSE(live->editor_state->preview_window_open);
    EXPECT_FALSE(live->editor_state->full_properties_open);
    // A drag begun in the old project would otherwise land in the new one at the next release.
    EXPECT_EQ(live->editor_state->pending_widget_type, -1);
    EXPECT_EQ(live->editor_state->pending_vector_symbol, -1);
    EXPECT_TRUE(live->component_library->component_drag_path.empty());
}

// The model's reader makes these counters one above the largest id; the open keeps the live
// instance's when larger, so no id already handed out comes round again.
TEST(SuccessfulOpen, MasterRecipeAndMacroCountersNeverGoDown) {
    ScratchFolder folder;
    auto hmi = NewHmi();
    // Three different values show up a mix-up between the counters.
    hmi->next_visual_master_id = 40;
    hmi->next_recipe_id = 30;
    hmi->next_restricted_macro_id = 20;
    Json document = EmptyDocument();
    // The file asks for 2 while the instance stands at 30, so the larger, 30, must win.
    document["next_recipe_id"] = 2;
    ASSERT_EQ(OpenDocument(*hmi, folder, document), "");
    EXPECT_EQ(hmi->next_visual_master_id, 40);
    EXPECT_EQ(hmi->next_recipe_id, 30);
    EXPECT_EQ(hmi->next_restricted_macro_id, 20);
}

// Each refused document differs from an accepted one in a single place, so the refusal can be put
// down to that change.
TEST(RefusedOpen, MasterBlockRefusalsLeaveTheOpenedMastersInPlace) {
    ScratchFolder folder;
    auto saved = NewFileModel();
    HmiVisualMaster valve;
    valve.id = 1;
    valve.name = "阀门";
    HmiVisualMaster pump = valve;
    pump.id = 2;
    pump.name = "泵";
    saved->visual_masters = {valve, pump};
    saved->next_visual_master_id = 3;
    HmiWidget widget;
    widget.id = 1;
    widget.page_id = 1;
    widget.type = kHmiWidgetImage;
    widget.vector_symbol = 4;
    widget.vector_master_id = 1;
    saved->widgets = {widget};
    saved->next_widget_id = 2;
    ASSERT_EQ(SaveTo(*saved, folder / "m.hmi"), "");
    // Editing the saver's own output keeps everything but the changed entry in the form the reader
    // accepts.
    const auto document = Json::parse(ReadText(folder / "m.hmi"));

    auto opened = NewHmi();
    ASSERT_EQ(OpenDocument(*opened, folder, document), "");
    auto fifteen = document;
    // Erasing by index throws when the index is out of range, so the saved master must hold at
    // least 16 states for this case to run.
    fifteen["visual_masters"][0]["states"].erase(15);
    auto fill_two = document;
    // The fault sits in the second master, after a first one that reads well.
    fill_two["visual_masters"][1]["fill"] = 2;
    auto unlinked_master = document;
    // The masters have ids 1 and 2, so 5 links to neither.
    unlinked_master["widgets"][0]["vector_master_id"] = 5;
    for (const Json& refused : {fifteen, fill_two, unlinked_master}) {
        EXPECT_NE(OpenDocument(*opened, folder, refused), "");
    }
    // The count alone is compared: two masters before, two after three refusals.
    EXPECT_EQ(opened->visual_masters.size(), 2u);
}

}  // namespace
