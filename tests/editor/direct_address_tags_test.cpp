#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app_test_support.h"
#include "model/project_io/project_checks.h"
#include "model/records/enumerations.h"
#include "editor/editor_state.h"

namespace {

class DirectAddressTags : public ::testing::Test {
protected:
    void SetUp() override {
        hmi = MakeHmi();
        HmiDevice device;
        device.id = 1;
        hmi->devices.push_back(device);
    }

    HmiWidget& AddWidget(int id, int address = 100) {
        HmiWidget widget;
        widget.id = id;
        widget.type = kHmiWidgetNumericDisplay;
        widget.direct_address = true;
        widget.read_device = 1;
        widget.read_area = "D";
        widget.read_address = address;
        hmi->widgets.push_back(widget);
        return hmi->widgets.back();
    }

    std::vector<std::string> HiddenTagNames() const {
        std::vector<std::string> names;
        for (const HmiTag& tag : hmi->tags)
            if (tag.name.rfind("@控件", 0) == 0) names.push_back(tag.name);
        std::sort(names.begin(), names.end());
        return names;
    }

    // The invariant every synchronisation leaves behind.
    void ExpectInvariant() {
        for (const HmiWidget& widget : hmi->widgets) {
            if (!widget.direct_address) continue;
            const HmiTag* read = hmi->FindTag(widget.tag_id);
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read->name, "@控件" + std::to_string(widget.id) + "_读");
            EXPECT_EQ(read->address, widget.read_area + std::to_string(std::max(widget.read_address, 0)));
            if (widget.same_rw) {
                EXPECT_EQ(widget.write_tag_id, widget.tag_id);
            }
            for (const HmiWidget& other : hmi->widgets) {
                if (other.id == widget.id) continue;
                EXPECT_NE(other.tag_id, widget.tag_id);
                EXPECT_NE(other.write_tag_id, widget.tag_id);
            }
        }
    }

    std::unique_ptr<RuntimeHmi> hmi;
};

TEST_F(DirectAddressTags, FreshWidgetGetsOneReadTagThatServesBothDirections) {
    HmiWidget& widget = AddWidget(12);
    hmi->SyncDirectAddressTags(widget);
    ASSERT_EQ(HiddenTagNames(), std::vector<std::string>{"@控件12_读"});
    const HmiTag& tag = *hmi->FindTag(widget.tag_id);
    EXPECT_EQ(tag.address, "D100");
    EXPECT_EQ(tag.source, kHmiSourceDevice);
    EXPECT_EQ(tag.device_id, 1);
    EXPECT_EQ(tag.status, "地址已变更，等待首次读取");
    EXPECT_FALSE(tag.writable) << "a read-only display";
    EXPECT_EQ(widget.write_tag_id, widget.tag_id);
    const std::vector<HmiTag> before = hmi->tags;
    hmi->SyncDirectAddressTags(widget);
    EXPECT_EQ(hmi->tags, before);
}

TEST_F(DirectAddressTags, AddressChangeKeepsTheTagAndResetsItsReadingOnlyThen) {
    HmiWidget& widget = AddWidget(12);
    hmi->SyncAllDirectAddressTags();
    const int id = widget.tag_id;
    HmiTag* tag = hmi->FindTag(id);
    tag->valid = true;
    tag->value = 42.0;
    tag->status.clear();
    widget.access_mode = 2;
    hmi->SyncAllDirectAddressTags();
    EXPECT_TRUE(hmi->FindTag(id)->valid) << "writability alone resets nothing";
    EXPECT_TRUE(hmi->FindTag(id)->writable);
    widget.read_address = -5;
    hmi->SyncAllDirectAddressTags();
    EXPECT_EQ(widget.tag_id, id);
    EXPECT_EQ(hmi->FindTag(id)->address, "D0");
    EXPECT_FALSE(hmi->FindTag(id)->valid);
    EXPECT_EQ(hmi->FindTag(id)->status, "地址已变更，等待首次读取");
}

TEST_F(DirectAddressTags, CopiesGetTheirOwnTagsAndLeaveNoOrphans) {
    AddWidget(12);
    hmi->SyncAllDirectAddressTags();
    HmiWidget copy = hmi->widgets[0];
    copy.id = 13;
    hmi->widgets.push_back(copy);
    hmi->widgets.push_back(copy);
    hmi->widgets.back().id = 14;
    hmi->SyncAllDirectAddressTags();
    ExpectInvariant();
    EXPECT_EQ(HiddenTagNames(), (std::vector<std::string>{"@控件12_读", "@控件13_读", "@控件14_读"}));
}

