#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "history/report_file.h"
#include "model/records/enumerations.h"
#include "runtime/health_snapshot.h"
#include "runtime/maintenance_board.h"
#include "runtime/runtime_test_host.h"
#include "support/temp_folder.h"
#include "support/test_programs.h"

namespace {

// The rows Python's csv module reads from the file, one line each, fields joined by "|".
std::string ParsedByPython(const std::filesystem::path& file) {
    const std::string command =
        "python3 -c \"import csv,sys\nwith open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
        "    [print('|'.join(r)) for r in csv.reader(f)]\" '" +
        file.string() + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(MarkedCommand(command).c_str(), "r"), pclose);
    std::string out;
    std::array<char, 4096> chunk{};
    while (pipe && fgets(chunk.data(), static_cast<int>(chunk.size()), pipe.get()) != nullptr) out += chunk.data();
    return out;
}

TEST(HealthSnapshot, ExportedRowsReadBackWithoutAddresses) {
    RuntimeFixture runtime;
    HmiProjectModel& model = runtime.model;
    model.tags.clear();
    model.devices.clear();
    HmiDevice line;
    line.id = 3;
    line.name = "线体,\"A\"";
    line.host = "127.0.0.1";
    line.model = "=XD5";
    HmiDevice spare;
    spare.id = 4;
    spare.name = "备用";
    spare.enabled = false;
    model.devices = {line, spare};
    for (int id = 1; id <= 3; ++id) {
        HmiTag tag;
        tag.id = id;
        tag.source = kHmiSourceDevice;
        tag.device_id = 3;
        tag.address = "4X1234";
        tag.valid = id != 3;
        model.tags.push_back(tag);
    }
    hmi::HealthFigures figures = hmi::CollectHealthFigures(model, runtime.state, runtime.host);
    EXPECT_EQ(figures.plc_tags, 3);
    EXPECT_EQ(figures.valid_plc_tags, 2);
    hmi::LaneStatus lane;
    lane.key = "modbus-tcp#3";
    lane.devices = 1;
    lane.errors = 5;
    lane.mean_ms = 1.5;
    figures.lanes = {lane};
    figures.errors = 5;
    std::tm day{};
    day.tm_year = 126;
    day.tm_mon = 0;
    day.tm_mday = 5;
    const std::string text = hmi::BuildHealthSnapshot(model, figures, day);
    ASSERT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u);
    EXPECT_EQ(text.find("4X1234"), std::string::npos);
    EXPECT_EQ(text.find("127.0.0.1"), std::string::npos);

    TempFolder temp;
    const auto file = temp.path() / "健康.csv";
    std::string error;
    ASSERT_TRUE(hmi::WriteNewReportFile(file, text, error)) << error;
    EXPECT_EQ(
        ParsedByPython(file),
        "记录类型|名称|状态/数量1|状态/数量2|状态/数量3|说明\n"
        "报告|VURER "
        "运行健康快照|2026-1-5|||只读本机快照；不含主机、端口、账号、密码或变量地址；不表示设备物理动作完成\n"
        "总览|通信|1 通道|2/3 变量有效|5 累计失败|队列=0；待确认=0\n"
        "总览|报警|0 活动|0 待确认写入||报警和写入应答不是物理反馈\n"
        "视觉|工程|未绑定|未接收数据||仅代表HMI链接快照\n"
        "通信通道|modbus-tcp#3|1 设备|0 队列 / 0 待确认|5 失败|平均=1.500000ms；最近=0.000000ms；最大=0.000000ms\n"
        "设备|#3 线体,\"A\"|已启用|2/3 变量有效|'=XD5|此表不包含通信终点或设备地址\n"
        "设备|#4 备用|已停用|0/0 变量有效||此表不包含通信终点或设备地址\n");
    EXPECT_FALSE(hmi::WriteNewReportFile(file, text, error)) << "report files are never replaced";
}

// The board's export: the figures as they are, into a new file the operator chose.
void Export(RuntimeFixture& runtime, bool whole = false) {
    hmi::ExportHealthSnapshot(runtime.model, runtime.state, runtime.host,
                              hmi::CollectHealthFigures(runtime.model, runtime.state, runtime.host, whole));
}

TEST(HealthSnapshot, ExportWritesNewFilesOnlyAndSaysSo) {
    RuntimeFixture runtime;
    TempFolder temp;
    const std::filesystem::path chosen = temp.path() / "快照.csv";
    runtime.host.report_file = chosen;
    Export(runtime);
    EXPECT_EQ(runtime.state.health_export_message, "运行健康快照已导出；未连接、轮询或修改设备。");
    ASSERT_EQ(runtime.host.proposed_report_names.size(), 1u);
    const std::string& proposed = runtime.host.proposed_report_names[0];
    EXPECT_EQ(proposed.rfind("HMI-运行健康快照-", 0), 0u) << proposed;
    const auto written = std::filesystem::file_size(chosen);
    Export(runtime);
    EXPECT_EQ(runtime.state.health_export_message, "文件已存在，未覆盖；请另取文件名");
    EXPECT_EQ(std::filesystem::file_size(chosen), written);
    runtime.state.health_export_message.clear();
    runtime.host.report_file.clear();
    Export(runtime);
    EXPECT_EQ(runtime.state.health_export_message, "") << "cancel ends silently";
}

TEST(HealthSnapshot, ProjectWhoseSnapshotPassesFourMebibytesWritesNoFile) {
    RuntimeFixture runtime;
    runtime.model.devices.clear();
    for (int id = 1; id <= 5000; ++id) {
        HmiDevice device;
        device.id = id;
        device.name = std::string(1000, 'x');
        runtime.model.devices.push_back(device);
    }
    TempFolder temp;
    const std::filesystem::path chosen = temp.path() / "快照.csv";
    runtime.host.report_file = chosen;
    Export(runtime, true);
    EXPECT_EQ(runtime.state.health_export_message, "运行健康快照超过4 MiB");
    EXPECT_FALSE(std::filesystem::exists(chosen));
}

TEST(HealthSnapshot, RowsBeyondFourMebibytesAreRefused) {
    std::string out(4u * 1024u * 1024u - 10u, 'x');
    const std::string_view fields[6] = {"a", "b", "c", "d", "e", "f"};
    EXPECT_THROW(
        {
            try {
                hmi::AppendHealthRow(out, fields);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "运行健康快照超过4 MiB");
                throw;
            }
        },
        std::runtime_error);
}

}  // namespace
