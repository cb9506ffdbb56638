/*
 * Translates an OPC UA status code into an operator's sentence. The code is first turned into its
 * status name, the name is looked up in a fixed table, and the sentence is returned with the name
 * in brackets. A name without an entry still gets a general sentence, so the name remains as the
 * clue to the cause.
 */
#include "comm/opc_failure_words.h"

#include <string_view>

#include "opcua/opcua_status.h"

namespace hmi {
namespace {

// By status name: an exact name, or a name that starts so when it ends in '*'.
struct Meaning {
    std::string_view name;
    const char* words;
};

// The first match wins. An exact name that also begins with a starred key would have to stand
// before that key, or the general words would hide it.
constexpr Meaning kMeanings[] = {
    {"BadTimeout", "OPC UA服务器未在时限内应答"},
    {"BadRequestTimeout", "OPC UA服务器未在时限内应答"},
    {"BadConnectionRejected", "无法连接OPC UA服务器（服务器未运行、端口未开放或地址错误）"},
    {"BadNotConnected", "未连接OPC UA服务器"},
    {"BadServerNotConnected", "未连接OPC UA服务器"},
    {"BadTcpEndpointUrlInvalid", "OPC UA服务器不认该终结点地址"},
    {"BadUserAccessDenied", "OPC UA服务器拒绝访问：用户名或密码错误，或该账号无此权限"},
    {"BadIdentityToken*", "OPC UA服务器不接受该登录凭据"},
    {"BadUserSignatureInvalid", "OPC UA服务器不接受该登录凭据"},
    {"BadCertificate*", "OPC UA证书校验失败，请检查双方证书与信任列表"},
    {"BadSecurityChecksFailed", "OPC UA安全校验失败，请检查双方证书与信任列表"},
    {"BadNoValidCertificates", "OPC UA证书校验失败，请检查双方证书与信任列表"},
    {"BadApplicationSignatureInvalid", "OPC UA服务器签名校验失败，请检查受信服务器证书"},
    {"BadSecurityPolicyRejected", "OPC UA服务器不提供所需的安全策略"},
    {"BadSecurityMode*", "OPC UA服务器不提供所需的安全模式"},
    {"BadTooManySessions", "OPC UA服务器连接数已满"},
    {"BadMaxConnectionsReached", "OPC UA服务器连接数已满"},
    {"BadTcpServerTooBusy", "OPC UA服务器忙"},
    {"BadServerTooBusy", "OPC UA服务器忙"},
    {"BadSession*", "OPC UA会话已失效，下次通信重新建立会话"},
    {"BadSecureChannel*", "OPC UA安全通道已失效，下次通信重新建立连接"},
    {"BadTcpSecureChannelUnknown", "OPC UA安全通道已失效，下次通信重新建立连接"},
    {"BadServerHalted", "OPC UA服务器已停止或正在关闭"},
    {"BadShutdown", "OPC UA服务器已停止或正在关闭"},
    {"BadNodeId*", "节点不存在或NodeId无效，请检查NodeId"},
    {"BadNotReadable", "节点不可读"},
    {"BadNotWritable", "节点不可写"},
    {"BadWriteNotSupported", "节点不可写"},
    {"BadTypeMismatch", "写入值的类型与节点类型不符"},
    {"BadOutOfRange", "值超出节点允许的范围"},
    {"BadIndexRange*", "数组下标超出范围或无效"},
    {"BadNoCommunication", "服务器与该节点的数据源通信中断"},
    {"BadWaitingForInitialData", "服务器尚未取得该节点的数据"},
    {"BadOutOfService", "该节点已停用"},
    {"BadDeviceFailure", "该节点的数据源设备故障"},
    {"BadSensorFailure", "该节点的传感器故障"},
    {"BadConfigurationError", "服务器上该节点配置错误"},
    {"BadCommunicationError", "与OPC UA服务器的通信出错"},
    {"BadConnectionClosed", "OPC UA服务器关闭了连接"},
    {"BadDisconnect", "OPC UA服务器断开了连接"},
    {"BadEncodingLimitsExceeded", "OPC UA报文超出长度限制"},
    {"BadTcpMessageTooLarge", "OPC UA报文超出长度限制"},
    {"BadRequestTooLarge", "OPC UA报文超出长度限制"},
    {"BadResponseTooLarge", "OPC UA报文超出长度限制"},
    {"BadDecodingError", "OPC UA报文无法解析"},
    {"BadEncodingError", "OPC UA报文无法编码"},
    {"BadUnknownResponse", "OPC UA服务器的应答无法识别"},
    {"BadTcpMessageTypeInvalid", "OPC UA服务器的应答无法识别"},
    {"BadServiceUnsupported", "OPC UA服务器不支持该服务"},
    {"BadNotSupported", "OPC UA服务器不支持该操作"},
};

// The returned pointer refers to a string literal in the table, so it stays valid after `name` is
// gone.
const char* MeaningOf(std::string_view name) {
    for (const Meaning& meaning : kMeanings) {
        const std::string_view key = meaning.name;
        // The star is cut off before comparing: "BadNodeId*" matches BadNodeIdUnknown and
        // BadNodeIdInvalid, while "BadTimeout" matches nothing but itself. Without the cut the
        // star would be compared as a character and no prefix would match.
        if (key.ends_with('*') ? name.starts_with(key.substr(0, key.size() - 1)) : name == key) return meaning.words;
    }
    return "OPC UA服务器报告错误";
}

}  // namespace

// The name is kept in a local string because MeaningOf looks at it through a view, and it is used
// again for the brackets.
std::string OpcUaFailureWords(std::uint32_t status) {
    const std::string name = opcua::StatusName(status);
    return std::string(MeaningOf(name)) + "（" + name + "）";
}

}  // namespace hmi
