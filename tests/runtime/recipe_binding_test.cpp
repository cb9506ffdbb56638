/*
 * Checks how a recipe item is bound to a tag: the item takes over the tag's type, scaling, value
 * range and binding signature, and its value is clamped into that range. Refusals return a text,
 * success an empty string.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/records/enumerations.h"
#include "runtime/recipe_binding.h"
#include "runtime/tag_binding_signature.h"

namespace {

// Raw int16 limits become -32768 * 0.1 - 10 = -3286.8 and 32767 * 0.1 - 10 = 3266.7, so the value
// 5000 lies above the range.
HmiTag DeviceTag() {
    HmiTag tag;
    tag.id = 4;
    tag.source = kHmiSourceDevice;
    tag.device_id = 1;
    tag.address = "40001";
    tag.value_type = kHmiValueInt16;
    tag.writable = true;
    tag.scale = 0.1;
    tag.offset = -10;
    tag.value = 5000;
    return tag;
}

TEST(RecipeBinding, TakesTheTagsTypeRangeScalingAndValue) {
    HmiDevice device;
    device.id = 1;
    const HmiTag tag = DeviceTag();
    HmiRecipeItem item;
    ASSERT_EQ(BindRecipeItem(item, &tag, {device}, ""), "");
    EXPECT_EQ(item.tag, 4);
    EXPECT_EQ(item.type, kHmiValueInt16);
    EXPECT_EQ(item.binding, TagBindingSignature(tag, {device}, ""));
    EXPECT_DOUBLE_EQ(item.min, 0.1 * -32768 - 10);
    EXPECT_DOUBLE_EQ(item.max, 0.1 * 32767 - 10);
    EXPECT_DOUBLE_EQ(item.value, item.max) << "the current value clamped into the range";
    EXPECT_EQ(item.scale, 0.1);
}

TEST(RecipeBinding, RefusesWhatCannotBeWrittenOrSaved) {
    HmiDevice device;
    device.id = 1;
    HmiTag tag = DeviceTag();
    HmiRecipeItem item;
    EXPECT_EQ(BindRecipeItem(item, nullptr, {device}, ""), "变量缺失或只读");
    tag.writable = false;
    EXPECT_EQ(BindRecipeItem(item, &tag, {device}, ""), "变量缺失或只读");
    tag.writable = true;
    tag.scale = 0;
    EXPECT_EQ(BindRecipeItem(item, &tag, {device}, ""), kRecipeConversionInvalid);

    tag.scale = 1;
    // The host is part of the signature, so its length drives the binding's: 4100 characters
    // exceed the limit, 3900 still fit.
    device.host = std::string(4100, 'h');
    HmiRecipeItem untouched;
    EXPECT_EQ(BindRecipeItem(untouched, &tag, {device}, ""), kRecipeBindingTooLong);
    // The item must be left as it was when binding is refused.
    EXPECT_EQ(untouched, HmiRecipeItem{});
    device.host = std::string(3900, 'h');
    EXPECT_EQ(BindRecipeItem(untouched, &tag, {device}, ""), "");
    EXPECT_LE(untouched.binding.size(), kMaxRecipeBindingBytes);
}

}  // namespace
