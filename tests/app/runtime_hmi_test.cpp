/*
 * Pins down what a RuntimeHmi holds right after construction and how its parts follow later
 * changes to the project. The tests set fields of the model and of its editor, runtime and vision
 * states directly, then go through the calls that replace or edit a project: ApplySnapshot,
 * BeginEdit with CommitEdit, Undo and Redo, NewProject and ConfigureCanvas. Smaller cases cover
 * the session factory, access roles, history database paths and the logging callbacks. Some
 * compare the last log line, so they read it directly after the call that writes it.
 */
#include <gtest/gtest.h>

#include <string>

#include "app_test_support.h"
#include "checks/check_windows_state.h"
#include "comm/io_engine.h"
#include "display/display_state.h"
#include "editor/editor_state.h"
#include "exchange/component_library_state.h"
#include "history/action_history_store.h"
#include "history/alarm_history_store.h"
#include "history/trend_store.h"
#include "runtime/runtime_state.h"
#include "vision/vision_state.h"

TEST(RuntimeHmiConstruction, HoldsBlankProjectWithDefaults) {
    auto hmi = MakeHmi();
    ASSERT_EQ(hmi->pages.size(), 1u);
    EXPECT_EQ(hmi->pages[0].id, 1);
    EXPECT_EQ(hmi->pages[0].name, "主运行页面");
    EXPECT_EQ(hmi->pages[0].design_width, 1280.0f);
    EXPECT_EQ(hmi->pages[0].design_height, 720.0f);
    EXPECT_EQ(hmi->current_page_id, 1);
    EXPECT_EQ(hmi->next_page_id, 2);
    EXPECT_EQ(hmi->next_widget_id, 1);
    EXPECT_EQ(hmi->next_visual_master_id, 1);
    EXPECT_TRUE(hmi->ProjectFile().empty());
    EXPECT_TRUE(hmi->widgets.empty() && hmi->tags.empty() && hmi->devices.empty() && hmi->alarms.empty());

    // The first, eleventh and last entries are compared along with the size, so a palette that is
    // reordered or cut short is noticed.
    ASSERT_EQ(hmi->favorite_colors.size(), 20u);
    EXPECT_EQ(hmi->favorite_colors.front(), 0xffffffffu);
    EXPECT_EQ(hmi->favorite_colors[10], 0xff2c3e50u);
    EXPECT_EQ(hmi->favorite_colors.back(), 0xff34495eu);

    EXPECT_FALSE(hmi->trend.enabled);
    EXPECT_EQ(hmi->trend.interval_ms, 1000);
    EXPECT_FALSE(hmi->runtime_state->access_session.enabled);
    EXPECT_EQ(hmi->runtime_state->access_session.idle_minutes, 10);
    EXPECT_TRUE(hmi->HasEngineerRole());

    EXPECT_FALSE(hmi->runtime_state->communication_on) << "a run starts by SetRunning only";
    EXPECT_FALSE(hmi->runtime_state->offline_preview);
    EXPECT_EQ(hmi->editor_state->designer_zoom, 0.0f);
    EXPECT_EQ(hmi->editor_state->canvas_fit_frames, 3);
    EXPECT_EQ(hmi->runtime_state->recipe_transfer.recipe.id, 1);
    EXPECT_EQ(hmi->runtime_state->recipe_transfer.recipe.name, "新配方");
    EXPECT_EQ(hmi->runtime_state->recipe_transfer.state, 0);
    // The engine exists from the start but has no lanes, so callers can ask it for statuses before
    // any run.
    ASSERT_NE(hmi->io_engine, nullptr);
    EXPECT_TRUE(hmi->io_engine->LaneStatuses().empty());
    // The host's callbacks start out empty, so a RuntimeHmi can be built and tested without a
    // host.
    EXPECT_FALSE(hmi->display_state->load_image || hmi->choose_image_file || hmi->clear_image_cache ||
                 hmi->display_state->vision_image);
}

// The counter shows that construction only keeps the factory. A session opened here would contact
// devices before anybody started a run.
TEST(RuntimeHmiConstruction, StoresSessionFactoryWithoutOpeningAnything) {
    int calls = 0;
    RuntimeHmi hmi([&calls](const HmiDevice&) -> std::unique_ptr<hmi::IDeviceSession> {
        ++calls;
        return nullptr;
    });
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(hmi.session_factory);
}

