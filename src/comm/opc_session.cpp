/*
 * Implements the OPC UA device session and the node browser on top of opcua::Client. An operation
 * first goes through Open, which checks the settings and creates and connects the client if there
 * is none; then the node text is parsed and one service call is made. An empty `error` marks
 * success throughout, and a failure is classified by how far the request got. Browsing uses a
 * session of its own and describes the variables it finds one at a time.
 */
#include "comm/opc_session.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>

#include "comm/device_settings_rules.h"
#include "comm/failure_classes.h"
#include "comm/field_write_approval.h"
#include "comm/opc_failure_words.h"
#include "comm/opc_security_files.h"
#include "model/records/all_records.h"
#include "opcua/opcua_client.h"
#include "opcua/opcua_crypto.h"
#include "opcua/opcua_node_id_text.h"

namespace hmi {
namespace {

using opcua::crypto::Wipe;

constexpr std::uint32_t kMaxBrowseReferences = 500;
// Bounds the loop that describes variables, since each variable costs a further round trip.
constexpr std::chrono::seconds kBrowseAttributeTime{10};
constexpr std::uint32_t kNodeClassVariable = 2;
constexpr std::uint8_t kAccessCurrentWrite = 0x02;
// A session outlives two poll intervals and a request's time, so a slow poll keeps it; servers
// grant at most about an hour, beyond which the client makes it anew before a request.
constexpr std::int64_t kMinSessionTimeoutMs = 60000;
constexpr std::int64_t kMaxSessionTimeoutMs = 3600000;

// The OPC UA built-in type a tag of each value type requires of its node.
std::optional<opcua::BuiltinType> OpcDataType(int value_type) {
    switch (value_type) {
    case kHmiValueBool: return opcua::BuiltinType::Boolean;
    case kHmiValueInt16: return opcua::BuiltinType::Int16;
    case kHmiValueUInt16: return opcua::BuiltinType::UInt16;
    case kHmiValueInt32: return opcua::BuiltinType::Int32;
    case kHmiValueUInt32: return opcua::BuiltinType::UInt32;
    case kHmiValueFloat32: return opcua::BuiltinType::Float;
    case kHmiValueString: return opcua::BuiltinType::String;
    // Read and WriteValue treat a type without a mapping as a refusal.
    default: return std::nullopt;
    }
}

// An IPv6 literal goes into the URL in brackets, or its colons would read as the port's.
std::string EndpointUrl(const HmiDevice& device) {
    const std::string& host = device.host;
    if (host.size() > 9 && host.starts_with("opc.tcp://")) return host;
    const bool ipv6 = host.find(':') != std::string::npos && !host.starts_with("[");
    return "opc.tcp://" + (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(device.tcp_port);
}

// The top two bits of a status are its severity and 00 is good, so an uncertain status such as
// 0x40000000 does not count as good.
bool IsGood(opcua::StatusCode code) { return (code & 0xC0000000u) == 0; }

// Holds its own copy of the device settings and owns at most one client. A null `client_` means
// that the next operation has to connect; a client that failed to be set up or to connect is
// dropped, so it is not reused by mistake.
class OpcSession final : public IDeviceSession {
public:
    explicit OpcSession(const HmiDevice& device) : device_(device) {}

    IoReply Read(const HmiTag& tag) override;
    IoReply WriteValue(const HmiTag& tag, double engineering_value) override;
    IoReply WriteText(const HmiTag& tag, const std::string& text) override;

    std::string Connect() { return Open().error; }
    // Valid only after Connect has returned an empty string; before that the pointer is null.
    opcua::Client& client() { return *client_; }

private:
    // Connects when needed; the refusal, or an empty reply. A setting that stops the attempt
    // sends nothing; a server that refuses the session refuses it again until a setting changes,
    // and one that cannot be reached is a link failure.
    IoReply Open();
    // Connects and parses the tag's node for a write; the refusal, or an empty reply.
    IoReply ConnectForWrite(const HmiTag& tag, opcua::NodeId& node);
    // A failed service call by how far it got.
    IoReply Failed(opcua::StatusCode status) const;
    // A node's bad status, read or written: the server's answer about that node alone.
    static IoReply NodeFailed(opcua::StatusCode status) {
        return {0.0, OpcUaFailureWords(status), {}, ClassifyFailure(FailureSource::kOpcUaNodeStatus, status)};
    }
    std::string CreateClient();
    IoReply WriteScalar(const HmiTag& tag, const opcua::NodeId& node, opcua::Variant value);

    HmiDevice device_;
    std::unique_ptr<opcua::Client> client_;
};

IoReply OpcSession::Open() {
    // What the device's settings or files refuse holds until they change: the device says so.
    std::string invalid = ValidateDeviceSettings(device_);
    if (!invalid.empty()) return SettingsRefused(invalid);
    if (device_.opc_security_mode != 0 && device_.opc_security_mode != 1) return SettingsRefused("OPC UA安全模式无效");
    if (device_.opc_security_mode == 0) {
        if (!device_.opc_allow_unsecured) return SettingsRefused("OPC UA匿名明文连接未获允许；仅可在隔离可信网络启用");
        // Refused before a client exists, so no stored password is decrypted for a plain
        // connection.
        if (!device_.opc_username.empty()) return SettingsRefused("账号认证必须使用签名加密连接，禁止明文发送密码");
    }
    // An existing client is reused without connecting again, after the settings above have been
    // checked.
    if (client_) return {};
    std::string refused;
    try {
        refused = CreateClient();
    } catch (const std::bad_alloc&) {
        // CreateClient assigns `client_` before it loads files and credentials. Left in place
        // after a failure, the half-configured client would be taken for a connected one by the
        // next Open.
        client_.reset();
        return NotSent("OPC UA客户端内存不足");
    }
    if (!refused.empty()) {
        client_.reset();
        return SettingsRefused(refused);
    }
    const opcua::StatusCode status = client_->Connect();
    if (opcua::IsBad(status)) {
        IoReply reply{0.0, OpcUaFailureWords(status), {}, ClassifyFailure(FailureSource::kOpcUaConnect, status)};
        // Our own refusal is not the server's word.
        if (!client_->own_refusal().empty()) reply.error = "OPC UA登录未进行：" + client_->own_refusal();
        // The client goes last, because its own refusal text has to be copied into the reply
        // first.
        client_.reset();
        return reply;
    }
    return {};
}

IoReply OpcSession::Failed(opcua::StatusCode status) const {
    IoReply reply{0.0, OpcUaFailureWords(status), {}};
    // The order of the tests decides the class. A request that never left is a link failure; one
    // that left without an answer is unanswered, so a write may still have taken effect; the
    // status itself is classified once the service has answered.
    if (!client_->request_sent())
        reply.failure = IoFailure::kLinkDown;
    else if (!client_->service_answered())
        reply.failure = IoFailure::kUnanswered;
    else
        reply.failure = ClassifyFailure(FailureSource::kOpcUaService, status);
    return reply;
}

// Builds `client_` without connecting it, and returns the reason when the settings cannot be used.
// An unsecured client is finished after the basic configuration; a secured one also needs the
// three files and, with a user name, the decrypted password.
std::string OpcSession::CreateClient() {
    opcua::ClientConfig config;
    config.endpoint_url = EndpointUrl(device_);
    config.timeout_ms = static_cast<std::uint32_t>(std::clamp(device_.timeout_ms, 50, 60000));
    // Widened to 64 bits before doubling so a large poll interval cannot overflow. Polling every
    // 100000 ms with a 3000 ms timeout asks for 203000 ms; a 1000 ms interval gives 5000, raised
    // to the 60000 minimum.
    const std::int64_t session_ms = 2 * std::int64_t{device_.poll_ms} + config.timeout_ms;
    config.session_timeout_ms =
        static_cast<std::uint32_t>(std::clamp(session_ms, kMinSessionTimeoutMs, kMaxSessionTimeoutMs));
    const bool secured = device_.opc_security_mode == 1;
    config.mode = secured ? opcua::MessageSecurityMode::SignAndEncrypt : opcua::MessageSecurityMode::None;
    if (secured) config.application_uri = device_.opc_application_uri;
    client_ = std::make_unique<opcua::Client>(config);
    if (!secured) return {};

    OpcSecurityFiles files;
    std::string problem;
    if (!ReadOpcSecurityFiles(device_, files, problem)) {
        // The private key may already be loaded when the trusted server file is the one that
        // fails.
        Wipe(files.private_key);
        return problem;
    }
    const bool accepted = client_->SetSecurity(files.certificate, files.private_key, files.trusted_server);
    // Wiped before the result is looked at, so acceptance and refusal both leave no key in this
    // buffer.
    Wipe(files.private_key);
    if (!accepted) return "证书/私钥无效，无法建立加密配置";
    if (!device_.opc_username.empty()) {
        std::string password;
        std::string refusal;
        // The plain password exists here just long enough to be handed to the client, and is wiped
        // on the refusal path as well.
        if (!UnprotectForUser(device_.opc_password_protected, password, &refusal)) {
            Wipe(password);
            return "设备凭据不能在当前系统用户下解密，" + refusal;
        }
        client_->SetUserName(device_.opc_username, password);
        Wipe(password);
    }
    return {};
}

// A symbol path takes precedence over the address when both are filled in.
const std::string& NodeText(const HmiTag& tag) { return tag.symbol_path.empty() ? tag.address : tag.symbol_path; }

IoReply OpcSession::Read(const HmiTag& tag) {
    IoReply reply = Open();
    if (!reply.error.empty()) return reply;
    opcua::NodeId node;
    if (!opcua::ParseNodeId(NodeText(tag), node)) return NotSent("NodeId无效，示例ns=2;s=Machine.Speed");
    // A negative index means the node's whole value, not one element.
    const bool indexed = tag.opc_array_index >= 0;
    std::vector<opcua::DataValue> values;
    const opcua::StatusCode status = client_->Read(
        {{node, opcua::attribute::Value, indexed ? std::to_string(tag.opc_array_index) : std::string()}}, values);
    if (opcua::IsBad(status)) return Failed(status);
    if (opcua::IsBad(values.at(0).status)) return NodeFailed(values[0].status);
    // Whatever is wrong with the value below, the server answered.
    reply.failure = IoFailure::kRefused;
    const opcua::DataValue& data = values[0];
    const opcua::Variant& value = data.value;
    const std::optional<opcua::BuiltinType> wanted = OpcDataType(tag.value_type);
    // A scalar is accepted with or without an index. An array is accepted only when an index was
    // asked for and exactly one element came back, so a whole array is never cut down to its first
    // element.
    const bool shape = !value.is_array || (indexed && value.length == 1);
    // The node type must match the tag's exactly: an Int16 node is refused for an Int32 tag,
    // though the number would fit.
    if (!wanted || !data.has_value || value.type != *wanted || value.IsEmpty() || !shape) {
        reply.error = "OPC UA节点类型不一致；数组须指定一个有效下标";
        return reply;
    }
    double raw = 0.0;
    if (value.type == opcua::BuiltinType::String) {
        // Longer text is refused, not shortened, so the operator does not take a part for the
        // whole.
        if (value.texts[0].size() <= kMaxTagTextBytes)
            reply.text = value.texts[0];
        else
            reply.error = "字符串超过4096字节";
    } else {
        raw = value.numbers[0];
    }
    // For a string `raw` is still 0, so `value` is just the tag's offset and `text` carries the
    // content.
    reply.value = raw * tag.scale + tag.offset;
    if (reply.error.empty() && !std::isfinite(reply.value)) reply.error = "OPC UA数值无效";
    return reply;
}

// Makes the write call shared by numbers and text. Two statuses come back: the one for the call
// says whether the service worked, the one for the node whether this value was taken.
IoReply OpcSession::WriteScalar(const HmiTag& tag, const opcua::NodeId& node, opcua::Variant value) {
    std::string range;
    if (tag.opc_array_index >= 0) {
        range = std::to_string(tag.opc_array_index);
        // With an index range OPC UA expects an array value, so the single element is sent as an
        // array of one.
        value.is_array = true;
    }
    // Starts as a bad status, so a result that was not filled in cannot pass for success.
    opcua::StatusCode result = opcua::status::BadUnexpectedError;
    const opcua::StatusCode call = client_->Write(node, range, value, result);
    if (opcua::IsBad(call)) return Failed(call);
    if (IsGood(result)) return {};
    return NodeFailed(result);
}

// `node` may be used only when the returned reply has no error.
IoReply OpcSession::ConnectForWrite(const HmiTag& tag, opcua::NodeId& node) {
    IoReply reply = Open();
    if (reply.error.empty() && !opcua::ParseNodeId(NodeText(tag), node)) return NotSent("NodeId格式无效");
    return reply;
}

IoReply OpcSession::WriteValue(const HmiTag& tag, double engineering_value) {
    if (!tag.writable) return NotSent("变量只读");
    HmiRecipeItem item;
    item.type = tag.value_type;
    item.value = engineering_value;
    item.scale = tag.scale;
    item.offset = tag.offset;
    double raw = 0.0;
    const std::optional<opcua::BuiltinType> type = OpcDataType(tag.value_type);
    // Range and exactness are settled before connecting, so a value that cannot be represented
    // causes no network traffic.
    if (!item.ToRaw(raw) || !type) return NotSent("数值越界或无法由节点类型准确表示");
    opcua::NodeId node;
    if (IoReply refused = ConnectForWrite(tag, node); !refused.error.empty()) return refused;
    IoReply reply = WriteScalar(tag, node, opcua::Variant::Scalar(*type, raw));
    // The value requested is echoed; nothing is read back from the server.
    if (reply.error.empty()) reply.value = engineering_value;
    return reply;
}

IoReply OpcSession::WriteText(const HmiTag& tag, const std::string& text) {
    if (!tag.writable || tag.value_type != kHmiValueString || text.size() > kMaxTagTextBytes)
        return NotSent("字符串只读、类型错误或超长");
    opcua::NodeId node;
    if (IoReply refused = ConnectForWrite(tag, node); !refused.error.empty()) return refused;
    IoReply reply = WriteScalar(tag, node, opcua::Variant::Text(text));
    reply.text = text;
    return reply;
}

// The first value type whose node type is the given DataType node, if any.
std::optional<int> ValueTypeOf(const opcua::NodeId& data_type) {
    // Built-in types have the same numbers as their DataType nodes in namespace 0. The loop
    // dereferences each mapping unchecked, so every value type from Bool to String needs a case in
    // OpcDataType. A DataType derived from a built-in one is not traced to its base and stays
    // unknown.
    for (int value_type = kHmiValueBool; value_type <= kHmiValueString; ++value_type)
        if (data_type == opcua::NodeId::Numeric(static_cast<std::uint32_t>(*OpcDataType(value_type))))
            return value_type;
    return std::nullopt;
}

// Asks for three attributes in one call and uses those that arrive in the expected form. Whatever
// is missing leaves the item's defaults: type unknown, not writable, not an array.
void DescribeVariable(opcua::Client& client, const opcua::NodeId& node, OpcBrowseItem& item) {
    std::vector<opcua::DataValue> values;
    const opcua::StatusCode status = client.Read({{node, opcua::attribute::DataType, {}},
                                                  {node, opcua::attribute::UserAccessLevel, {}},
                                                  {node, opcua::attribute::ValueRank, {}}},
                                                 values);
    if (opcua::IsBad(status)) return;
    const auto usable = [](const opcua::DataValue& data) {
        return data.has_value && !opcua::IsBad(data.status) && !data.value.is_array && data.value.length == 1;
    };
    if (usable(values[0]) && values[0].value.type == opcua::BuiltinType::NodeId) {
        if (const std::optional<int> value_type = ValueTypeOf(values[0].value.node_ids[0])) {
            item.value_type = *value_type;
            item.type_known = true;
        }
    }
    if (usable(values[1]) && values[1].value.type == opcua::BuiltinType::Byte)
        item.writable = (static_cast<unsigned>(values[1].value.numbers[0]) & kAccessCurrentWrite) != 0;
    // A rank of 0 or more means an array. Negative ranks cover scalars and nodes that may hold
    // either, which are listed as not being arrays.
    if (usable(values[2]) && values[2].value.type == opcua::BuiltinType::Int32)
        item.is_array = values[2].value.numbers[0] >= 0;
}

OpcBrowseResult Browse(HmiDevice& device, const std::string& start, const std::atomic<bool>* cancelled) {
    const auto stop = [cancelled] { return cancelled != nullptr && cancelled->load(); };
    OpcBrowseResult result;
    // Short timeouts let a cancelled browse end soon: 3000 ms becomes 1000. The change stays in
    // the copy BrowseOpcNodes received by value.
    device.timeout_ms = std::clamp(device.timeout_ms, 100, 1000);
    OpcSession session(device);
    result.error = session.Connect();
    // A cancelled browse returns an empty list without an error.
    if (!result.error.empty() || stop()) return result;
    opcua::NodeId node;
    if (!opcua::ParseNodeId(start, node)) {
        result.error = "浏览起点NodeId无效";
        return result;
    }
    opcua::BrowseResult browsed;
    if (const opcua::StatusCode status = session.client().Browse(node, kMaxBrowseReferences, browsed);
        opcua::IsBad(status)) {
        result.error = "节点浏览失败：" + OpcUaFailureWords(status);
        return result;
    }
    // A bad status for the start node is reported, yet any references that came with it are still
    // listed.
    if (opcua::IsBad(browsed.status)) result.error = OpcUaFailureWords(browsed.status);
    // A continuation point means the server holds more children than it sent; it is not followed.
    result.truncated = !browsed.continuation_point.empty() || browsed.references.size() > kMaxBrowseReferences;
    const auto clock_start = std::chrono::steady_clock::now();
    const std::size_t count = std::min<std::size_t>(browsed.references.size(), kMaxBrowseReferences);
    for (std::size_t i = 0; i < count; ++i) {
        // Tested between items, so a variable being described is finished before the loop stops.
        // The items gathered so far are kept.
        if (stop() || std::chrono::steady_clock::now() - clock_start > kBrowseAttributeTime) {
            result.truncated = true;
            break;
        }
        const opcua::ReferenceDescription& reference = browsed.references[i];
        // Targets on another server, or named by a namespace URI, are left out because `node_id`
        // carries only the local NodeId.
        if (reference.target.server_index != 0 || !reference.target.namespace_uri.empty()) continue;
        OpcBrowseItem item;
        item.node_id = opcua::PrintNodeId(reference.target.node);
        item.display_name = reference.display_name.text;
        item.is_variable = reference.node_class == kNodeClassVariable;
        if (item.is_variable) DescribeVariable(session.client(), reference.target.node, item);
        result.items.push_back(std::move(item));
    }
    return result;
}

}  // namespace

std::unique_ptr<IDeviceSession> MakeOpcSession(const HmiDevice& device) { return std::make_unique<OpcSession>(device); }

// Turns exceptions into an error text, so a background task calling this need not handle standard
// exceptions itself.
OpcBrowseResult BrowseOpcNodes(HmiDevice device, const std::string& start, const std::atomic<bool>* cancelled) {
    try {
        return Browse(device, start, cancelled);
    } catch (const std::exception&) {
        OpcBrowseResult failed;
        failed.error = "节点浏览发生异常";
        return failed;
    }
}

}  // namespace hmi
