#include <gtest/gtest.h>

#include <string>

#include "comm/device_session.h"
#include "comm/io_records.h"
#include "model/records/device_records.h"
#include "runtime/device_online_rule.h"

namespace {

hmi::TagReading Reading(const char* error) {
    hmi::TagReading reading;
    reading.error = error;
    return reading;
}

TEST(DeviceOnlineRule, AnOnlineDeviceRetriesTwiceThenGoesOffline) {
    HmiDevice device;
    int failures = 0;
    hmi::DeviceStateChange change = hmi::ApplyDeviceReading(device, failures, Reading(""));
    EXPECT_TRUE(change.went_online && change.status_changed);
    EXPECT_EQ(device.status_text, "在线");

    change = hmi::ApplyDeviceReading(device, failures, Reading("连接超时"));
    EXPECT_EQ(device.status_text, "通信重试 1/3: 连接超时");
    EXPECT_TRUE(device.online && change.status_changed && !change.went_offline);
    hmi::ApplyDeviceReading(device, failures, Reading("连接超时"));
    EXPECT_EQ(device.status_text, "通信重试 2/3: 连接超时");
    change = hmi::ApplyDeviceReading(device, failures, Reading("连接超时"));
    EXPECT_EQ(device.status_text, "连接超时");
    EXPECT_FALSE(device.online);
    EXPECT_TRUE(change.went_offline);
    change = hmi::ApplyDeviceReading(device, failures, Reading("连接超时"));
    EXPECT_FALSE(change.status_changed) << "the same error again is not news";
    EXPECT_EQ(failures, 4);
    change = hmi::ApplyDeviceReading(device, failures, Reading("连接被拒绝"));
    EXPECT_TRUE(change.status_changed && !change.went_offline);
    EXPECT_EQ(device.status_text, "连接被拒绝");
}

TEST(DeviceOnlineRule, AGoodReadingAfterRetriesResetsWithoutAnEvent) {
    HmiDevice device;
    device.online = true;
    device.status_text = "在线";
    int failures = 0;
    hmi::ApplyDeviceReading(device, failures, Reading("超时"));
    hmi::ApplyDeviceReading(device, failures, Reading("超时"));
    const hmi::DeviceStateChange change = hmi::ApplyDeviceReading(device, failures, Reading(""));
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(device.status_text, "在线");
    EXPECT_TRUE(change.status_changed);
    EXPECT_FALSE(change.went_online || change.went_offline);
}

hmi::TagReading Judged(const char* error, hmi::DeviceAnswer device) {
    hmi::TagReading reading = Reading(error);
    reading.device = device;
    return reading;
}

// What each reading says of the device, repeated on an online device: an answer keeps it
// online, silence retries twice and goes offline with the third, and a request that never left
// changes nothing.
TEST(DeviceOnlineRule, ARunOfEachVerdictKeepsOrTakesAnOnlineDevice) {
    using enum hmi::DeviceAnswer;
    struct Case {
        const char* error;  // empty: a good reading
        hmi::DeviceAnswer device;
    };
    const Case cases[] = {
        {"", kSilent},
        {"Returned Modbus-exception with code 0x2", kAnswered},
        {"PLC 应答超时", kSilent},
        {"NodeId无效", kNoWord},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.error ? c.error : "good reading");
        HmiDevice device;
        device.online = true;
        device.status_text = "在线";
        int failures = 0;
        const bool silent = *c.error != '\0' && c.device == kSilent;
        for (int run = 1; run <= 4; ++run) {
            SCOPED_TRACE(run);
            const hmi::DeviceStateChange change = hmi::ApplyDeviceReading(device, failures, Judged(c.error, c.device));
            const bool online = !silent || run < 3;
            EXPECT_EQ(device.online, online);
            EXPECT_EQ(change.went_offline, silent && run == 3);
            EXPECT_FALSE(change.went_online);
            EXPECT_EQ(failures, silent ? run : 0);
            const std::string retrying = "通信重试 " + std::to_string(run) + "/3: " + c.error;
            EXPECT_EQ(device.status_text, !silent ? "在线" : online ? retrying : c.error);
        }
    }
}

// An answer within a run of silent readings starts the count again; a request that never left
// neither counts nor resets it.
TEST(DeviceOnlineRule, AnAnswerWithinARunOfSilenceStartsTheCountAgain) {
    using enum hmi::DeviceAnswer;
    HmiDevice device;
    device.online = true;
    int failures = 0;
    for (const hmi::DeviceAnswer said : {kSilent, kSilent, kAnswered, kSilent, kNoWord, kSilent}) {
        hmi::ApplyDeviceReading(device, failures, Judged(said == kAnswered ? "BadNotWritable" : "超时", said));
        EXPECT_TRUE(device.online);
    }
    EXPECT_EQ(failures, 2);
    EXPECT_EQ(device.status_text, "通信重试 2/3: 超时");
}

TEST(DeviceOnlineRule, ADeviceNotOnlineShowsTheErrorAtOnce) {
    HmiDevice device;
    device.status_text = "等待通信";
    int failures = 0;
    const hmi::DeviceStateChange change = hmi::ApplyDeviceReading(device, failures, Reading("连接被拒绝"));
    EXPECT_EQ(device.status_text, "连接被拒绝");
    EXPECT_TRUE(change.status_changed);
    EXPECT_FALSE(change.went_offline);
}

}  // namespace