TEST(DeviceSessionFactory, RefusesUnknownTransports) {
    HmiDevice device;
    for (int transport : {6, -1}) {
        device.transport = transport;
        try {
            hmi::CreateDeviceSession(device);
            // FAIL returns from the test, so the first transport that does not throw ends the
            // loop. An exception of another type is not caught here and fails the test as well.
            FAIL() << "transport " << transport;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "未知通信协议");
        }
    }
}

TEST(AccessSession, EffectiveRoleFollowsConfiguration) {
    hmi::AccessSession session;
    // Without a configured login everybody has the highest role, 3. Values outside the range, such
    // as 4 and -1, are refused even then.
    EXPECT_TRUE(session.HasRole(3));
    EXPECT_FALSE(session.HasRole(4));
    EXPECT_FALSE(session.HasRole(-1));

    // Once a login is required and nobody is logged in, only role 0 is left. Applying the
    // configuration also sets the logged-out status text.
    session.ApplyConfig(LoginRequiredConfig());
    EXPECT_TRUE(session.HasRole(0));
    EXPECT_FALSE(session.HasRole(1));
    EXPECT_EQ(session.status, "已退出登录，现有自动运行不因退出而停止");

    // Setting the user directly takes the place of a login; the role then comes from the
    // configuration applied above.
    session.user = "admin";
    EXPECT_TRUE(session.HasRole(3));
    // The time counts nanoseconds, and 60'000'000'000 of them make a minute. This moves the last
    // activity back eleven minutes, one more than the default idle limit of ten.
    session.last_activity -= 11LL * 60'000'000'000LL;
    EXPECT_FALSE(session.HasRole(1)) << "an idle session falls back to read-only";
}

TEST(AccessSession, InvalidConfigurationThrowsAndChangesNothing) {
    hmi::AccessSession session;
    // A user and a generation from before the call make a partial change visible: validation must
    // finish before ApplyConfig touches a field.
    session.user = "someone";
    const auto generation = session.login_generation;
    HmiAccessConfig invalid;
    invalid.enabled = true;  // login required without any administrator
    try {
        session.ApplyConfig(invalid);
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "用户权限配置无效");
    }
    EXPECT_FALSE(session.enabled);
    EXPECT_EQ(session.user, "someone");
    EXPECT_EQ(session.login_generation, generation);
}

TEST(HistoryStores, PointAtDatabaseNamedAfterTheWholeProjectFileName) {
    auto alarms = hmi::AlarmHistoryStore::Create(hmi::AlarmHistoryStore::kDefaultRetainedRows);
    auto actions = hmi::ActionHistoryStore::Create(hmi::ActionHistoryStore::kDefaultRetainedRows);
    auto trends = hmi::TrendStore::Create(hmi::TrendStore::kDefaultRetainedRows);
    // Each store puts its database in its own folder beside the project and appends .sqlite to the
    // full file name. Thus press.hmi.json and press.hmi do not share a database, and the sub/..
    // detour in the third path is normalized away.
    alarms->SetProjectPath("/plant/line1/press.hmi.json");
    actions->SetProjectPath("/plant/line1/press.hmi");
    trends->SetProjectPath("/plant/line1/sub/../press.hmi");
    EXPECT_EQ(alarms->DatabasePath(), std::filesystem::path("/plant/line1/alarm_history/press.hmi.json.sqlite"));
    EXPECT_EQ(actions->DatabasePath(), std::filesystem::path("/plant/line1/action_history/press.hmi.sqlite"));
    EXPECT_EQ(trends->DatabasePath(), std::filesystem::path("/plant/line1/trend_history/press.hmi.sqlite"));
    // An empty project path leaves the store without a database path instead of one relative to
    // the working folder.
    alarms->SetProjectPath({});
    EXPECT_TRUE(alarms->DatabasePath().empty());
}

// The same completion is reported twice. Its error text alone decides between the acknowledgement
// line and the error line.
TEST(RuntimeCallbacks, MomentaryReleaseOnlyLogs) {
    hmi::WriteCompletion completion;
    completion.tag_id = 42;
    RuntimeHmi::OnMomentaryRelease(completion);
    EXPECT_TRUE(EndsWith(LastLogLine(), "[HMI-Release] tag=42 momentary release ACK (not physical feedback)"));
    completion.error = "超时";
    RuntimeHmi::OnMomentaryRelease(completion);
    EXPECT_NE(LastLogLine().find("[ERROR] [HMI-Release] tag=42 release failed: 超时"), std::string::npos);
}

