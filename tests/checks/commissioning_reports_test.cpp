// The commissioning windows' reports written by the real file writer and read back by Python's
// csv module, column by column, and the texts the windows copy and choose from.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "checks/check_report.h"
#include "checks/check_window_texts.h"
#include "checks/comm_diagnostics_report.h"
#include "checks/device_report.h"
#include "checks/python_csv.h"
#include "history/report_file.h"
#include "support/temp_folder.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Takes a report through the real writer and Python's parser, so a test compares the cells a
// reader would see. The static counter gives each call its own file name, and the static folder is
// shared by all tests and lives until the program ends.
Rows WrittenAndParsed(const std::string& report) {
    static int counter = 0;
    static TempFolder folder;
    const std::filesystem::path file = folder.path() / ("report-" + std::to_string(++counter) + ".csv");
    std::string error;
    // A failed write is recorded with the writer's own error text, but the function goes on, so a
    // parser failure may follow it in the output.
    EXPECT_TRUE(hmi::WriteNewReportFile(file, report, error)) << error;
    return CsvRowsByPython(file);
}

HmiDevice Device(int id, const std::string& name, int transport, const std::string& driver_id) {
    HmiDevice device;
    device.id = id;
    device.name = name;
    device.transport = transport;
    device.driver_id = driver_id;
    return device;
}

}  // namespace

TEST(BuildPrecheckReport, SeverityStandsInTheScopeAndOnlyWidgetFindingsCarryAnId) {
    // The fields here run severity, widget id, scope, message, whereas HmiCheckIssue starts with
    // the widget id and ends with the severity. The first entry is therefore an error on widget 5,
    // not a finding of widget 0.
    const std::vector<HmiPrecheckIssue> issues = {
        {0, 5, "控件图片", "图片文件不存在"},
        {1, 0, "字符串表", "缺少英文"},
    };
    // The report has no severity column. PrecheckReportIssues turns the findings into the kind
    // BuildCheckReport takes and puts the severity in front of the scope, so severity 0 with
    // "控件图片" becomes "错误 / 控件图片".
    const Rows rows = WrittenAndParsed(BuildCheckReport(PrecheckReportIssues(issues), "2026-12-12 08:05:09"));
    const Rows expected = {
        {"序号", "控件编号", "范围", "说明"},        {"", "", "报告类型", "VURER 离线检查快照；非实机认证"},
        {"", "", "导出时间", "2026-12-12 08:05:09"}, {"1", "5", "错误 / 控件图片", "图片文件不存在"},
        {"2", "", "警告 / 字符串表", "缺少英文"},
    };
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(BuildPrecheckClipboard(issues),
              "VURER 工程编译报告（离线检查）\n错误 / 控件图片：图片文件不存在\n警告 / 字符串表：缺少英文\n");
    EXPECT_EQ(BuildPrecheckClipboard({}), "VURER 工程编译报告（离线检查）\n没有错误或警告\n");
    // An empty list still yields a closing row, numbered 0, so a reader can tell a check without
    // findings from a report that was cut off.
    EXPECT_EQ(WrittenAndParsed(BuildCheckReport(PrecheckReportIssues({}), "t")).back(),
              (std::vector<std::string>{"0", "", "检查结果", "未发现已覆盖范围内的配置问题；不代表现场运行已验证"}));
}

