/*
 * Carries direct-address widgets through a component file and checks which hidden tags they own at
 * the far end. A source project exports two such widgets, a new target inserts the file twice, and
 * the target is then saved and reopened in another instance. The reopened copy is synced again and
 * its hidden tags are compared, by id and name, with those its widgets refer to. The order
 * matters: the target stays alive after the save because its last insertion is undone at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app/exchange_host.h"
#include "app/runtime_hmi.h"
#include "checks/check_issues.h"
#include "comm/device_session.h"
#include "editor/editor_state.h"
#include "exchange/component_file.h"
#include "exchange/component_test_support.h"
#include "model/storage/backup_policy.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// A numeric input reading D10 and writing D20, and a button on D30 for both, on device 7.
void AddDirectAddressWidgets(RuntimeHmi& hmi) {
    HmiWidget input;
    input.id = 5;
    input.type = kHmiWidgetNumericInput;
    input.direct_address = true;
    input.same_rw = false;
    input.read_device = input.write_device = 7;
    input.read_address = 10;
    input.write_address = 20;
    // The button starts as a copy of the input, so direct addressing and device 7 carry over, and
    // the lines below change what differs. It also keeps write address 20, but same_rw makes
    // address 30 serve both directions.
    HmiWidget button = input;
    button.id = 6;
    button.type = kHmiWidgetButton;
    button.same_rw = true;
    button.read_address = 30;
    hmi.widgets.push_back(input);
    hmi.widgets.push_back(button);
    // Ids 5 and 6 were given by hand, so the counter has to move past them before another widget
    // is created.
    hmi.next_widget_id = 7;
    // The sync makes one tag per address in use: two for the input and one for the button, which
    // gives the three hidden tags the test counts.
    hmi.SyncAllDirectAddressTags();
}

// Searching backwards from position 0 allows a match at the very start only, so the rest of the
// text is not scanned.
bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// The pointer refers into the project's tag list and must not be kept once that list changes; null
// means no tag has the id.
const HmiTag* TagById(const HmiProjectModel& hmi, int id) {
    for (const HmiTag& tag : hmi.tags)
        if (tag.id == id) return &tag;
    return nullptr;
}

// The exchange inserts the widgets; the designer's sync, reached through the program's port, makes
// their hidden tags; the saved project opens with nothing for the sync or the checks to mend.
TEST(ComponentFileInTheProgram, DirectAddressWidgetsArriveWithExactlyTheHiddenTagsTheyUse) {
    TempFolder folder{"rididod-component"};
    RuntimeHmi source(hmi::CreateDeviceSession);
    FillComponentSource(source, folder.path());
    AddDirectAddressWidgets(source);
    ASSERT_EQ(source.tags.size(), 5u) << "two plain tags and three hidden ones";
    source.editor_state->selected_widget_ids = {5, 6};
    const fs::path direct = folder.path() / "直接地址.hmic";
    std::string message;
    ASSERT_TRUE(ExportComponentFile(source, source.editor_state->selected_widget_ids, direct, message))
        << message;

    RuntimeHmi target(hmi::CreateDeviceSession);
    target.NewProject();
    target.widgets.clear();
    target.current_page_id = target.pages.front().id;
    AppExchangeHost host(target);
    // Inserting the same file twice shows that the second set of widgets gets tags of its own and
    // does not share those of the first.
    ASSERT_TRUE(InsertComponent(target, host, direct, 40, 40, "", message)) << message;
    ASSERT_TRUE(InsertComponent(target, host, direct, 200, 40, "", message)) << message;
    const fs::path saved = folder.path() / "目标.hmi";
    ASSERT_TRUE(target.SaveProject(saved, message, HmiBackupPolicy{false, 10})) << message;
    auto reopened = std::make_unique<RuntimeHmi>(hmi::CreateDeviceSession);
    ASSERT_TRUE(reopened->OpenProject(saved, message)) << message;
    // An editing frame's sync finds nothing to add or remove.
    reopened->SyncAllDirectAddressTags();

    // Keyed by tag id: if two widgets shared a tag, the later name would replace the earlier one
    // and the comparison with the hidden tags would fail.
    std::map<int, std::string> expected;
    for (const HmiWidget& widget : reopened->widgets) {
        ASSERT_TRUE(widget.direct_address);
        const std::string prefix = "@控件" + std::to_string(widget.id);
        expected[widget.tag_id] = prefix + "_读";
        if (!widget.same_rw) expected[widget.write_tag_id] = prefix + "_写";
        const HmiTag* read = TagById(*reopened, widget.tag_id);
        ASSERT_NE(read, nullptr);
        // Each insertion adds two widgets, so index 2 is the first widget of the second insertion.
        // Smaller ids must read from the first device, the others from the second.
        EXPECT_EQ(read->device_id, reopened->devices[widget.id < reopened->widgets[2].id ? 0 : 1].id);
    }
    std::map<int, std::string> hidden;
    for (const HmiTag& tag : reopened->tags)
        if (StartsWith(tag.name, "@控件")) hidden[tag.id] = tag.name;
    EXPECT_EQ(hidden, expected) << "every hidden tag is used by its own widget, and only those exist";
    // Two insertions with three hidden tags each make 6, so no other tag is present.
    EXPECT_EQ(reopened->tags.size(), 6u);
    for (const HmiPrecheckIssue& issue : reopened->PrecheckProject())
        EXPECT_EQ(issue.message.find("@控件"), std::string::npos) << issue.scope << " · " << issue.message;

    ASSERT_TRUE(target.Undo());
    EXPECT_EQ(target.tags.size(), 3u) << "the second insertion's hidden tags go with its undo step";
}

}  // namespace