// The history store is created by the first alarm event and not by construction, as the preview's
// null pointer shows. A preview must not create one, or simulated alarms would enter the history.
TEST(RuntimeCallbacks, AlarmEventCreatesHistoryStoreExceptInOfflinePreview) {
    auto live = MakeHmi();
    live->runtime_state->alarm_runtime.PushEvent(7, 0, "D100", "温度高", "2026-01-01 08:00:00");
    EXPECT_NE(live->alarm_history_store, nullptr);
    EXPECT_EQ(live->runtime_state->alarm_runtime.events.size(), 1u);
    EXPECT_EQ(live->runtime_state->alarm_runtime.events.back().seq, 1u);

    auto preview = MakeHmi();
    preview->runtime_state->offline_preview = true;
    preview->runtime_state->alarm_runtime.PushEvent(7, 0, "D100", "温度高", "2026-01-01 08:00:00");
    EXPECT_EQ(preview->alarm_history_store, nullptr);
}

TEST(ApplySnapshot, ClampsLanguageAndRepairsDependentState) {
    auto hmi = MakeHmi();
    ProjectSnapshot snapshot = hmi->CaptureSnapshot();
    // Languages run from 0 to 1, so 7 is clamped to 1 and -3 to 0.
    snapshot.runtime_language = 7;
    hmi->ApplySnapshot(snapshot);
    EXPECT_EQ(hmi->runtime_language, 1);
    snapshot.runtime_language = -3;
    hmi->ApplySnapshot(snapshot);
    EXPECT_EQ(hmi->runtime_language, 0);

    // The snapshot's ids are chosen to match none of the ids set in the editor and runtime state
    // below, so each of those references is left dangling once the snapshot is applied.
    HmiPage page;
    page.id = 9;
    snapshot.pages = {page};
    HmiVisualMaster master;
    master.id = 40;
    master.name = "阀门";
    snapshot.visual_masters = {master};
    HmiMacro macro;
    macro.id = 12;
    snapshot.restricted_macros = {macro};
    HmiRecipe recipe;
    recipe.id = 5;
    snapshot.recipes = {recipe};
    HmiWidget widget;
    widget.id = 30;
    snapshot.widgets = {widget};
    HmiTag tag;
    tag.id = 77;
    snapshot.tags = {tag};

    hmi->editor_state->selected_widget_ids = {1, 2};
    hmi->editor_state->primary_widget_id = 2;
    hmi->selected_master_id = 3;
    hmi->editor_state->path_editor_widget_id = 4;
    hmi->runtime_state->selected_recipe_id = 99;
    // The snapshot's highest tag id is 77, which needs a counter of at least 78. The 500 set here
    // is already above that and must stay.
    hmi->next_tag_id = 500;
    hmi->ApplySnapshot(snapshot);

    // The old current page, 1, is not in the snapshot, so the view moves to the one page there is.
    // The other lost references fall back to 0 or to an empty selection.
    EXPECT_EQ(hmi->current_page_id, 9);
    EXPECT_TRUE(hmi->editor_state->selected_widget_ids.empty());
    EXPECT_EQ(hmi->editor_state->primary_widget_id, 0);
    EXPECT_EQ(hmi->selected_master_id, 0);
    EXPECT_EQ(hmi->editor_state->path_editor_widget_id, 0);
    EXPECT_EQ(hmi->runtime_state->selected_recipe_id, 0);
    // A counter that is too low is raised to one above the highest id in use: 40 gives 41, 12
    // gives 13, 5 gives 6 and 30 gives 31. Otherwise the next object created could take an id that
    // exists.
    EXPECT_EQ(hmi->next_visual_master_id, 41);
    EXPECT_EQ(hmi->next_restricted_macro_id, 13);
    EXPECT_EQ(hmi->next_recipe_id, 6);
    EXPECT_EQ(hmi->next_widget_id, 31);
    EXPECT_EQ(hmi->next_tag_id, 500) << "a counter is never lowered";
}

TEST(ApplySnapshot, StopsARunningRecipeDownload) {
    auto hmi = MakeHmi();
    hmi->runtime_state->recipe_transfer.state = HmiRecipeTransfer::kAwaitingReadback;
    hmi->runtime_state->recipe_transfer.rows.push_back(HmiRecipeTransferRow{});
    hmi->runtime_state->recipe_status = "下发中";
    // The snapshot is the program's own current state, so nothing in the project differs. Applying
    // it is enough to stop the download, since the remaining rows might refer to replaced tags.
    hmi->ApplySnapshot(hmi->CaptureSnapshot());
    EXPECT_NE(LastLogLine().find("[WARN] [HMI-Recipe] 工程/编辑快照变更，停止后续配方项；已提交命令可能已执行"),
              std::string::npos);
    EXPECT_EQ(hmi->runtime_state->recipe_transfer.state, HmiRecipeTransfer::kIdle);
    EXPECT_TRUE(hmi->runtime_state->recipe_transfer.rows.empty());
    EXPECT_TRUE(hmi->runtime_state->recipe_status.empty());
}