TEST(ConnectionCheckWindow, ClipboardNamesWidgetsAndLocateFollowsTheScope) {
    // A non-zero widget id is inserted between severity and scope, which gives "错误 / 控件 #12 / 读取".
    // With id 0 that part is left out altogether.
    EXPECT_EQ(
        ConnectionCheckClipboard({{0, "设备 #3", "存在PLC写入绑定", 1}, {12, "读取", "变量不存在", 0}}),
        "VURER 工程离线检查（非实机认证）\n警告 / 设备 #3：存在PLC写入绑定\n错误 / 控件 #12 / 读取：变量不存在\n");
    EXPECT_EQ(ConnectionCheckClipboard({}), "VURER 工程离线检查（非实机认证）\n未发现已覆盖范围内的配置问题\n");

    // Several scopes share a beginning but need different targets. "趋势记录" must not be taken for
    // "趋势", and "页面" without a number names no page to open, so both fall back to the data menus.
    const struct {
        std::string scope;
        CheckLocateTarget target;
    } cases[] = {
        {"报警 #4 发生事件", CheckLocateTarget::AlarmConfig},
        {"配方 #2", CheckLocateTarget::Recipes},
        {"趋势", CheckLocateTarget::Trends},
        {"趋势记录", CheckLocateTarget::DataMenus},
        {"页面 #3", CheckLocateTarget::PageProperties},
        {"页面", CheckLocateTarget::DataMenus},
        {"受限动作宏 #1", CheckLocateTarget::DataMenus},
    };
    for (const auto& entry : cases) EXPECT_EQ(ChooseLocateTarget(entry.scope), entry.target) << entry.scope;

    HmiPage page;
    page.id = 3;
    // The scope must consist of the page text and number alone, and the page must be in the list.
    // Otherwise the result is 0, as for "页面 #30", which merely begins like the existing page 3.
    EXPECT_EQ(LocatedPageId("页面 #3", {page}), 3);
    EXPECT_EQ(LocatedPageId("页面 #3 进入事件", {page}), 0) << "a page event scope names no page";
    EXPECT_EQ(LocatedPageId("页面 #30", {page}), 0);
}

TEST(CommDiagnosticsReport, LanesThenPlcTagsWithSixDecimalsAndEmptyWhereNothingIsKnown) {
    hmi::LaneStatus lane;
    lane.key = "tcp:127.0.0.1:502";
    lane.devices = 2;
    lane.queued_writes = 1;
    lane.pending_commands = 3;
    lane.transactions = 40;
    lane.errors = 5;
    lane.last_ms = 1.5;
    lane.max_ms = 9.25;
    lane.mean_ms = 2.0;
    HmiTag polled;
    polled.id = 4;
    polled.name = "温度";
    polled.source = 3;
    polled.device_id = 2;
    // The leading "=" is there to show that this report also puts an apostrophe in front of such
    // cells.
    polled.address = "=4X10";
    polled.read_elapsed_ms = 0.42;
    // The report below is built for the time 1,250,000,000 ns, so the data age is 250,000,000 ns,
    // printed as 250.000000 ms.
    polled.updated_ns = 1'000'000'000;
    // A tag that has been written but not yet read. Its zero read time and zero update time mean
    // "not known" and must come out as empty cells, not as 0.000000, while its write time of 0.07
    // ms is still shown.
    HmiTag silent = polled;
    silent.id = 5;
    silent.valid = false;
    silent.status = "等待首次读取";
    silent.read_elapsed_ms = 0.0;
    silent.write_elapsed_ms = 0.07;
    silent.updated_ns = 0;
    // Source 0 marks this copy as not being a PLC tag, so it must not get a row although its id,
    // address and times are those of the polled tag.
    HmiTag internal = polled;
    internal.source = 0;

    const Rows rows = WrittenAndParsed(
        BuildCommDiagnosticsReport({lane}, {polled, internal, silent}, 1'250'000'000, "2026-12-12 08:05:09"));
    // Six rows are the header, two information rows, one lane and two PLC tags. ASSERT stops the
    // test here if rows are missing, because the lines below index into them.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"记录类型", "名称/通道", "设备", "变量地址", "质量", "队列", "待确认",
                                                 "请求数", "失败数", "平均 ms", "最近 ms", "最大 ms", "写入 ms",
                                                 "数据年龄 ms", "状态/说明"}));
    EXPECT_EQ(rows[1][0], "报告信息");
    EXPECT_EQ(rows[1][1], "VURER 本机通信诊断");
    EXPECT_EQ(rows[1][14], "只读快照；不含主机、账号或密码；不表示设备物理动作已完成");
    EXPECT_EQ(rows[2], (std::vector<std::string>{"报告时间", "2026-12-12 08:05:09", "", "", "", "", "", "", "", "", "",
                                                 "", "", "", ""}));
    // The timing columns run mean, last, max, which is not the order in which the lane was filled
    // above. Three different values make a swapped column visible.
    EXPECT_EQ(rows[3], (std::vector<std::string>{"通信通道", "tcp:127.0.0.1:502", "2", "", "", "1", "3", "40", "5",
                                                 "2.000000", "1.500000", "9.250000", "", "", ""}));
    EXPECT_EQ(rows[4], (std::vector<std::string>{"变量", "#4 温度", "2", "'=4X10", "有效", "", "", "", "", "",
                                                 "0.420000", "", "", "250.000000", ""}));
    EXPECT_EQ(rows[5], (std::vector<std::string>{"变量", "#5 温度", "2", "'=4X10", "无效", "", "", "", "", "", "", "",
                                                 "0.070000", "", "等待首次读取"}));

    // With no lanes and a single internal tag there is nothing to list, so a fourth row says so
    // instead of leaving the table empty.
    const Rows idle = WrittenAndParsed(BuildCommDiagnosticsReport({}, {internal}, 0, "t"));
    ASSERT_EQ(idle.size(), 4u);
    EXPECT_EQ(idle[3], (std::vector<std::string>{"检查结果", "无活动通信通道或PLC变量", "", "", "", "", "", "", "", "",
                                                 "", "", "", "", "编辑或离线预览不会创建通信通道"}));
}

