// The runtime's cases that need the composed program: the runtime reaching another subsystem's
// state through the program's real adapter.
#include <gtest/gtest.h>

#include "app/app_test_support.h"
#include "runtime/runtime_state.h"
#include "vision/vision_state.h"

namespace {

// A vision parameter write goes through the program's vision link: without a link the value is
// kept in the vision state for the link to come, with one it needs the key marked valid.
TEST(RuntimeComposition, VisionParameterWithoutALinkIsSimulated) {
    auto hmi = MakeHmi();
    HmiTag parameter;
    parameter.id = 3;
    parameter.source = kHmiSourceVisionParameter;
    parameter.address = "曝光";
    parameter.writable = true;
    hmi->tags = {parameter};
    EXPECT_TRUE(hmi->WriteTagValue(3, 12));
    EXPECT_EQ(hmi->vision_state->vision_parameter_values["曝光"], 12);
    hmi->vision_state->vision_write_value = [](const std::string&, double) { return true; };
    EXPECT_FALSE(hmi->WriteTagValue(3, 13)) << "the key is not marked valid by the link";
    EXPECT_EQ(hmi->FindTag(3)->status, "参数未连接，写入未发送");
    hmi->vision_state->vision_value_valid["曝光"] = true;
    EXPECT_TRUE(hmi->WriteTagValue(3, 13));
    EXPECT_EQ(hmi->FindTag(3)->status, "等待视觉参数写入确认");
}

}  // namespace