// Starting and stopping a run changes statuses, not the project: no undo step, no change mark,
// and an undo of a real edit leaves the current statuses alone.
TEST(RuntimeFieldsInEdits, RunStartAndStopMakeNoUndoStep) {
    auto hmi = MakeHmi();
    hmi->devices.push_back(HmiDevice());
    HmiTag tag;
    tag.source = 3;
    tag.device_id = hmi->devices[0].id;
    hmi->tags.push_back(tag);
    HmiWidget widget;
    hmi->widgets.push_back(widget);
    hmi->alarms.push_back(HmiAlarmRule());
    // Each pass opens an edit, switches the run and changes status fields of a device, a widget
    // and an alarm. CommitEdit must find no difference, for the start as well as for the stop.
    for (const bool on : {true, false}) {
        hmi->BeginEdit();
        hmi->SetRunning(on);
        hmi->devices[0].online = on;
        hmi->widgets[0].feedback_text = on ? "已写入" : "";
        hmi->alarms[0].active = on;
        EXPECT_FALSE(hmi->CommitEdit()) << on;
        EXPECT_TRUE(hmi->undo_stack.empty()) << on;
    }
    EXPECT_EQ(hmi->devices[0].status_text, "通信已停止");

    // A rename is a real edit and gives the undo step. It is recorded while the status still says
    // that communication has stopped, so an undo that restored the whole device would bring that
    // text back.
    hmi->BeginEdit();
    hmi->devices[0].name = "压机";
    ASSERT_TRUE(hmi->CommitEdit());
    hmi->SetRunning(true);
    hmi->devices[0].online = true;
    hmi->devices[0].status_text = "在线";
    ASSERT_TRUE(hmi->Undo());
    // PLC 1 is the name a default HmiDevice carries. Undo restores it but keeps the status set
    // after the commit.
    EXPECT_EQ(hmi->devices[0].name, "PLC 1");
    EXPECT_EQ(hmi->devices[0].status_text, "在线") << "undo brings back no stale status";
    EXPECT_TRUE(hmi->devices[0].online);
    ASSERT_TRUE(hmi->Redo());
    EXPECT_EQ(hmi->devices[0].status_text, "在线");
    hmi->SetRunning(false);
}