TEST_F(DirectAddressTags, DeletedWidgetsAndReleasedWriteTagsTakeTheirHiddenTagsAlong) {
    HmiWidget& widget = AddWidget(12);
    widget.same_rw = false;
    widget.write_device = 1;
    widget.write_address = 200;
    AddWidget(20);
    hmi->SyncAllDirectAddressTags();
    EXPECT_EQ(HiddenTagNames(), (std::vector<std::string>{"@控件12_写", "@控件12_读", "@控件20_读"}));
    EXPECT_TRUE(hmi->FindTag(hmi->widgets[0].write_tag_id)->writable);
    hmi->widgets[0].same_rw = true;
    hmi->SyncAllDirectAddressTags();
    EXPECT_EQ(HiddenTagNames(), (std::vector<std::string>{"@控件12_读", "@控件20_读"}));
    hmi->widgets.erase(hmi->widgets.begin());
    hmi->SyncAllDirectAddressTags();
    EXPECT_EQ(HiddenTagNames(), std::vector<std::string>{"@控件20_读"});
}

TEST_F(DirectAddressTags, HiddenTagStillReferencedElsewhereStays) {
    AddWidget(12);
    hmi->SyncAllDirectAddressTags();
    HmiAlarmRule rule;
    rule.tag_id = hmi->widgets[0].tag_id;
    hmi->alarms.push_back(rule);
    hmi->widgets.clear();
    hmi->SyncAllDirectAddressTags();
    EXPECT_EQ(HiddenTagNames(), std::vector<std::string>{"@控件12_读"});
}

