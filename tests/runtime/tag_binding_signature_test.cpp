// The binding signature names every setting that decides where and how a tag is read and
// written; any change to one of them changes the text.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "runtime/tag_binding_signature.h"

TEST(TagBindingSignature, InternalTagIsItsEightFields) {
    HmiTag tag;
    tag.address = "D0";
    EXPECT_EQ(TagBindingSignature(tag, {}, ""), "0 0 \"D0\" 1 3 0 1 0");
    tag.address = "a\"b\\c";
    tag.scale = 0.1;
    EXPECT_EQ(TagBindingSignature(tag, {}, ""), "0 0 \"a\\\"b\\\\c\" 1 3 0 0.10000000000000001 0");
}

// The device's serial settings appear although it is an S7 device on TCP; COM1 and 19200 are the
// record's defaults. The project path passed in is absent from this text, because only the vision
// parameter below depends on it.
TEST(TagBindingSignature, DeviceEndpointVisionProjectSymbolAndRouteAreIncluded) {
    HmiDevice s7;
    s7.id = 4;
    s7.transport = 3;
    s7.host = "10.0.0.5";
    s7.tcp_port = 102;
    HmiTag tag;
    tag.source = 3;
    tag.device_id = 4;
    tag.address = "DB1.DBW0";
    tag.opc_array_index = 2;
    EXPECT_EQ(TagBindingSignature(tag, {s7}, "/v.proj"),
              "3 4 \"DB1.DBW0\" 1 3 0 1 0 0 3 \"10.0.0.5\" 102 \"COM1\" 1 19200 8 2 1 array-index=2 "
              "native-route=0:1:0:0:0:0:0:0");
    // No device part here: the project follows the eight common fields, and the symbol path comes
    // after it because it is not empty.
    HmiTag parameter;
    parameter.source = 2;
    parameter.address = "exposure";
    parameter.symbol_path = "ns=2;s=x";
    EXPECT_EQ(TagBindingSignature(parameter, {}, "/v.proj"), "2 0 \"exposure\" 1 3 0 1 0 \"/v.proj\" \"ns=2;s=x\" 0");
}

// The scale change, 1.0000000001, would print as plain 1 at the usual six digits, so it also
// guards the number format.
TEST(TagBindingSignature, EverySettingChangesTheText) {
    HmiDevice device;
    device.id = 1;
    HmiTag tag;
    tag.source = 3;
    tag.device_id = 1;
    const std::string before = TagBindingSignature(tag, {device}, "");
    const std::vector<std::function<void(HmiTag&, HmiDevice&)>> changes = {
        [](HmiTag& t, HmiDevice&) { t.address = "D1"; },       [](HmiTag& t, HmiDevice&) { t.value_type = 2; },
        [](HmiTag& t, HmiDevice&) { t.function = 4; },         [](HmiTag& t, HmiDevice&) { t.word_order = 1; },
        [](HmiTag& t, HmiDevice&) { t.scale = 1.0000000001; }, [](HmiTag& t, HmiDevice&) { t.offset = -1; },
        [](HmiTag& t, HmiDevice&) { t.symbolic = true; },      [](HmiTag&, HmiDevice& d) { d.host = "10.0.0.9"; },
        [](HmiTag&, HmiDevice& d) { d.station = 2; },          [](HmiTag&, HmiDevice& d) { d.baud = 9600; },
        [](HmiTag&, HmiDevice& d) { d.profile = 1; },          [](HmiTag&, HmiDevice& d) { d.tcp_port = 503; },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // Fresh copies for each change, so a difference from the first text is due to that one
        // setting alone.
        HmiTag changed_tag = tag;
        HmiDevice changed_device = device;
        changes[i](changed_tag, changed_device);
        EXPECT_NE(TagBindingSignature(changed_tag, {changed_device}, ""), before) << "change " << i;
    }
}