TEST(NewProject, ResetsTheModelButKeepsTheEngineersPalette) {
    auto hmi = MakeHmi();
    hmi->CreateSampleProject();
    hmi->favorite_colors = {0xff010203u};
    hmi->text_library = {"启动", "停止"};
    hmi->last_device_id = 4;
    // A project file is set so that the reset has one to forget; ProjectFile must be empty
    // afterwards.
    hmi->SetProjectFile("/plant/line1/line1.hmi");
    hmi->visual_masters.push_back(HmiVisualMaster());
    hmi->next_visual_master_id = 9;
    hmi->localized_texts.push_back(HmiLocalizedText());
    hmi->runtime_language = 1;
    hmi->BeginEdit();
    hmi->widgets.pop_back();
    hmi->CommitEdit();
    // This edit is left open on purpose: NewProject has to discard a pending transaction as well
    // as the recorded steps.
    hmi->BeginEdit();
    hmi->trend.enabled = true;
    hmi->editor_state->selected_widget_ids = {1};
    hmi->runtime_state->pending_writes[1] = 5;
    hmi->vision_state->vision_values["ok"] = HmiVisionValue();
    // Requiring a login takes the engineer role away. The new project must drop that requirement,
    // or its author would be locked out of editing.
    hmi->runtime_state->access_session.ApplyConfig(LoginRequiredConfig());
    hmi->alarm_history_store = hmi::AlarmHistoryStore::Create(hmi::AlarmHistoryStore::kDefaultRetainedRows);
    hmi->alarm_history_store->SetProjectPath("/plant/line1/a.hmi");
    hmi->offline_preview_instance = MakeHmi();
    hmi->runtime_state->popup_page_id = 2;
    hmi->runtime_state->popup_visible = true;
    hmi->runtime_state->entered_page_id = 2;
    hmi->editor_state->pending_widget_type = 9;
    hmi->editor_state->pending_vector_symbol = 4;
    // This id names a widget of the sample project. Kept, it could point at an unrelated widget
    // once the new project hands out id 1 again.
    hmi->editor_state->designer_reveal_widget_id = 1;
    hmi->component_library->component_drag_path = "kit/component.hmic";
    const auto generation = hmi->edit_generation;
    int RuntimeHmi::*const counters[] = {&RuntimeHmi::next_device_id,
                                         &RuntimeHmi::next_tag_id,
                                         &RuntimeHmi::next_widget_id,
                                         &RuntimeHmi::next_component_instance_id,
                                         &RuntimeHmi::next_alarm_id,
                                         &RuntimeHmi::next_group_id,
                                         &RuntimeHmi::next_visual_master_id,
                                         &RuntimeHmi::next_recipe_id,
                                         &RuntimeHmi::next_restricted_macro_id,
                                         &RuntimeHmi::next_page_id};
    // The value 50 differs from both expected results, 1 and 2, so a counter that is not reset
    // cannot pass by chance.
    for (int RuntimeHmi::*counter : counters) (*hmi).*counter = 50;

    hmi->NewProject();

    for (int RuntimeHmi::*counter : counters) {
        EXPECT_EQ((*hmi).*counter, counter == &RuntimeHmi::next_page_id ? 2 : 1);
    }

    ASSERT_EQ(hmi->pages.size(), 1u);
    EXPECT_EQ(hmi->pages[0], HmiPage());
    EXPECT_TRUE(hmi->widgets.empty() && hmi->tags.empty() && hmi->visual_masters.empty());
    EXPECT_TRUE(hmi->localized_texts.empty());
    EXPECT_EQ(hmi->runtime_language, 0);
    EXPECT_EQ(hmi->next_page_id, 2);
    EXPECT_EQ(hmi->next_widget_id, 1);
    EXPECT_EQ(hmi->next_tag_id, 1);
    EXPECT_EQ(hmi->next_visual_master_id, 1);
    EXPECT_EQ(hmi->current_page_id, 1);
    EXPECT_TRUE(hmi->undo_stack.empty() && hmi->redo_stack.empty());
    EXPECT_FALSE(hmi->edit_pending);
    // The counter goes on from its old value, so a stored generation never matches the new project
    // by accident.
    EXPECT_GT(hmi->edit_generation, generation);
    EXPECT_FALSE(hmi->trend.enabled);
    EXPECT_TRUE(hmi->editor_state->selected_widget_ids.empty());
    EXPECT_TRUE(hmi->runtime_state->pending_writes.empty() && hmi->vision_state->vision_values.empty());
    EXPECT_FALSE(hmi->runtime_state->access_session.enabled);
    EXPECT_TRUE(hmi->HasEngineerRole());
    EXPECT_TRUE(hmi->alarm_history_store->DatabasePath().empty());
    EXPECT_EQ(hmi->offline_preview_instance, nullptr);
    EXPECT_TRUE(hmi->ProjectFile().empty());
    // Both checks are requested again because results gathered for the old project say nothing
    // about the blank one.
    EXPECT_TRUE(hmi->check_windows->build_precheck_requested && hmi->check_windows->connection_check_requested);
    EXPECT_EQ(hmi->runtime_state->popup_page_id, 0) << "the old project's popup is not open in the new one";
    EXPECT_FALSE(hmi->runtime_state->popup_visible);
    EXPECT_EQ(hmi->runtime_state->entered_page_id, 0);
    EXPECT_EQ(hmi->editor_state->pending_widget_type, -1);
    EXPECT_EQ(hmi->editor_state->designer_reveal_widget_id, 0);
    EXPECT_EQ(hmi->editor_state->pending_vector_symbol, -1);
    // The streamed text is what a failure prints; the rule is that the drag path is empty.
    EXPECT_TRUE(hmi->component_library->component_drag_path.empty()) << "a drag from the old project stays pending";

    EXPECT_EQ(hmi->favorite_colors, std::vector<std::uint32_t>{0xff010203u});
    EXPECT_EQ(hmi->text_library.size(), 2u);
    EXPECT_EQ(hmi->last_device_id, 4);
}

// The conversion is the model's; the designer is left to fit the converted canvas again.
TEST(ConfigureCanvas, LeavesTheDesignerFittingTheCanvas) {
    auto shrink = MakeHmi();
    // The target keeps the 4:3 shape, with 1280 to 320 and 960 to 240 both a division by 4.
    shrink->pages[0].design_width = 1280;
    shrink->pages[0].design_height = 960;
    shrink->widgets.push_back(HmiWidget());
    std::string message;
    ASSERT_TRUE(shrink->ConfigureCanvas(320, 240, true, message));
    EXPECT_EQ(shrink->editor_state->canvas_fit_frames, 3);
}
