/*
 * Checks how widgets that hold a device address directly are given hidden tags, and when those
 * tags are reused, replaced or removed. A test puts widgets into a model in memory, runs the
 * synchronisation for one widget or for the whole project, and looks at the tag ids in the widgets
 * and at the tags themselves. A hidden tag is named after its widget's id and its direction, but
 * the name alone does not make it the widget's. Several tests change the model between two passes,
 * since the second pass must cope with what the first left.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor/designer_project.h"
#include "editor/direct_address_tags.h"
#include "model/project_io/project_checks.h"
#include "model/project_io/project_file_reader.h"
#include "model/project_io/project_saver.h"
#include "model/records/access_config.h"
#include "model/records/enumerations.h"
#include "support/temp_folder.h"

namespace {

class DirectAddressTags : public ::testing::Test, protected DesignerProject {
protected:
    // Tests that loop over cases call this again by hand, so each case starts from a fresh project
    // with device 1.
    void SetUp() override {
        Reset();
        HmiDevice device;
        device.id = 1;
        model->devices.push_back(device);
    }

    // The reference points into the widget list, so adding or removing widgets may invalidate it;
    // tests that do so go back to model->widgets by index.
    HmiWidget& AddWidget(int id, int address = 100) {
        // The access mode and same_rw keep their defaults: a display that cannot write and uses
        // one tag for both directions.
        HmiWidget widget;
        widget.id = id;
        widget.type = kHmiWidgetNumericDisplay;
        widget.direct_address = true;
        widget.read_device = 1;
        widget.read_area = "D";
        widget.read_address = address;
        model->widgets.push_back(widget);
        return model->widgets.back();
    }

    std::vector<std::string> HiddenTagNames() const {
        std::vector<std::string> names;
        for (const HmiTag& tag : model->tags)
            if (tag.name.rfind("@控件", 0) == 0) names.push_back(tag.name);
        // Sorted by bytes, so the result doesn't depend on the order of creation. In UTF-8 写 sorts
        // before 读, which is why the expected lists name a widget's write tag first.
        std::sort(names.begin(), names.end());
        return names;
    }

    // The invariant every synchronisation leaves behind.
    void ExpectInvariant() {
        for (const HmiWidget& widget : model->widgets) {
            if (!widget.direct_address) continue;
            const HmiTag* read = host->FindTag(widget.tag_id);
            // Fatal, as the tag is dereferenced next; it leaves only this helper, not the test
            // that called it.
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read->name, "@控件" + std::to_string(widget.id) + "_读");
            EXPECT_TRUE(read->direct_address_hidden);
            // A negative address counts as 0: area D with -5 gives D0.
            EXPECT_EQ(read->address, widget.read_area + std::to_string(std::max(widget.read_address, 0)));
            if (widget.same_rw) {
                EXPECT_EQ(widget.write_tag_id, widget.tag_id);
            }
            // No other widget may hold this read tag in either direction. The widget itself is
            // skipped because with same_rw its own two ids are equal.
            for (const HmiWidget& other : model->widgets) {
                if (other.id == widget.id) continue;
                EXPECT_NE(other.tag_id, widget.tag_id);
                EXPECT_NE(other.write_tag_id, widget.tag_id);
            }
        }
    }

    void Sync(HmiWidget& widget) { hmi::SyncDirectAddressTags(*model, *editor, *host, widget); }
    void SyncAll() { hmi::SyncAllDirectAddressTags(*model, *editor, *host); }
};

TEST_F(DirectAddressTags, FreshWidgetGetsOneReadTagThatServesBothDirections) {
    HmiWidget& widget = AddWidget(12);
    Sync(widget);
    ASSERT_EQ(HiddenTagNames(), std::vector<std::string>{"@控件12_读"});
    const HmiTag& tag = *host->FindTag(widget.tag_id);
    EXPECT_EQ(tag.address, "D100");
    EXPECT_EQ(tag.source, kHmiSourceDevice);
    EXPECT_EQ(tag.device_id, 1);
    EXPECT_EQ(tag.status, "地址已变更，等待首次读取");
    EXPECT_FALSE(tag.writable) << "a read-only display";
    EXPECT_EQ(widget.write_tag_id, widget.tag_id);
    // The whole tag list is compared, so a second sync with nothing changed must neither add a tag
    // nor alter a field.
    const std::vector<HmiTag> before = model->tags;
    Sync(widget);
    EXPECT_EQ(model->tags, before);
}

TEST_F(DirectAddressTags, AddressChangeKeepsTheTagAndResetsItsReadingOnlyThen) {
    HmiWidget& widget = AddWidget(12);
    SyncAll();
    const int id = widget.tag_id;
    HmiTag* tag = host->FindTag(id);
    // Stands in for a completed read, so that a reset by the next pass can be seen.
    tag->valid = true;
    tag->value = 42.0;
    tag->status.clear();
    // Mode 2 makes the tag writable. The address is the same, so the reading must survive.
    widget.access_mode = 2;
    SyncAll();
    EXPECT_TRUE(host->FindTag(id)->valid) << "writability alone resets nothing";
    EXPECT_TRUE(host->FindTag(id)->writable);
    // A new address does invalidate the reading, but the tag keeps its id, so whatever refers to
    // it stays bound.
    widget.read_address = -5;
    SyncAll();
    EXPECT_EQ(widget.tag_id, id);
    EXPECT_EQ(host->FindTag(id)->address, "D0");
    EXPECT_FALSE(host->FindTag(id)->valid);
    EXPECT_EQ(host->FindTag(id)->status, "地址已变更，等待首次读取");
}

TEST_F(DirectAddressTags, CopiesGetTheirOwnTagsAndLeaveNoOrphans) {
    AddWidget(12);
    SyncAll();
    // The copy carries the original's tag ids along, so until the next pass three widgets share
    // one tag.
    HmiWidget copy = model->widgets[0];
    copy.id = 13;
    model->widgets.push_back(copy);
    model->widgets.push_back(copy);
    // Both copies went in with id 13; the last one becomes 14, so that each widget yields its own
    // tag name.
    model->widgets.back().id = 14;
    SyncAll();
    ExpectInvariant();
    EXPECT_EQ(HiddenTagNames(), (std::vector<std::string>{"@控件12_读", "@控件13_读", "@控件14_读"}));
}

TEST_F(DirectAddressTags, DeletedWidgetsAndReleasedWriteTagsTakeTheirHiddenTagsAlong) {
    HmiWidget& widget = AddWidget(12);
    // With separate directions the widget needs a second tag, which must be writable although the
    // access mode was left alone.
    widget.same_rw = false;
    widget.write_device = 1;
    widget.write_address = 200;
    AddWidget(20);
    SyncAll();
    EXPECT_EQ(HiddenTagNames(), (std::vector<std::string>{"@控件12_写", "@控件12_读", "@控件20_读"}));
    EXPECT_TRUE(host->FindTag(model->widgets[0].write_tag_id)->writable);
    // Back to one tag for both directions: the write tag has no holder any more and goes with the
    // next pass.
    model->widgets[0].same_rw = true;
    SyncAll();
    EXPECT_EQ(HiddenTagNames(), (std::vector<std::string>{"@控件12_读", "@控件20_读"}));
    model->widgets.erase(model->widgets.begin());
    SyncAll();
    EXPECT_EQ(HiddenTagNames(), std::vector<std::string>{"@控件20_读"});
}

// A file written before such names were refused may hold a user's tag under a hidden tag's name:
// the sync owns only the tags its widget holds under its name, so the user's tags stay through
// editing frames, deletions and the next save, while the widget's own hidden tag is still managed.
TEST_F(DirectAddressTags, AUserTagUnderAHiddenNameInAnOlderFileIsNeverTakenOrRemoved) {
    AddWidget(12);
    SyncAll();
    const int hidden = model->widgets[0].tag_id;
    // Only the name looks like a hidden tag's; direct_address_hidden is not set. No widget refers
    // to tag 50.
    HmiTag user;
    user.id = 50;
    user.name = "@控件99_读";
    user.address = "D7";
    model->tags.push_back(user);
    // The same record is pushed again, so tag 51 has address D7 as well. Its name is the one
    // widget 13 would give its own read tag.
    user.id = 51;
    user.name = "@控件13_读";
    model->tags.push_back(user);
    HmiWidget& display = AddWidget(13);
    // An ordinary widget bound to the user's tag by id, so the sync has no claim on that tag.
    display.direct_address = false;
    display.tag_id = 51;
    // Tags 50 and 51 were numbered by hand, so the counter is moved past them to keep new ids
    // unique.
    model->next_tag_id = 52;
    TempFolder folder("direct-tags");
    const auto file = folder.path() / "older.hmi";
    // Saving, resetting and reading again leaves only what the file and its reader can tell about
    // who owns a tag.
    const auto save_and_read = [&] {
        std::string error;
        ASSERT_TRUE(SaveProjectFile(*model, HmiAccessConfig{}, file, error, HmiBackupPolicy{false, 0})) << error;
        Reset();
        HmiAccessConfig access;
        ASSERT_TRUE(ReadProjectFileInto(*model, access, file, error)) << error;
    };
    save_and_read();

    SyncAll();
    // The second pass works on the result of the first, as the next editing frame would.
    SyncAll();
    ASSERT_NE(host->FindTag(50), nullptr) << "an unreferenced user tag went with the first frame";
    EXPECT_EQ(model->widgets[0].tag_id, hidden) << "the widget's own hidden tag is still known as such";
    // Widget 12's hidden tag and the user's tags 50 and 51.
    EXPECT_EQ(model->tags.size(), 3u);

    // Switched to a direct address while bound to the user's tag of its own hidden name.
    model->widgets[1].direct_address = true;
    SyncAll();
    // Widget 13 must get a new tag under the name @控件13_读 and not take over tag 51, which already
    // bears it.
    EXPECT_NE(model->widgets[1].tag_id, 51);
    ASSERT_NE(host->FindTag(51), nullptr);
    EXPECT_EQ(host->FindTag(51)->address, "D7") << "the user's tag was rewritten";
    // The user's tag never had a device; a sync that took it would have written device 1 here.
    EXPECT_EQ(host->FindTag(51)->device_id, 0);
    ExpectInvariant();

    // The widgets go, as a deletion removes them; their hidden tags go too, the user's tags stay.
    model->widgets.clear();
    // True means that tags were removed: the hidden ones of widgets 12 and 13, which nothing
    // refers to now.
    EXPECT_TRUE(hmi::RemoveOrphanDirectAddressTags(*model));
    SyncAll();
    save_and_read();
    std::vector<int> ids;
    for (const HmiTag& tag : model->tags) ids.push_back(tag.id);
    EXPECT_EQ(ids, (std::vector<int>{50, 51}));
}

TEST_F(DirectAddressTags, HiddenTagStillReferencedElsewhereStays) {
    AddWidget(12);
    SyncAll();
    HmiAlarmRule rule;
    // The rule names the tag by id, and that reference alone must keep it once the widget is gone.
    rule.tag_id = model->widgets[0].tag_id;
    model->alarms.push_back(rule);
    model->widgets.clear();
    SyncAll();
    EXPECT_EQ(HiddenTagNames(), std::vector<std::string>{"@控件12_读"});
}

// Each way a record of the project can name a tag keeps a hidden tag whose widget went.
TEST_F(DirectAddressTags, HiddenTagUsedByAnyRecordOutlivesItsWidget) {
    using Refer = void (*)(HmiProjectModel&, int);
    // Each entry adds one reference to the given id in a different kind of record. The lambdas
    // capture nothing, so they convert to plain function pointers. A new field that can name a tag
    // needs an entry here to be covered.
    const std::vector<std::pair<const char*, Refer>> cases = {
        {"alarm compare tag",
         [](HmiProjectModel& h, int id) {
             h.alarms.push_back({});
             h.alarms.back().compare_tag_id = id;
         }},
        {"alarm event",
         [](HmiProjectModel& h, int id) {
             h.alarms.push_back({});
             h.alarms.back().on_raised.tag_id = id;
         }},
        {"trend", [](HmiProjectModel& h, int id) { h.trend.tags.push_back(id); }},
        {"recipe item",
         [](HmiProjectModel& h, int id) {
             HmiRecipe recipe;
             recipe.items.push_back({});
             recipe.items.back().tag = id;
             h.recipes.push_back(recipe);
         }},
        {"macro step",
         [](HmiProjectModel& h, int id) {
             HmiMacro macro;
             macro.steps.push_back({});
             macro.steps.back().tag_id = id;
             h.restricted_macros.push_back(macro);
         }},
        {"page event", [](HmiProjectModel& h, int id) { h.pages.MutableAll().front().on_leave.tag_id = id; }},
        {"device event", [](HmiProjectModel& h, int id) { h.devices.MutableAll().front().on_offline.tag_id = id; }},
        {"tag event",
         [](HmiProjectModel& h, int id) {
             HmiTag tag;
             // A high id keeps this tag clear of the ones the sync hands out.
             tag.id = 900;
             tag.on_change.tag_id = id;
             h.tags.push_back(tag);
         }},
        {"widget click action",
         [](HmiProjectModel& h, int id) {
             HmiWidget button;
             button.id = 50;
             button.click_tag_id = id;
             h.widgets.push_back(button);
         }},
    };
    for (const auto& [what, refer] : cases) {
        SCOPED_TRACE(what);
        SetUp();
        AddWidget(12);
        SyncAll();
        const int hidden = model->widgets[0].tag_id;
        refer(*model, hidden);
        // The button case appends its widget at the back, so erasing the front removes widget 12
        // and leaves the reference.
        model->widgets.erase(model->widgets.begin());
        SyncAll();
        EXPECT_NE(host->FindTag(hidden), nullptr) << "removed while still used";
        // Rebinding the widget's field in a sync lets go of the tag the same way.
        AddWidget(13).tag_id = hidden;
        // Widget 13 now holds widget 12's tag in both directions. The name doesn't fit its id, so
        // it must move to a tag of its own, while the reference added above keeps the old one.
        model->widgets.back().write_tag_id = hidden;
        SyncAll();
        EXPECT_NE(model->widgets.back().tag_id, hidden);
        EXPECT_NE(host->FindTag(hidden), nullptr) << "removed on rebinding while still used";
    }
}

// A copy placed before its original in the list: the pass reaches the copy first, which takes a
// new tag; the original then no longer shares its tag and keeps it, as single-widget sync does.
TEST_F(DirectAddressTags, OriginalKeepsItsTagWhenTheCopyIsSynchronisedFirst) {
    for (const bool same_rw : {true, false}) {
        for (const bool whole_pass : {true, false}) {
            SCOPED_TRACE(std::string(same_rw ? "same_rw " : "separate write ") + (whole_pass ? "pass" : "single"));
            SetUp();
            HmiWidget& original = AddWidget(12);
            original.same_rw = same_rw;
            // The write address is set in both cases; with same_rw no write tag comes of it.
            original.write_device = 1;
            original.write_area = "D";
            original.write_address = 200;
            SyncAll();
            const int read = model->widgets[0].tag_id;
            const int write = model->widgets[0].write_tag_id;
            HmiWidget copy = model->widgets[0];
            copy.id = 13;
            // Inserting at the front moves the original to index 1, so the checks below read the
            // copy at 0 and the original at 1.
            model->widgets.insert(model->widgets.begin(), copy);
            if (whole_pass) {
                SyncAll();
            } else {
                // The single calls follow the list order, copy first, to match the pass.
                Sync(model->widgets[0]);
                Sync(model->widgets[1]);
            }
            EXPECT_EQ(model->widgets[1].tag_id, read);
            EXPECT_EQ(model->widgets[1].write_tag_id, write);
            EXPECT_NE(model->widgets[0].tag_id, read);
            ExpectInvariant();
            const std::vector<std::string> expected =
                same_rw ? std::vector<std::string>{"@控件12_读", "@控件13_读"}
                        : std::vector<std::string>{"@控件12_写", "@控件12_读", "@控件13_写", "@控件13_读"};
            EXPECT_EQ(HiddenTagNames(), expected);
        }
    }
}

// A hidden tag with the device's default word order follows the device's pack when it changes;
// a word order chosen on the widget stays.
TEST_F(DirectAddressTags, SwitchingTheDevicePackResyncsTheDefaultWordOrder) {
    // The two packs differ in default word order: the first gives 0, the second 1.
    constexpr const char* kPlainPack = "xinje.xd5e.modbus";
    constexpr const char* kSwappedPack = "xinje.xd.modbus.legacy";
    for (const bool whole_pass : {true, false}) {
        // -1 leaves the order to the device, 2 is a choice made on the widget. Over the switch the
        // tag goes from 0 to 1 in the first case and stays at 2 in the other.
        for (const int chosen : {-1, 2}) {
            SCOPED_TRACE(std::string(whole_pass ? "pass" : "single") + " order " + std::to_string(chosen));
            SetUp();
            model->devices.MutableAll().front().driver_id = kPlainPack;
            HmiWidget& widget = AddWidget(12);
            // A 32-bit value spans two words, so their order matters.
            widget.direct_type = kHmiValueInt32;
            widget.direct_word_order = chosen;
            const auto sync = [&] {
                if (whole_pass)
                    SyncAll();
                else
                    Sync(model->widgets[0]);
            };
            // The pass leaves what it synchronised remembered, as every editing frame does.
            SyncAll();
            sync();
            const int id = model->widgets[0].tag_id;
            EXPECT_EQ(host->FindTag(id)->word_order, chosen < 0 ? 0 : chosen);
            model->devices.MutableAll().front().driver_id = kSwappedPack;
            sync();
            // The tag is updated in place; a new id would break the references to it.
            EXPECT_EQ(model->widgets[0].tag_id, id);
            EXPECT_EQ(host->FindTag(id)->word_order, chosen < 0 ? 1 : chosen);
        }
    }
}

TEST_F(DirectAddressTags, RenamedTagIsAbandonedForANewHiddenOne) {
    HmiWidget& widget = AddWidget(12);
    SyncAll();
    const int old_id = widget.tag_id;
    // With another name the tag no longer counts as the widget's hidden one, so the next pass
    // makes a new tag and leaves this one alone.
    host->FindTag(old_id)->name = "液位";
    SyncAll();
    EXPECT_NE(model->widgets[0].tag_id, old_id);
    ASSERT_NE(host->FindTag(old_id), nullptr) << "an ordinary tag now, kept";
    ExpectInvariant();
}

TEST_F(DirectAddressTags, AtTheTagIdCeilingNoTagIsMadeAndACopyLetsGoOfItsOriginalsTag) {
    constexpr int kTop = HmiProjectModel::kMaxId;
    HmiTag top;
    top.id = kTop;
    top.name = "@控件12_读";
    top.direct_address_hidden = true;  // as reading the project marks it
    model->tags.push_back(top);
    // The counter is low although the highest id is taken, so the pass can't rely on the counter
    // alone to see that no higher id is left.
    model->next_tag_id = 5;
    for (int id : {12, 13, 14}) AddWidget(id);
    model->widgets[0].tag_id = model->widgets[0].write_tag_id = kTop;
    model->widgets[1].tag_id = model->widgets[1].write_tag_id = kTop;  // a copy of widget 12
    SyncAll();
    EXPECT_EQ(model->widgets[0].tag_id, kTop);
    // Widget 12 already has its tag and needs no new id, so its address is still filled in at the
    // ceiling.
    EXPECT_EQ(host->FindTag(kTop)->address, "D100");
    for (std::size_t i : {1u, 2u}) {
        // Widget 13 gives up the shared tag and widget 14 never had one. Both end at 0, unbound,
        // instead of reading through another widget's tag.
        EXPECT_EQ(model->widgets[i].tag_id, 0) << i;
        EXPECT_EQ(model->widgets[i].write_tag_id, 0) << i;
    }
    EXPECT_EQ(editor->designer_message, "直接地址变量未建立：变量数量或编号已达上限");
    EXPECT_EQ(model->tags.size(), 1u);
    EXPECT_EQ(model->next_tag_id, 5);
    // The refused tags must leave the records consistent, so the project still passes its checks.
    std::string error;
    EXPECT_TRUE(CheckProjectRecords(*model, error)) << error;
}

TEST_F(DirectAddressTags, TagsMadeForAnEditAreInItsUndoStep) {
    // The pass runs between BeginEdit and CommitEdit, so the widget and its hidden tag form one
    // undo step.
    model->BeginEdit();
    AddWidget(12);
    SyncAll();
    ASSERT_TRUE(model->CommitEdit());
    ASSERT_EQ(HiddenTagNames().size(), 1u);
    model->BeginEdit();
    model->widgets.clear();
    SyncAll();
    ASSERT_TRUE(model->CommitEdit());
    EXPECT_TRUE(HiddenTagNames().empty());
    // The first undo takes back the deletion and restores widget and tag together; the second
    // takes back the creation and removes both.
    ASSERT_TRUE(model->Undo());
    EXPECT_EQ(HiddenTagNames().size(), 1u);
    EXPECT_EQ(model->widgets.size(), 1u);
    ASSERT_TRUE(model->Undo());
    EXPECT_TRUE(HiddenTagNames().empty());
    EXPECT_TRUE(model->widgets.empty());
}

}  // namespace