TEST(CommDiagnosticsReport, StaleLimitAndDataAge) {
    HmiDevice device;
    // The expected limits match three poll periods with a floor of 500 ms: 100 ms would give 300
    // and is raised to 500, while 1000 ms gives 3000. A poll time of 0 and a missing device get
    // the floor as well.
    device.poll_ms = 100;
    EXPECT_EQ(TagStaleLimitMs(&device), 500);
    device.poll_ms = 1000;
    EXPECT_EQ(TagStaleLimitMs(&device), 3000);
    device.poll_ms = 0;
    EXPECT_EQ(TagStaleLimitMs(&device), 500);
    EXPECT_EQ(TagStaleLimitMs(nullptr), 500);
    HmiTag tag;
    // An update time of 0 means that nothing has arrived yet. A negative age marks this case, so
    // callers must test the sign before showing or comparing the value.
    EXPECT_LT(TagDataAgeMs(tag, 5), 0.0) << "no reply yet";
    tag.updated_ns = 2'000'000'000;
    // 2,501,000,000 ns minus 2,000,000,000 ns is 501,000,000 ns, or 501 ms.
    EXPECT_DOUBLE_EQ(TagDataAgeMs(tag, 2'501'000'000), 501.0);
    // Here "now" lies before the update. The age is held at 0, because a negative result would
    // read as "no reply yet".
    EXPECT_DOUBLE_EQ(TagDataAgeMs(tag, 1'000'000'000), 0.0) << "never negative";
}

TEST(DeviceVerificationReport, PackOrMissingPackPerDeviceWithoutHostsOrAddresses) {
    HmiDevice xinje = Device(1, "主站", 1, "xinje.xd5e.modbus");
    xinje.model = "XD5E-30T";
    xinje.firmware = "V3.7";
    // The host is set so that the search through all cells at the end of the test has something to
    // find if it ever reached the report.
    xinje.host = "10.1.2.3";
    // The series differs from the model set above, which shows that the model column comes from
    // the device's own field and the series from its pack options.
    xinje.vendor_options = {{"series", "XD5E-60"}};
    // No driver has this key, so the pack-related cells must say that the pack is missing. The
    // transport is still named, since it is stored in the device and not in the pack.
    HmiDevice unknown = Device(2, "旧站", 0, "no.such.pack");
    unknown.enabled = false;

    const Rows rows = WrittenAndParsed(BuildVerificationReport({xinje, unknown}, "2026-12-12 08:05:09"));
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"设备", "启用", "设备包", "PLC型号", "固件版本", "通信方式",
                                                 "验证状态", "本工程写入验收", "验证范围/现场待核对"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"", "", "", "", "", "", "报告类型", "验收记录状态；不导出验收备注",
                                                 "VURER 设备包声明；非现场认证；不含主机、地址、账号或密码"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"", "", "", "", "", "", "导出时间", "", "2026-12-12 08:05:09"}));
    // The expected name, verification text and scope are read from the pack itself, so the test
    // keeps holding when the pack's wording or verification level changes.
    const hmi::DriverDescriptor& pack = hmi::FindDriverByKey("xinje.xd5e.modbus")->Descriptor();
    EXPECT_EQ(rows[3], (std::vector<std::string>{
                           "#1 主站", "是", pack.name, "XD5E-30T", "V3.7", "Modbus RTU",
                           hmi::DriverVerificationText(pack.verification),
                           pack.verification == hmi::kDriverFieldVerified ? "设备包声明已现场验证"
                                                                          : "未完整记录（可写PLC会被拦截）",
                           pack.verification_scope + "；设备包参数：PLC系列=XD5E-60 · 地址基准=0"}));
    EXPECT_EQ(rows[4], (std::vector<std::string>{"#2 旧站", "否", "缺少设备包", "", "", "Modbus TCP", "未验证",
                                                 "无法判断（缺少设备包）",
                                                 "请安装或选择兼容设备包；设备包参数：无法读取（缺少设备包）"}));
    for (const auto& row : rows) {
        for (const auto& field : row) EXPECT_EQ(field.find("10.1.2.3"), std::string::npos);
    }
    const Rows none = WrittenAndParsed(BuildVerificationReport({}, "t"));
    EXPECT_EQ(none.back(), (std::vector<std::string>{"无设备", "", "", "", "", "", "", "", "工程未配置通信设备"}));
}

TEST(DeviceVerificationReport, HiddenOptionsNeverShowTheirValue) {
    hmi::DriverDescriptor descriptor;
    descriptor.key = "test.hidden";
    descriptor.name = "测试包";
    descriptor.transports = {0};
    hmi::DriverOptionSpec secret;
    secret.key = "password";
    secret.label = "口令";
    secret.default_value = "factory";
    // A hidden option may show that a value is set, but not the value. The summary must therefore
    // say "已设置" without ever containing "factory".
    secret.hidden = true;
    hmi::DriverOptionSpec mode;
    mode.key = "mode";
    mode.label = "模式";
    mode.default_value = "A";
    descriptor.options = {secret, mode};
    const auto pack = hmi::MakeModbusProfile(std::move(descriptor));
    HmiDevice device;
    // The device stores no options yet, so the defaults apply, and a non-empty default counts as
    // set.
    EXPECT_EQ(hmi::DriverOptionSummary(device, pack.get()), "口令=已设置 · 模式=A");
    // An option stored as empty overrides the default instead of falling back to it, so the
    // password changes from set to not set. The visible option simply shows its new value.
    device.vendor_options = {{"password", ""}, {"mode", "B"}};
    EXPECT_EQ(hmi::DriverOptionSummary(device, pack.get()), "口令=未设置 · 模式=B");
}

TEST(AcceptanceChecklist, SixItemsPerDeviceAfterTheNoteRow) {
    // The third device has no pack key, yet it must get its checklist rows like the others.
    const std::vector<HmiDevice> devices = {Device(1, "A", 0, "modbus.standard"), Device(2, "B", 0, "modbus.standard"),
                                            Device(3, "C", 3, "")};
    const Rows rows = WrittenAndParsed(BuildAcceptanceChecklist(devices));
    // One header, one note and three devices with six items each make 1 + 1 + 18 = 20 rows. The
    // devices start at rows 2, 8 and 14, so row 7 is the last item of the first device and row 19
    // the last of the third.
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"设备", "设备包", "PLC型号", "固件版本", "验收项目",
                                                 "结果（人工填写）", "证据/日期/人员", "备注"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"说明", "", "", "", "本清单仅供现场人工核对", "未执行", "",
                                                 "不会连接、读取、写入设备；填写后仍须由工程师复核工程内验收记录"}));
    const std::string standard = hmi::FindDriverByKey("modbus.standard")->Descriptor().name;
    EXPECT_EQ(rows[2], (std::vector<std::string>{"#1 A", standard, "", "", "核对 PLC 型号/固件/站号或网络目标",
                                                 "未执行", "", ""}));
    EXPECT_EQ(rows[7][4], "负载/节拍与异常恢复记录");
    EXPECT_EQ(rows[8][0], "#2 B");
    EXPECT_EQ(rows[19][0], "#3 C");
    const Rows none = WrittenAndParsed(BuildAcceptanceChecklist({}));
    // Without devices one row asks for a device to be configured first. It keeps the "未执行" result,
    // so an empty checklist cannot be read as a passed one.
    EXPECT_EQ(none.back(),
              (std::vector<std::string>{"无设备", "", "", "", "请先在工程中配置通信设备", "未执行", "", ""}));
}
