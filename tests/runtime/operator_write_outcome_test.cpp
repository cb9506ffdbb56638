/*
 * Checks what an operator is told about a write, from the driver's error text to the widget's
 * feedback and the action trace. A write is registered under its command id, then settled by a
 * completion, by its time limit or by a stop, and each of these picks the words and the trace
 * level. Releases differ from plain writes: a failed one stays in owed_releases until the lane
 * confirms it, gives it up or stops. Some tests run the real engine against an unreachable device,
 * while others fill pending_writes and hand in completions themselves, so that they control the
 * order of events.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "comm/private_config_folder.h"
#include "runtime/engine_test_host.h"
#include "runtime/operator_writes.h"
#include "runtime/runtime_test_support.h"
#include "runtime/value_input_commit.h"
#include "runtime/widget_actions.h"
#include "runtime/write_failure_text.h"

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The reason depends on the error text and the failure kind together. BadTimeout, for example, is
// a connection timeout under kLinkDown but a late answer under kUnanswered.
TEST(WriteFailureReason, DriverTextsBecomeTheOperatorsWords) {
    using enum hmi::IoFailure;
    struct Case {
        const char* error;
        hmi::IoFailure failure;
        const char* reason;
    };
    const char* const kSessionGone = "OPC UA 服务器已不认此会话（会话超时或被关闭），下次通信重新建立会话";
    // Exception codes arrive in hexadecimal and are told in decimal, so 0xB becomes 11. A text
    // that is already in the operator's words passes unchanged, and an unknown one is kept behind
    // a general prefix so its detail is not lost.
    for (const Case c : {
             Case{"TCP. Error while connecting to '127.0.0.1:1'. Error code: 111. Connection refused", kLinkDown,
                  "连接被拒绝（PLC 未运行、端口未开放或地址错误）"},
             Case{"Connection refused", kLinkDown, "连接被拒绝（PLC 未运行、端口未开放或地址错误）"},
             Case{"BadConnectionRejected", kLinkDown, "连接被拒绝（PLC 未运行、端口未开放或地址错误）"},
             Case{"TCP. Error while connecting to '10.0.0.9:502'. Timeout", kLinkDown, "连接超时（PLC 无响应）"},
             Case{"TCP. Error while reading from '10.0.0.9:502'. Timeout", kUnanswered, "PLC 应答超时"},
             Case{"TCP. Error while reading from '10.0.0.9:502'. Error code: 110. Connection timed out", kUnanswered,
                  "PLC 应答超时"},
             Case{"TCP. Error while connecting to '10.0.0.9:502'. Error code: 110. Connection timed out", kLinkDown,
                  "连接超时（PLC 无响应）"},
             // A connection that could not be set up is no late answer, whoever timed out.
             Case{"S7: ISO : Connection error TCP : Connection timed out", kLinkDown, "连接超时（PLC 无响应）"},
             Case{"S7: ISO : Connection error", kLinkDown, "S7 连接建立失败（PLC 拒绝 ISO 连接，检查机架/槽位）"},
             Case{"BadTimeout", kLinkDown, "连接超时（PLC 无响应）"},
             Case{"BadTimeout", kUnanswered, "PLC 应答超时"},
             Case{"S7: CLI : Job Timeout", kUnanswered, "PLC 应答超时"},
             Case{"BadSessionIdInvalid", kLinkDown, kSessionGone},
             Case{"BadSessionClosed", kLinkDown, kSessionGone},
             Case{"BadSecureChannelIdInvalid", kLinkDown, "OPC UA 安全通道已失效，下次通信重新建立连接"},
             Case{"BadServerHalted", kLinkDown, "OPC UA 服务器已停止或正在关闭"},
             Case{"Returned Modbus-exception with code 0x2", kRefused, "PLC 返回异常码 2（非法数据地址）"},
             Case{"Returned Modbus-exception with code 0xB", kUnanswered, "PLC 返回异常码 11（网关目标设备无响应）"},
             Case{"Returned Modbus-exception but code missed", kRefused, "PLC 返回异常应答但缺少异常码"},
             Case{"TCP. Error while reading from '10.0.0.9:502'. Remote connection closed", kUnanswered,
                  "连接被 PLC 关闭"},
             Case{"命令排队超时，已取消，未补执行", kNotSent, "命令排队超时，已取消，未补执行"},
             Case{"Unexpected frame", kUnanswered, "通信失败：Unexpected frame"},
         }) {
        EXPECT_EQ(hmi::WriteFailureReason(c.error, c.failure), c.reason) << c.error;
    }
}

// An operator's write to a PLC that refuses connections: the failure reaches the widget and
// the action trace in the operator's words, naming the write and the device, and the write is
// not kept for another try.
class OperatorWriteOutcome : public PrivateConfigFolder {
protected:
    void SetUp() override {
        PrivateConfigFolder::SetUp();
        runtime = std::make_unique<EngineFixture>();
        HmiDevice device = UnreachableTcpDevice(1);
        device.name = "灌装线PLC";
        ApproveFieldWrites(device);
        runtime->model.devices.push_back(device);
        HmiTag tag = WritableRegisterTag(1, 1);
        tag.name = "灌装阀";
        runtime->model.tags = {tag};
        HmiWidget widget;
        widget.id = 7;
        widget.tag_id = 1;
        widget.click_action = 1;
        widget.click_value = 1.0;
        runtime->model.widgets.push_back(widget);
        runtime->SetRunning(true);
    }
    // Takes things down in the reverse order of SetUp. Some tests have stopped the runtime
    // already, so stopping it a second time has to be harmless.
    void TearDown() override {
        runtime->SetRunning(false);
        runtime.reset();
        PrivateConfigFolder::TearDown();
    }
    HmiWidget& Widget() { return runtime->model.widgets[0]; }
    // The trace must hold an entry. Each call looks up the newest one again, so a check after a
    // new report sees that report.
    const HmiActionTraceEntry& LastTrace() { return runtime->state.action_trace.back(); }

    std::unique_ptr<EngineFixture> runtime;
};

TEST_F(OperatorWriteOutcome, RefusedConnectionIsToldOnTheWidgetAndInTheTrace) {
    ASSERT_TRUE(hmi::RunWidgetAction(runtime->model, runtime->state, runtime->host, Widget(), false, false, true));
    // The click is accepted first, because the connection is only tried later; the failure then
    // replaces this text during the ticks.
    ASSERT_TRUE(Has(Widget().feedback_text, "写入已接收")) << Widget().feedback_text;
    ASSERT_TRUE(TickUntil(*runtime, [&] { return Has(Widget().feedback_text, "写入失败"); })) << Widget().feedback_text;
    // Widget and trace must both carry the full story: the write, the device, the reason and that
    // it was not sent again.
    for (const std::string& text : {Widget().feedback_text, LastTrace().text}) {
        EXPECT_TRUE(Has(text, "灌装阀 ← 1")) << text;
        EXPECT_TRUE(Has(text, "设备 灌装线PLC")) << text;
        EXPECT_TRUE(Has(text, "连接被拒绝")) << text;
        EXPECT_TRUE(Has(text, "未重发")) << text;
    }
    EXPECT_EQ(LastTrace().level, 2);
    EXPECT_EQ(LastTrace().source, "控件 #7");
    EXPECT_TRUE(runtime->state.followed_writes.empty());
    EXPECT_TRUE(runtime->state.pending_writes.empty()) << "nothing is kept to be sent again";
}

TEST_F(OperatorWriteOutcome, ValueEntryWritesAreTracedAndFollowed) {
    HmiWidget& box = Widget();
    // The fixture's clickable widget is reused as a value entry, so the writes below come from the
    // typed number and not from a click.
    box.click_action = -1;
    box.input_enabled = true;
    box.input_open = box.input_ready = true;
    // The target records the tag and the device as they stand when the entry opens, together with
    // the digits the box allows.
    box.write_target =
        HmiWriteTarget(hmi::FindTag(runtime->model, runtime->state, 1),
                       hmi::FindDevice(runtime->model, runtime->state, 1), box.integer_digits, box.decimal_digits);
    box.edit_number = "12";
    ASSERT_TRUE(hmi::CommitNumericInput(runtime->model, runtime->state, runtime->host, box)) << box.input_message;
    // The commit itself traces the queued write at level 0, before any tick. The refused
    // connection raises the newest entry to level 2 later.
    ASSERT_EQ(runtime->state.action_trace.size(), 1u);
    EXPECT_EQ(LastTrace().source, "控件 #7");
    EXPECT_EQ(LastTrace().text, "输入 灌装阀 ← 12：写入已排队，等待 PLC 应答和读取反馈");
    EXPECT_EQ(LastTrace().level, 0);
    ASSERT_TRUE(TickUntil(*runtime, [&] { return LastTrace().level == 2; }));
    EXPECT_TRUE(Has(LastTrace().text, "灌装阀 ← 12")) << LastTrace().text;
    EXPECT_TRUE(Has(LastTrace().text, "连接被拒绝")) << LastTrace().text;

    runtime->SetRunning(false);
    box.input_open = box.input_ready = true;
    // Counted after the stop, so that anything the stop itself traces is not taken for the refused
    // commit.
    const std::size_t traced = runtime->state.action_trace.size();
    EXPECT_FALSE(hmi::CommitNumericInput(runtime->model, runtime->state, runtime->host, box));
    ASSERT_EQ(runtime->state.action_trace.size(), traced + 1);
    // A commit that is refused before sending is traced as well, at level 1, because no command
    // was executed.
    EXPECT_EQ(LastTrace().text, "输入 灌装阀 ← 12 未写入：通信已停止，命令未执行");
    EXPECT_EQ(LastTrace().level, 1);
}

// A write whose completion does not come in its time limit is told with its result unknown,
// then settled by a later answer; one still open when communication stops is told
// unconfirmed; none is tried again.
TEST_F(OperatorWriteOutcome, UnansweredWritesAreToldAtTheirLimitOrAtStop) {
    // Stands in for a queued write: the id is placed in pending_writes under tag 1, and following
    // the write files it under that id. The reports come one nanosecond before the limit, at it
    // and one after, so a report repeated past the limit would show as an extra entry.
    const auto overdue = [&](std::uint64_t id, const char* value) {
        runtime->state.pending_writes[1] = id;
        hmi::FollowOperatorWrite(runtime->model, runtime->state, Widget(), 1, value);
        const std::int64_t deadline = runtime->state.followed_writes.at(id).deadline_ns;
        hmi::ReportOverdueWrites(runtime->model, runtime->state, runtime->host, deadline - 1);
        hmi::ReportOverdueWrites(runtime->model, runtime->state, runtime->host, deadline);
        hmi::ReportOverdueWrites(runtime->model, runtime->state, runtime->host, deadline + 1);
    };
    overdue(41, "3");
    ASSERT_EQ(runtime->state.action_trace.size(), 1u) << "told once, at the limit";
    EXPECT_EQ(LastTrace().text.rfind("结果未知：灌装阀 ← 3", 0), 0u) << LastTrace().text;
    EXPECT_TRUE(Has(LastTrace().text, "1000 ms 内未收到 PLC 应答")) << LastTrace().text;
    EXPECT_EQ(LastTrace().level, 1);
    EXPECT_EQ(Widget().feedback_text, LastTrace().text);
    EXPECT_FALSE(Widget().feedback_accepted) << "an unknown outcome is no accepted write";
    hmi::WriteCompletion late;
    late.command_id = 41;
    late.tag_id = 1;
    // The completion is matched by command id 41, which is still known although its limit has
    // passed. The empty last argument says that the lane owes no release.
    hmi::ReportFollowedCompletion(runtime->model, runtime->state, runtime->host, late, {});
    ASSERT_EQ(runtime->state.action_trace.size(), 2u) << "a later answer settles it";
    EXPECT_EQ(LastTrace().text, "结果已确认：PLC 已应答写入：灌装阀 ← 3（设备 灌装线PLC），等待读取反馈");
    // The level drops from 1 to 0 and the widget turns to accepted, so an unknown result can still
    // end well.
    EXPECT_EQ(LastTrace().level, 0);
    EXPECT_EQ(Widget().feedback_text, LastTrace().text);
    EXPECT_TRUE(Widget().feedback_accepted);

    overdue(43, "5");
    late.command_id = 43;
    late.error = "Connection refused";
    late.failure = hmi::IoFailure::kLinkDown;
    hmi::ReportFollowedCompletion(runtime->model, runtime->state, runtime->host, late, {});
    // The overdue report is the third entry and the late failure the fourth: a late answer can
    // also settle the write as failed.
    ASSERT_EQ(runtime->state.action_trace.size(), 4u);
    EXPECT_TRUE(Has(LastTrace().text, "写入失败：灌装阀 ← 5")) << LastTrace().text;
    EXPECT_TRUE(runtime->state.followed_writes.empty());

    // This write is still within its limit when communication stops, so the fifth entry comes from
    // the stop and not from the overdue report.
    runtime->state.pending_writes[1] = 42;
    hmi::FollowOperatorWrite(runtime->model, runtime->state, Widget(), 1, "4");
    runtime->SetRunning(false);
    ASSERT_EQ(runtime->state.action_trace.size(), 5u);
    EXPECT_TRUE(Has(LastTrace().text, "灌装阀 ← 4")) << LastTrace().text;
    EXPECT_TRUE(Has(LastTrace().text, "通信已停止")) << LastTrace().text;
    EXPECT_TRUE(runtime->state.followed_writes.empty());
}

// A release that fails leaves the output possibly on: the operator is told so, the release
// stays owed while the lane writes it again, failed tries are not told again, and its
// confirmation is told on the widget and in the trace. At a stop, what the lanes wrote on their
// own settles it or it is told unconfirmed.
TEST_F(OperatorWriteOutcome, AFailedReleaseIsOwedUntilItIsConfirmed) {
    // Follows a release and fails it at once. The id in the last argument says that the lane still
    // owes the release, which puts it in owed_releases. The completion is returned so that a test
    // can hand it in again as a later try of the same command.
    const auto fail_release = [&](std::uint64_t id, hmi::IoFailure failure = hmi::IoFailure::kLinkDown) {
        runtime->state.pending_writes[1] = id;
        hmi::FollowOperatorWrite(runtime->model, runtime->state, Widget(), 1, "0", true);
        hmi::WriteCompletion failed;
        failed.command_id = id;
        failed.tag_id = 1;
        failed.device_id = 1;
        failed.error = failure == hmi::IoFailure::kLinkDown ? "Connection refused" : "BadTimeout";
        failed.failure = failure;
        hmi::ReportFollowedCompletion(runtime->model, runtime->state, runtime->host, failed, {id});
        return failed;
    };
    hmi::WriteCompletion retry = fail_release(51);
    ASSERT_EQ(runtime->state.action_trace.size(), 1u);
    EXPECT_EQ(LastTrace().text,
              "松开写入失败：灌装阀 ← 0（设备 灌装线PLC），原因：连接被拒绝（PLC 未运行、端口未开放或地址错误）。"
              "输出可能仍为 ON；通信通道将重试写入松开值 0，直到 PLC 确认。");
    EXPECT_EQ(LastTrace().level, 2);
    EXPECT_FALSE(Widget().feedback_accepted) << "a failed release is no accepted write";
    EXPECT_EQ(runtime->state.owed_releases.count(51), 1u);
    // The same command fails again while still owed, so the trace stays at one entry and the
    // operator is not told of every retry.
    hmi::ReportFollowedCompletion(runtime->model, runtime->state, runtime->host, retry, {51});
    EXPECT_EQ(runtime->state.action_trace.size(), 1u) << "a failed retry is not told again";
    // Only the error text is cleared and failure keeps kLinkDown, so an empty error is what marks
    // a completion as successful.
    retry.error.clear();
    hmi::ReportFollowedCompletion(runtime->model, runtime->state, runtime->host, retry, {});
    ASSERT_EQ(runtime->state.action_trace.size(), 2u);
    EXPECT_EQ(LastTrace().text, "已补写松开值：灌装阀 ← 0（设备 灌装线PLC），PLC 已应答，等待读取反馈");
    EXPECT_EQ(LastTrace().level, 0);
    EXPECT_EQ(Widget().feedback_text, LastTrace().text);
    EXPECT_TRUE(runtime->state.owed_releases.empty());

    // Owed at a stop: the lane's own release settles one tag; nothing settles the other.
    fail_release(52);
    // The lane writes this release on its own at the stop, so no command id is set here; tag and
    // device say which output it was for.
    hmi::WriteCompletion lane_release;
    lane_release.tag_id = 1;
    lane_release.device_id = 1;
    hmi::ReportStoppedLaneReleases(runtime->model, runtime->state, runtime->host, {lane_release});
    EXPECT_EQ(LastTrace().text, "松开（通信停止）：灌装阀 ← 0（设备 灌装线PLC）：通信通道已写出松开值 0，PLC 已应答");
    // The source is the lane and not the widget, since no operator action led to this write.
    EXPECT_EQ(LastTrace().source, "通信通道");
    EXPECT_TRUE(runtime->state.owed_releases.empty());
    // Unsettled, it is told by how far its last try got: one that left unanswered may have
    // been carried out, so it is not told as never written.
    struct LastTry {
        hmi::IoFailure owed_failure;
        std::optional<hmi::IoFailure> lane_failure;
        const char* told;
    };
    const char* const kUnwritten = "，通信已停止，松开值未能写出。";
    const char* const kUnanswered = "，通信已停止，最后一次写入松开值 0 未获 PLC 应答，结果未知。";
    // The lane's try is the later one and overrides the first. An unanswered release that the lane
    // then sees refused is told as unwritten, while one that never left but went unanswered at the
    // stop is told as unknown.
    for (const LastTry c : {
             LastTry{hmi::IoFailure::kLinkDown, std::nullopt, kUnwritten},
             LastTry{hmi::IoFailure::kUnanswered, std::nullopt, kUnanswered},
             LastTry{hmi::IoFailure::kLinkDown, hmi::IoFailure::kUnanswered, kUnanswered},
             LastTry{hmi::IoFailure::kUnanswered, hmi::IoFailure::kRefused, kUnwritten},
         }) {
        // The id can be used again in each round because the round before left owed_releases
        // empty.
        fail_release(53, c.owed_failure);
        std::vector<hmi::WriteCompletion> lane_releases;
        // Without a lane failure the list stays empty, so the release's own failure decides the
        // words.
        if (c.lane_failure) {
            lane_releases.push_back(lane_release);
            lane_releases.back().error = "BadTimeout";
            lane_releases.back().failure = *c.lane_failure;
        }
        hmi::ReportStoppedLaneReleases(runtime->model, runtime->state, runtime->host, lane_releases);
        EXPECT_EQ(LastTrace().text,
                  std::string("松开未确认：灌装阀 ← 0（设备 灌装线PLC）") + c.told + "输出可能仍为 ON，请核对现场状态");
        EXPECT_TRUE(runtime->state.owed_releases.empty());
    }
}

// How far a write got decides its words: a request that left and got no answer has an unknown
// result, not a failure; a refusal or a request that never left failed. A failed release the
// lane no longer owes promises no rewrite.
TEST_F(OperatorWriteOutcome, WordsFollowHowFarTheWriteGot) {
    // The text must begin with starts, while tail may stand anywhere in it. The owed flag says
    // whether the lane still holds the release after the failure.
    struct Case {
        hmi::IoFailure failure;
        bool release;
        bool owed;
        const char* starts;
        const char* tail;
        int level;
    };
    for (const Case c : {
             Case{hmi::IoFailure::kUnanswered, false, false, "结果未知：灌装阀 ← 1", "写入可能已执行。未重发", 1},
             Case{hmi::IoFailure::kRefused, false, false, "写入失败：灌装阀 ← 1", "。未重发", 2},
             Case{hmi::IoFailure::kLinkDown, false, false, "写入失败：灌装阀 ← 1", "。未重发", 2},
             Case{hmi::IoFailure::kNotSent, false, false, "写入失败：灌装阀 ← 1", "。未重发", 2},
             Case{hmi::IoFailure::kUnanswered, true, true, "松开结果未知：灌装阀 ← 0", "重试写入松开值 0", 2},
             Case{hmi::IoFailure::kRefused, true, true, "松开写入被 PLC 拒绝：灌装阀 ← 0", "重试写入松开值 0", 2},
             Case{hmi::IoFailure::kRefused, true, false, "松开写入被 PLC 拒绝：灌装阀 ← 0", "请核对现场状态", 2},
         }) {
        // The trace grows with each report, so every round gets a new id: 60 while the trace is
        // empty, then 61 after one entry.
        const std::uint64_t id = 60 + runtime->state.action_trace.size();
        runtime->state.pending_writes[1] = id;
        hmi::FollowOperatorWrite(runtime->model, runtime->state, Widget(), 1, c.release ? "0" : "1", c.release);
        hmi::WriteCompletion completion;
        completion.command_id = id;
        completion.tag_id = 1;
        // The error text is the same in each case, so differences in the words come from the
        // failure kind and the two flags alone.
        completion.error = "Returned Modbus-exception with code 0x2";
        completion.failure = c.failure;
        // The set names the releases the lane will write again. When it is empty, a failed release
        // is told without the promise of a rewrite and is not kept as owed.
        const std::unordered_set<std::uint64_t> owed =
            c.owed ? std::unordered_set<std::uint64_t>{id} : std::unordered_set<std::uint64_t>{};
        hmi::ReportFollowedCompletion(runtime->model, runtime->state, runtime->host, completion, owed);
        EXPECT_EQ(LastTrace().text.rfind(c.starts, 0), 0u) << LastTrace().text;
        EXPECT_TRUE(Has(LastTrace().text, c.tail)) << LastTrace().text;
        EXPECT_EQ(LastTrace().level, c.level) << LastTrace().text;
        EXPECT_EQ(runtime->state.owed_releases.count(id), c.owed ? 1u : 0u) << LastTrace().text;
        // Unknown results are filed by tag id, not by command id, and only an unanswered write
        // leaves one. They are cleared after each round because all cases share tag 1 and an old
        // mark would spoil the next count.
        EXPECT_EQ(runtime->state.unknown_results.count(1), c.failure == hmi::IoFailure::kUnanswered ? 1u : 0u);
        runtime->state.unknown_results.clear();
    }
    // The owed cases above left releases behind. An empty list from the lane says it holds none of
    // them any more, so they are dropped and the operator is told that the release was not
    // rewritten.
    hmi::ReportLaneOwedReleases(runtime->model, runtime->state, runtime->host, {});
    EXPECT_TRUE(runtime->state.owed_releases.empty());
    EXPECT_EQ(LastTrace().text.rfind("松开未补写：灌装阀 ← 0", 0), 0u) << LastTrace().text;
}

}  // namespace
