#include <gtest/gtest.h>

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

}  // namespace
