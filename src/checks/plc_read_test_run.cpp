/*
 * Carries one read of one tag from start to result. StartPlcReadTest validates the choice and then
 * takes one of two routes: with communication running it only marks the test as waiting, otherwise
 * it gives a private engine the one device and tag. PollPlcReadTest serves the private route
 * alone, turning the first matching reading, a deleted record or a timeout into the end of the
 * test. Refused starts and finished polls alike go through FinishPlcReadTest, which releases the
 * engine before it publishes and logs the result.
 */
#include "checks/plc_read_test_run.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "comm/device_settings_rules.h"
#include "comm/io_engine.h"
#include "comm/steady_time.h"
#include "model/logging/hmi_logger.h"
#include "runtime/plc_read_test.h"

namespace {

constexpr const char* kCheckWiring = "；请检查串口占用、接线、站号、波特率和校验。";

}  // namespace

namespace hmi {

void FinishPlcReadTest(CheckWindowsState& state, CheckWindowsHost& host, bool success, std::string text) {
    HmiPlcReadTest& test = state.plc_read_test;
    if (test.engine) {
        // Joined here, so the connection (or serial port) is free when the result shows.
        test.engine->Stop();
        test.engine.reset();
    }
    test.active = false;
    test.standalone = false;
    test.last_ok = success;
    test.result = std::move(text);
    // The route and the log line are looked up from the ids in the state, so a caller that changes
    // the choice must finish the test first.
    const std::string route = PlcReadTestRoute(host.FindDevice(test.device_id));
    HmiLogger& logger = HmiLogger::Instance();
    logger.Write(success ? HmiLogLevel::Info : HmiLogLevel::Warn, "HMI-PLC-Test",
                 "device=" + std::to_string(test.device_id) + " tag=" + std::to_string(test.tag_id) +
                     " route=" + route + " " + test.result);
    logger.Flush();
}

void StartPlcReadTest(CheckWindowsState& state, CheckWindowsHost& host) {
    HmiPlcReadTest& test = state.plc_read_test;
    const HmiDevice* device = host.FindDevice(test.device_id);
    if (device == nullptr) {
        FinishPlcReadTest(state, host, false, "测试失败：工程没有已启用的 PLC 设备。请先配置设备。");
        return;
    }
    if (const std::string problem = ValidateDeviceSettings(*device); !problem.empty()) {
        FinishPlcReadTest(state, host, false, "测试失败：设备参数无效：" + problem);
        return;
    }
    const HmiTag* tag = host.FindTag(test.tag_id);
    // Id 0 means that no tag is chosen, so it is refused even if a lookup should find something
    // under it.
    if (tag == nullptr || test.tag_id == 0) {
        FinishPlcReadTest(state, host, false, "测试失败：此设备没有 PLC 读取变量。请先在变量管理添加一个有效地址。");
        return;
    }
    // The clock starts before the engine is set up, so the time spent connecting counts towards
    // the limit in PollPlcReadTest.
    test.started_ns = SteadyNowNs();
    test.active = true;
    test.standalone = !host.CommunicationRunning();
    if (!test.standalone) {
        test.result = "等待现有通信的下一次读取：" + tag->address;
        return;
    }
    // No completion callback: the private engine is only ever asked to read.
    const std::vector<HmiDevice> device_copy{*device};
    // Lists of one device and one tag keep the private engine from polling the rest of the
    // project.
    const std::vector<HmiTag> tag_copy{*tag};
    test.engine = std::make_unique<IoEngine>(host.SessionFactory(), WriteCompletionCallback{});
    test.engine->Configure(device_copy, tag_copy);
    test.result = "独立只读测试中：" + tag->address + "（无需先启动运行）";
}

void PollPlcReadTest(CheckWindowsState& state, CheckWindowsHost& host) {
    HmiPlcReadTest& test = state.plc_read_test;
    if (!test.active || !test.standalone) return;
    // Looked up again on each poll, since the project may have been edited after the start.
    const HmiTag* tag = host.FindTag(test.tag_id);
    if (tag == nullptr || !test.engine) {
        FinishPlcReadTest(state, host, false, "独立测试中断：读取变量已被删除。");
        return;
    }
    // Readings are handled before the time limit is tested, so an answer drained in the same frame
    // in which the limit passes still counts.
    const IoResults results = test.engine->Drain();
    for (const TagReading& reading : results.readings) {
        if (reading.tag_id != test.tag_id) continue;
        if (!reading.error.empty()) {
            FinishPlcReadTest(state, host, false,
                              "独立读取失败：" + tag->address + " · " + reading.error + kCheckWiring);
        } else {
            char elapsed[64];
            // Prints six decimals, so 12.5 shows as "12.500000"; snprintf cuts an extreme value
            // short instead of overrunning the buffer.
            std::snprintf(elapsed, sizeof elapsed, "%f", reading.elapsed_ms);
            FinishPlcReadTest(state, host, true,
                              "独立读取成功：" + tag->address + " = " + PlcReadValueText(*tag, reading) + "，响应 " +
                                  elapsed + " ms。PLC 读通信正常；测试连接已释放，持续在线请启动运行。");
        }
        // The first matching reading settles the test. FinishPlcReadTest has already released the
        // engine, and going on could end the test a second time.
        return;
    }
    const HmiDevice* device = host.FindDevice(test.device_id);
    if (device == nullptr) {
        FinishPlcReadTest(state, host, false, "独立测试中断：设备已被删除。");
        return;
    }
    // Strictly greater: at exactly the limit the test still waits for the next poll.
    if (SteadyNowNs() - test.started_ns > MillisecondsNs(PlcReadTestLimitMs(*device)))
        FinishPlcReadTest(state, host, false, "独立读取超时：" + tag->address + kCheckWiring);
}

}  // namespace hmi
