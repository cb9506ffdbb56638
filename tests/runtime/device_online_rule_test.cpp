#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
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

// Every outcome of a request, repeated on an online device: only an answer, a good reading or a
// refusal, keeps it online. A tag the device refuses does not count against the link, while a
// run of requests that never left, went unanswered or found no link (a session the server
// dropped among them) retries twice and goes offline with the third.
TEST(DeviceOnlineRule, ARunOfEachOutcomeKeepsOrTakesAnOnlineDevice) {
    using enum hmi::IoFailure;
    struct Case {
        const char* error;  // empty: a good reading
        hmi::IoFailure failure;
        bool answered;
    };
    const Case cases[] = {
        {"", kUnanswered, true},
        {"Returned Modbus-exception with code 0x2", kRefused, true},
        {"BadSessionIdInvalid", kLinkDown, false},
        {"PLC 应答超时", kUnanswered, false},
        {"NodeId无效", kNotSent, false},
    };
    for (const hmi::FailureMeaning& meaning : hmi::kFailureMeanings) {
        EXPECT_TRUE(std::any_of(std::begin(cases), std::end(cases),
                                [&](const Case& c) { return c.error[0] != '\0' && c.failure == meaning.failure; }))
            << "no case for failure class " << static_cast<int>(meaning.failure);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.error ? c.error : "good reading");
        HmiDevice device;
        device.online = true;
        device.status_text = "在线";
        int failures = 0;
        for (int run = 1; run <= 4; ++run) {
            SCOPED_TRACE(run);
            hmi::TagReading reading = Reading(c.error);
            reading.failure = c.failure;
            const hmi::DeviceStateChange change = hmi::ApplyDeviceReading(device, failures, reading);
            const bool online = c.answered || run < 3;
            EXPECT_EQ(device.online, online);
            EXPECT_EQ(change.went_offline, !c.answered && run == 3);
            EXPECT_FALSE(change.went_online);
            EXPECT_EQ(failures, c.answered ? 0 : run);
            const std::string retrying = "通信重试 " + std::to_string(run) + "/3: " + c.error;
            EXPECT_EQ(device.status_text, c.answered ? "在线" : online ? retrying : c.error);
        }
    }
}

// A refusal within a run of link failures is an answer: the count starts again after it.
TEST(DeviceOnlineRule, ARefusalWithinARunOfLinkFailuresStartsTheCountAgain) {
    using enum hmi::IoFailure;
    HmiDevice device;
    device.online = true;
    int failures = 0;
    for (const hmi::IoFailure failure : {kLinkDown, kUnanswered, kRefused, kLinkDown, kUnanswered}) {
        hmi::TagReading reading = Reading(failure == kRefused ? "BadNotWritable" : "BadSessionIdInvalid");
        reading.failure = failure;
        hmi::ApplyDeviceReading(device, failures, reading);
        EXPECT_TRUE(device.online);
    }
    EXPECT_EQ(failures, 2);
    EXPECT_EQ(device.status_text, "通信重试 2/3: BadSessionIdInvalid");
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
