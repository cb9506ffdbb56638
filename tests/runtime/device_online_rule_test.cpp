#include <gtest/gtest.h>

#include <string>

#include "comm/device_session.h"
#include "comm/io_records.h"
#include "model/records/device_records.h"
#include "runtime/device_online_rule.h"

namespace {

// A pass that heard an answer (no error) or only silence.
hmi::DevicePass Reading(const char* error) {
    hmi::DevicePass pass;
    pass.error = error;
    pass.said = *error ? hmi::DeviceAnswer::kSilent : hmi::DeviceAnswer::kAnswered;
    return pass;
}

TEST(DeviceOnlineRule, AnOnlineDeviceRetriesTwiceThenGoesOffline) {
    HmiDevice device;
    int failures = 0;
    hmi::DeviceStateChange change = hmi::ApplyDevicePass(device, failures, Reading(""));
    EXPECT_TRUE(change.went_online && change.status_changed);
    EXPECT_EQ(device.status_text, "在线");

    change = hmi::ApplyDevicePass(device, failures, Reading("连接超时"));
    EXPECT_EQ(device.status_text, "通信重试 1/3: 连接超时");
    EXPECT_TRUE(device.online && change.status_changed && !change.went_offline);
    hmi::ApplyDevicePass(device, failures, Reading("连接超时"));
    EXPECT_EQ(device.status_text, "通信重试 2/3: 连接超时");
    change = hmi::ApplyDevicePass(device, failures, Reading("连接超时"));
    EXPECT_EQ(device.status_text, "连接超时");
    EXPECT_FALSE(device.online);
    EXPECT_TRUE(change.went_offline);
    change = hmi::ApplyDevicePass(device, failures, Reading("连接超时"));
    EXPECT_FALSE(change.status_changed) << "the same error again is not news";
    EXPECT_EQ(failures, 4);
    change = hmi::ApplyDevicePass(device, failures, Reading("连接被拒绝"));
    EXPECT_TRUE(change.status_changed && !change.went_offline);
    EXPECT_EQ(device.status_text, "连接被拒绝");
}

TEST(DeviceOnlineRule, AGoodReadingAfterRetriesResetsWithoutAnEvent) {
    HmiDevice device;
    device.online = true;
    device.status_text = "在线";
    int failures = 0;
    hmi::ApplyDevicePass(device, failures, Reading("超时"));
    hmi::ApplyDevicePass(device, failures, Reading("超时"));
    const hmi::DeviceStateChange change = hmi::ApplyDevicePass(device, failures, Reading(""));
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(device.status_text, "在线");
    EXPECT_TRUE(change.status_changed);
    EXPECT_FALSE(change.went_online || change.went_offline);
}

hmi::DevicePass Judged(const char* error, hmi::DeviceAnswer said) {
    hmi::DevicePass pass = Reading(error);
    pass.said = said;
    return pass;
}

// Each verdict of a pass, repeated on an online device: an answer keeps it online, silence
// retries twice and goes offline with the third, and a pass that heard nothing changes nothing.
TEST(DeviceOnlineRule, ARunOfEachVerdictKeepsOrTakesAnOnlineDevice) {
    using enum hmi::DeviceAnswer;
    struct Case {
        const char* error;  // empty: a good pass
        hmi::DeviceAnswer device;
    };
    const Case cases[] = {
        {"", kAnswered},
        {"Returned Modbus-exception with code 0x2", kAnswered},
        {"PLC 应答超时", kSilent},
        {"NodeId无效", kNoWord},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.error ? c.error : "good pass");
        HmiDevice device;
        device.online = true;
        device.status_text = "在线";
        int failures = 0;
        const bool silent = *c.error != '\0' && c.device == kSilent;
        for (int run = 1; run <= 4; ++run) {
            SCOPED_TRACE(run);
            const hmi::DeviceStateChange change = hmi::ApplyDevicePass(device, failures, Judged(c.error, c.device));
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

// An answer within a run of silent passes starts the count again; a pass that heard nothing
// neither counts nor resets it.
TEST(DeviceOnlineRule, AnAnswerWithinARunOfSilenceStartsTheCountAgain) {
    using enum hmi::DeviceAnswer;
    HmiDevice device;
    device.online = true;
    int failures = 0;
    for (const hmi::DeviceAnswer said : {kSilent, kSilent, kAnswered, kSilent, kNoWord, kSilent}) {
        hmi::ApplyDevicePass(device, failures, Judged(said == kAnswered ? "BadNotWritable" : "超时", said));
        EXPECT_TRUE(device.online);
    }
    EXPECT_EQ(failures, 2);
    EXPECT_EQ(device.status_text, "通信重试 2/3: 超时");
}

TEST(DeviceOnlineRule, ADeviceNotOnlineShowsTheErrorAtOnce) {
    HmiDevice device;
    device.status_text = "等待通信";
    int failures = 0;
    const hmi::DeviceStateChange change = hmi::ApplyDevicePass(device, failures, Reading("连接被拒绝"));
    EXPECT_EQ(device.status_text, "连接被拒绝");
    EXPECT_TRUE(change.status_changed);
    EXPECT_FALSE(change.went_offline);
}

// Settings refused before sending take an online device offline at once and say so, and the
// first answer under new settings brings it back.
TEST(DeviceOnlineRule, RefusedSettingsAreShownOnTheDeviceLine) {
    HmiDevice device;
    device.online = true;
    device.status_text = "在线";
    int failures = 1;
    hmi::DevicePass refused = Judged("超时和轮询周期必须大于0 ms", hmi::DeviceAnswer::kSettingsRefused);
    hmi::DeviceStateChange change = hmi::ApplyDevicePass(device, failures, refused);
    EXPECT_EQ(device.status_text, "设备设置被拒绝，未通信：超时和轮询周期必须大于0 ms");
    EXPECT_TRUE(change.went_offline && change.status_changed);
    change = hmi::ApplyDevicePass(device, failures, refused);
    EXPECT_FALSE(change.status_changed) << "told once, not at every pass";
    EXPECT_EQ(failures, 0);
    change = hmi::ApplyDevicePass(device, failures, Reading(""));
    EXPECT_TRUE(change.went_online);
    EXPECT_EQ(device.status_text, "在线");
}

}  // namespace
