/*
 * Checks the Chinese messages told for communication failures: OPC UA statuses are swept over a
 * whole range and then compared with fixed rows, while S7 client codes are compared with fixed
 * rows alone.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "comm/opc_failure_words.h"
#include "comm/s7_failure_words.h"
#include "opcua/opcua_status.h"
#include "s7/s7_error.h"

namespace {

// Words first, the code's own name after them in brackets: for every bad OPC UA status, known
// or not.
TEST(FailureWords, EveryOpcUaStatusIsToldInWordsWithItsName) {
    // The code sits in the upper 16 bits, so 0x80AC becomes 0x80AC0000; the sweep takes 256
    // statuses and leaves the lower half zero.
    for (std::uint32_t high = 0x8000; high <= 0x80FF; ++high) {
        const std::uint32_t status = high << 16;
        const std::string name = opcua::StatusName(status);
        const std::string told = hmi::OpcUaFailureWords(status);
        SCOPED_TRACE(told);
        // A status without a known name is named by its hex number, as 0x80FF0000 below, so both
        // prefixes must be ruled out for the words to come first.
        EXPECT_FALSE(told.starts_with("Bad") || told.starts_with("0x"));
        EXPECT_TRUE(told.ends_with("（" + name + "）"));
    }
    struct Row {
        std::uint32_t status;
        const char* told;
    };
    const Row rows[] = {
        {0x80AC0000u, "无法连接OPC UA服务器（服务器未运行、端口未开放或地址错误）（BadConnectionRejected）"},
        {0x801F0000u, "OPC UA服务器拒绝访问：用户名或密码错误，或该账号无此权限（BadUserAccessDenied）"},
        {0x80310000u, "服务器与该节点的数据源通信中断（BadNoCommunication）"},
        {0x80260000u, "OPC UA会话已失效，下次通信重新建立会话（BadSessionClosed）"},
        {0x801A0000u, "OPC UA证书校验失败，请检查双方证书与信任列表（BadCertificateUntrusted）"},
        {0x80FF0000u, "OPC UA服务器报告错误（0x80FF0000）"},
    };
    for (const Row& row : rows) EXPECT_EQ(hmi::OpcUaFailureWords(row.status), row.told);
}

// The S7 client's result codes: the most telling part in words, the client's text in brackets.
TEST(FailureWords, S7ResultsAreToldInWordsWithTheClientsText) {
    struct Row {
        int code;
        const char* told;
    };
    // Codes combine by OR: with ETIMEDOUT added the TCP cause decides the words, while the connect
    // code alone is told as a refused ISO connection.
    const Row rows[] = {
        {s7::kIsoInvalidPdu, "PLC发来无效的报文（S7 ISO : Invalid PDU received）"},
        {s7::kItemNotAvailable, "PLC中不存在该数据块或区域，请检查变量地址（S7 CPU : Item not available）"},
        {s7::kIsoConnect | s7::TcpError(ETIMEDOUT),
         "连接超时（PLC无响应）（S7 ISO : Connection error TCP : Connection timed out）"},
        {s7::kIsoConnect, "S7连接建立失败（PLC拒绝ISO连接，检查机架/槽位）（S7 ISO : Connection error）"},
        {s7::kJobTimeout, "PLC应答超时（S7 CLI : Job Timeout）"},
    };
    for (const Row& row : rows) EXPECT_EQ(hmi::S7FailureWords(row.code), row.told);
    // Zero means no failure, so the result is empty, without even the brackets.
    EXPECT_EQ(hmi::S7FailureWords(0), "");
}

}  // namespace
