/*
 * Covers the functions that bring outside results into a tag: a reading, a write answer, a vision
 * value, and the detection of changes from one tick to the next. The first three work on a single
 * tag and set its valid flag and status text. DetectTagChanges looks at the whole list and keeps
 * its memory in a baseline map owned by the caller, which has to be passed in again at each tick.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "comm/io_records.h"
#include "model/records/enumerations.h"
#include "runtime/tag_updates.h"

namespace {

TEST(TagUpdates, AFailedReadingKeepsTheLastValue) {
    HmiTag tag;
    hmi::TagReading good;
    good.value = 12.5;
    good.time = 100;
    good.elapsed_ms = 0.37;
    // The return value tells whether the tag now shows something new, so applying the same reading
    // twice gives true and then false.
    EXPECT_TRUE(hmi::ApplyTagReading(tag, good));
    EXPECT_EQ(tag.read_elapsed_ms, 0.37) << "a fast answer keeps its fraction";
    EXPECT_FALSE(hmi::ApplyTagReading(tag, good)) << "the same reading shows nothing new";
    hmi::TagReading failed = good;
    failed.value = 0;
    failed.error = "读取超时";
    failed.time = 200;
    EXPECT_TRUE(hmi::ApplyTagReading(tag, failed));
    EXPECT_EQ(tag.value, 12.5);
    EXPECT_FALSE(tag.valid);
    EXPECT_EQ(tag.status, "读取超时");
    EXPECT_EQ(tag.failures, 1);
    // The time moves on even when the reading failed, while the value stays at 12.5.
    EXPECT_EQ(tag.updated_ns, 200);
    // Its time is still 100, earlier than the failure at 200, and it is applied all the same. One
    // good reading sets the failure count back to 0.
    good.value = 13;
    EXPECT_TRUE(hmi::ApplyTagReading(tag, good));
    EXPECT_TRUE(tag.valid);
    EXPECT_EQ(tag.status, "");
    EXPECT_EQ(tag.failures, 0);
}

TEST(TagUpdates, CompletionShowsTheAnswerOrTheError) {
    HmiTag tag;
    tag.value = 4;
    // An empty error stands for an answered write. Even then the tag's value is left alone, since
    // an answer does not prove what the device now holds.
    hmi::WriteCompletion completion;
    completion.elapsed_ms = 0.42;
    hmi::ApplyWriteCompletion(tag, completion);
    EXPECT_EQ(tag.status, "写入应答已收到，等待读取反馈");
    EXPECT_TRUE(tag.valid);
    EXPECT_EQ(tag.value, 4) << "the value shown is the next reading's";
    EXPECT_EQ(tag.write_elapsed_ms, 0.42) << "a fast answer keeps its fraction";
    completion.error = "命令排队超时，已取消，未补执行";
    hmi::ApplyWriteCompletion(tag, completion);
    EXPECT_EQ(tag.status, completion.error);
    EXPECT_FALSE(tag.valid);
}

TEST(TagUpdates, VisionTagsFollowTheLinkOrTheSimulatedValues) {
    std::map<std::string, HmiVisionValue> values;
    // The live value is 9 and the simulated one below is 5, so the number a tag ends up with tells
    // which source it was read from.
    values["count"].value = 9;
    values["code"].value_kind = 1;
    values["code"].text = "A17";
    std::map<std::string, bool> valid = {{"count", true}, {"code", true}};
    std::map<std::string, double> results = {{"count", 5}};
    std::map<std::string, double> parameters;
    const hmi::VisionTagSources linked{true, &values, &valid, &results, &parameters};
    const hmi::VisionTagSources unlinked{false, &values, &valid, &results, &parameters};

    HmiTag number;
    number.source = kHmiSourceVisionResult;
    number.address = "count";
    hmi::RefreshVisionTag(number, linked);
    EXPECT_TRUE(number.valid);
    EXPECT_EQ(number.value, 9);
    HmiTag text = number;
    text.address = "code";
    text.value_type = kHmiValueString;
    hmi::RefreshVisionTag(text, linked);
    EXPECT_TRUE(text.valid);
    EXPECT_EQ(text.text_value, "A17");
    struct Case {
        const char* what;
        const char* key;
        int value_type;
        const char* status;
    };
    // Each case starts from a new tag and breaks one condition: the key does not exist, or the
    // kind of value does not fit the tag's type.
    for (const Case& c : {Case{"missing key", "gone", kHmiValueInt16, "视觉数据失效或参数类型不符"},
                          Case{"number on text", "code", kHmiValueInt16, "视觉数据失效或参数类型不符"},
                          Case{"text on number", "count", kHmiValueString, "视觉数据失效或参数类型不符"}}) {
        HmiTag tag;
        tag.source = kHmiSourceVisionResult;
        tag.address = c.key;
        tag.value_type = c.value_type;
        hmi::RefreshVisionTag(tag, linked);
        EXPECT_FALSE(tag.valid) << c.what;
        EXPECT_EQ(tag.status, c.status) << c.what;
    }
    hmi::RefreshVisionTag(number, unlinked);
    EXPECT_EQ(number.value, 5);
    // The simulated results do hold "count", but a parameter tag looks in the parameters map,
    // which is empty, and must not fall back to the results.
    HmiTag parameter = number;
    parameter.source = kHmiSourceVisionParameter;
    hmi::RefreshVisionTag(parameter, unlinked);
    EXPECT_FALSE(parameter.valid);
    EXPECT_EQ(parameter.status, "算子参数无效或已断开");
    number.address = "gone";
    hmi::RefreshVisionTag(number, unlinked);
    EXPECT_EQ(number.status, "视觉数据无效或已断开");
}

TEST(TagUpdates, ChangeEventsCompareTickToTick) {
    HmiTag tag;
    tag.id = 3;
    tag.on_change.action = 1;
    tag.on_change_delta = 0.5;
    std::vector<HmiTag> tags = {tag};
    std::unordered_map<int, double> baselines;
    // Each call acts as one tick, and the baselines carry over from one call to the next.
    const auto fires = [&](double value) {
        tags[0].value = value;
        return !hmi::DetectTagChanges(tags, baselines).empty();
    };
    EXPECT_FALSE(fires(1.0)) << "the first value is the baseline";
    EXPECT_FALSE(fires(1.2));
    EXPECT_FALSE(fires(1.4));
    // Each step is 0.2, below the delta of 0.5, because the baseline follows the value at every
    // tick. Measured from the first value the change would be 0.6 and would fire. The next step,
    // from 1.6 to 2.1, equals the delta, and that is enough.
    EXPECT_FALSE(fires(1.6)) << "a slow drift never fires";
    EXPECT_TRUE(fires(2.1));
    EXPECT_FALSE(fires(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_TRUE(baselines.empty()) << "a NaN drops the baseline";
    // Against the 2.1 seen before the NaN this would be a jump of 6.9, but that baseline is gone.
    EXPECT_FALSE(fires(9.0)) << "the next finite value is a new baseline";
    tags.clear();
    hmi::DetectTagChanges(tags, baselines);
    EXPECT_TRUE(baselines.empty()) << "a deleted tag loses its baseline";
}

}  // namespace
