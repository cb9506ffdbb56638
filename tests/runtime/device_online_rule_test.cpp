#include <gtest/gtest.h>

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

// Only a refusal is the device's answer: a tag it refuses does not count against the link, while
// a request that never left, went unanswered or found no link (a session the server dropped
// among them) does.
TEST(DeviceOnlineRule, OnlyARefusalCountsAsAnAnswer) {
    using enum hmi::IoFailure;
    struct Case {
        const char* error;
        hmi::IoFailure failure;
        bool answered;
    };
    for (const Case c : {
             Case{"Returned Modbus-exception with code 0x2", kRefused, true},
             Case{"BadSessionIdInvalid", kLinkDown, false},
             Case{"PLC 应答超时", kUnanswered, false},
             Case{"NodeId无效", kNotSent, false},
         }) {
        SCOPED_TRACE(c.error);
        HmiDevice device;
        device.online = true;
        int failures = 2;
        hmi::TagReading reading = Reading(c.error);
        reading.failure = c.failure;
        const hmi::DeviceStateChange change = hmi::ApplyDeviceReading(device, failures, reading);
        EXPECT_EQ(device.online, c.answered);
        EXPECT_EQ(change.went_offline, !c.answered);
        EXPECT_EQ(failures, c.answered ? 0 : 3);
        EXPECT_EQ(device.status_text, c.answered ? "在线" : c.error);
    }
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
