#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model/records/enumerations.h"
#include "runtime/alarm_frame.h"
#include "runtime/runtime_test_host.h"

namespace {

// The runtime's pass over the project's rules follows an edit of the watched tag's address, made
// as the tag editor makes it: one edit step, which moves the tags' revision.
TEST(AlarmFrame, FollowsAnEditedTagAddress) {
    RuntimeFixture runtime;
    HmiProjectModel& model = runtime.model;
    HmiDevice device;
    device.id = 1;
    model.devices = {device};
    HmiTag coil;
    coil.id = 1;
    coil.source = kHmiSourceDevice;
    coil.device_id = 1;
    coil.address = "0X1";
    coil.function = 1;
    coil.value = 2;
    model.tags = {coil};
    HmiAlarmRule rule;
    rule.id = 1;
    rule.tag_id = 1;
    model.alarms = {rule};

    hmi::EvaluateAlarms(model, runtime.state);
    ASSERT_TRUE(model.alarms[0].active) << "a coil holding 2 is on";
    ASSERT_TRUE(model.RunEditStep([&] {
        HmiTag& tag = model.tags.MutableAll()[0];
        tag.address = "4X1";
        tag.function = 3;
    }));
    hmi::EvaluateAlarms(model, runtime.state);
    EXPECT_FALSE(model.alarms[0].active) << "bit 0 of the register holding 2 is clear";
}

// Tags added, removed or given another id between passes, each in one edit step as the tag editor
// makes it, are found or missed by the next pass: also when the list keeps its storage and its
// length, so that only its revision tells that it changed.
TEST(AlarmFrame, FindsTagsAddedAndMissesTagsRemovedBetweenPasses) {
    TestProjectModel model;
    std::vector<std::pair<int, int>> events;  // rule, kind
    hmi::RuntimeState state{[&events](const hmi::AlarmEvent& event) { events.emplace_back(event.rule, event.kind); }};
    HmiTag tag;
    tag.id = 1;
    tag.value = 1;
    model.tags = {tag};
    model.tags.reserve(4);
    HmiAlarmRule first;
    first.id = 1;
    first.tag_id = 1;
    HmiAlarmRule second = first;
    second.id = 2;
    second.tag_id = 2;
    model.alarms = {first, second};
    constexpr int kRaised = 0, kInvalid = 3, kRestored = 4;
    using Events = std::vector<std::pair<int, int>>;
    const auto pass_after = [&](const char* edit, const std::function<void()>& change) {
        SCOPED_TRACE(edit);
        if (change) {
            EXPECT_TRUE(model.RunEditStep(change));
        }
        events.clear();
        hmi::EvaluateAlarms(model, state);
        return events;
    };

    EXPECT_EQ(pass_after("first pass", nullptr), (Events{{1, kRaised}, {2, kInvalid}}));
    const HmiTag* storage = model.tags.data();
    EXPECT_EQ(pass_after("tag 1 renumbered 2 in place", [&] { model.tags.MutableAll()[0].id = 2; }),
              (Events{{1, kInvalid}, {2, kRestored}, {2, kRaised}}));
    ASSERT_EQ(model.tags.data(), storage);
    EXPECT_EQ(pass_after("tag 1 added", [&] { model.tags.push_back(tag); }), (Events{{1, kRestored}}));
    EXPECT_EQ(pass_after("tag 2 removed", [&] { model.tags.erase(model.tags.begin()); }), (Events{{2, kInvalid}}));
}

// A pass judges every rule on the settings it holds now, however the edit was made: committed as
// an edit step, still open in the frame's transaction, undone or redone. A rule edited while its
// condition holds starts anew and is raised again with its new text; a pass after it is quiet.
TEST(AlarmFrame, AnEditedRuleStartsAnewHoweverItWasEdited) {
    TestProjectModel model;
    std::vector<std::pair<int, std::string>> raised;  // rule, text
    hmi::RuntimeState state{[&raised](const hmi::AlarmEvent& event) {
        if (event.kind == 0) raised.emplace_back(event.rule, event.content);
    }};
    HmiTag tag;
    tag.id = 1;
    tag.value = 1;
    model.tags = {tag};
    HmiAlarmRule rule;
    rule.id = 1;
    rule.tag_id = 1;
    rule.content = "A";
    model.alarms = {rule};
    model.StartHistory();
    hmi::EvaluateAlarms(model, state);
    hmi::EvaluateAlarms(model, state);
    ASSERT_EQ(raised.size(), 1u);

    const auto rename = [&](const char* content) { model.alarms.MutableAll()[0].content = content; };
    struct Edit {
        const char* how;
        std::function<void()> edit;
        const char* content;
    };
    const Edit edits[] = {
        {"an edit step", [&] { model.RunEditStep([&] { rename("B"); }); }, "B"},
        {"an open transaction", [&] { model.BeginEdit(), rename("C"); }, "C"},
        {"that transaction committed, then undone", [&] { model.CommitEdit(), model.Undo(); }, "B"},
        {"redone", [&] { model.Redo(); }, "C"},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.how);
        raised.clear();
        edit.edit();
        hmi::EvaluateAlarms(model, state);
        EXPECT_EQ(raised, (std::vector<std::pair<int, std::string>>{{1, edit.content}}));
        raised.clear();
        hmi::EvaluateAlarms(model, state);
        EXPECT_TRUE(raised.empty());
    }
}

}  // namespace