// Each way a record of the project can name a tag keeps a hidden tag whose widget went.
TEST_F(DirectAddressTags, HiddenTagUsedByAnyRecordOutlivesItsWidget) {
    using Refer = void (*)(RuntimeHmi&, int);
    const std::vector<std::pair<const char*, Refer>> cases = {
        {"alarm compare tag", [](RuntimeHmi& h, int id) { h.alarms.push_back({}); h.alarms.back().compare_tag_id = id; }},
        {"alarm event", [](RuntimeHmi& h, int id) { h.alarms.push_back({}); h.alarms.back().on_raised.tag_id = id; }},
        {"trend", [](RuntimeHmi& h, int id) { h.trend.tags.push_back(id); }},
        {"recipe item",
         [](RuntimeHmi& h, int id) {
             HmiRecipe recipe;
             recipe.items.push_back({});
             recipe.items.back().tag = id;
             h.recipes.push_back(recipe);
         }},
        {"macro step",
         [](RuntimeHmi& h, int id) {
             HmiMacro macro;
             macro.steps.push_back({});
             macro.steps.back().tag_id = id;
             h.restricted_macros.push_back(macro);
         }},
        {"page event", [](RuntimeHmi& h, int id) { h.pages.MutableAll().front().on_leave.tag_id = id; }},
        {"device event", [](RuntimeHmi& h, int id) { h.devices.MutableAll().front().on_offline.tag_id = id; }},
        {"tag event",
         [](RuntimeHmi& h, int id) {
             HmiTag tag;
             tag.id = 900;
             tag.on_change.tag_id = id;
             h.tags.push_back(tag);
         }},
        {"widget click action",
         [](RuntimeHmi& h, int id) {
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
        hmi->SyncAllDirectAddressTags();
        const int hidden = hmi->widgets[0].tag_id;
        refer(*hmi, hidden);
        hmi->widgets.erase(hmi->widgets.begin());
        hmi->SyncAllDirectAddressTags();
        EXPECT_NE(hmi->FindTag(hidden), nullptr) << "removed while still used";
        // Rebinding the widget's field in a sync lets go of the tag the same way.
        AddWidget(13).tag_id = hidden;
        hmi->widgets.back().write_tag_id = hidden;
        hmi->SyncAllDirectAddressTags();
        EXPECT_NE(hmi->widgets.back().tag_id, hidden);
        EXPECT_NE(hmi->FindTag(hidden), nullptr) << "removed on rebinding while still used";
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
            original.write_device = 1;
            original.write_area = "D";
            original.write_address = 200;
            hmi->SyncAllDirectAddressTags();
            const int read = hmi->widgets[0].tag_id;
            const int write = hmi->widgets[0].write_tag_id;
            HmiWidget copy = hmi->widgets[0];
            copy.id = 13;
            hmi->widgets.insert(hmi->widgets.begin(), copy);
            if (whole_pass) {
                hmi->SyncAllDirectAddressTags();
            } else {
                hmi->SyncDirectAddressTags(hmi->widgets[0]);
                hmi->SyncDirectAddressTags(hmi->widgets[1]);
            }
            EXPECT_EQ(hmi->widgets[1].tag_id, read);
            EXPECT_EQ(hmi->widgets[1].write_tag_id, write);
            EXPECT_NE(hmi->widgets[0].tag_id, read);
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
    constexpr const char* kPlainPack = "xinje.xd5e.modbus";
    constexpr const char* kSwappedPack = "xinje.xd.modbus.legacy";
    for (const bool whole_pass : {true, false}) {
        for (const int chosen : {-1, 2}) {
            SCOPED_TRACE(std::string(whole_pass ? "pass" : "single") + " order " + std::to_string(chosen));
            SetUp();
            hmi->devices.MutableAll().front().driver_id = kPlainPack;
            HmiWidget& widget = AddWidget(12);
            widget.direct_type = kHmiValueInt32;
            widget.direct_word_order = chosen;
            const auto sync = [&] {
                if (whole_pass)
                    hmi->SyncAllDirectAddressTags();
                else
                    hmi->SyncDirectAddressTags(hmi->widgets[0]);
            };
            // The pass leaves what it synchronised remembered, as every editing frame does.
            hmi->SyncAllDirectAddressTags();
            sync();
            const int id = hmi->widgets[0].tag_id;
            EXPECT_EQ(hmi->FindTag(id)->word_order, chosen < 0 ? 0 : chosen);
            hmi->devices.MutableAll().front().driver_id = kSwappedPack;
            sync();
            EXPECT_EQ(hmi->widgets[0].tag_id, id);
            EXPECT_EQ(hmi->FindTag(id)->word_order, chosen < 0 ? 1 : chosen);
        }
    }
}

TEST_F(DirectAddressTags, RenamedTagIsAbandonedForANewHiddenOne) {
    HmiWidget& widget = AddWidget(12);
    hmi->SyncAllDirectAddressTags();
    const int old_id = widget.tag_id;
    hmi->FindTag(old_id)->name = "液位";
    hmi->SyncAllDirectAddressTags();
    EXPECT_NE(hmi->widgets[0].tag_id, old_id);
    ASSERT_NE(hmi->FindTag(old_id), nullptr) << "an ordinary tag now, kept";
    ExpectInvariant();
}

TEST_F(DirectAddressTags, AtTheTagIdCeilingNoTagIsMadeAndACopyLetsGoOfItsOriginalsTag) {
    constexpr int kTop = HmiProjectModel::kMaxId;
    HmiTag top;
    top.id = kTop;
    top.name = "@控件12_读";
    hmi->tags.push_back(top);
    hmi->next_tag_id = 5;
    for (int id : {12, 13, 14}) AddWidget(id);
    hmi->widgets[0].tag_id = hmi->widgets[0].write_tag_id = kTop;
    hmi->widgets[1].tag_id = hmi->widgets[1].write_tag_id = kTop;  // a copy of widget 12
    hmi->SyncAllDirectAddressTags();
    EXPECT_EQ(hmi->widgets[0].tag_id, kTop);
    EXPECT_EQ(hmi->FindTag(kTop)->address, "D100");
    for (std::size_t i : {1u, 2u}) {
        EXPECT_EQ(hmi->widgets[i].tag_id, 0) << i;
        EXPECT_EQ(hmi->widgets[i].write_tag_id, 0) << i;
    }
    EXPECT_EQ(hmi->editor_state->designer_message, "直接地址变量未建立：变量数量或编号已达上限");
    EXPECT_EQ(hmi->tags.size(), 1u);
    EXPECT_EQ(hmi->next_tag_id, 5);
    std::string error;
    EXPECT_TRUE(CheckProjectRecords(*hmi, error)) << error;
}

TEST_F(DirectAddressTags, TagsMadeForAnEditAreInItsUndoStep) {
    hmi->BeginEdit();
    AddWidget(12);
    hmi->SyncAllDirectAddressTags();
    ASSERT_TRUE(hmi->CommitEdit());
    ASSERT_EQ(HiddenTagNames().size(), 1u);
    hmi->BeginEdit();
    hmi->widgets.clear();
    hmi->SyncAllDirectAddressTags();
    ASSERT_TRUE(hmi->CommitEdit());
    EXPECT_TRUE(HiddenTagNames().empty());
    ASSERT_TRUE(hmi->Undo());
    EXPECT_EQ(HiddenTagNames().size(), 1u);
    EXPECT_EQ(hmi->widgets.size(), 1u);
    ASSERT_TRUE(hmi->Undo());
    EXPECT_TRUE(HiddenTagNames().empty());
    EXPECT_TRUE(hmi->widgets.empty());
}

}  // namespace
