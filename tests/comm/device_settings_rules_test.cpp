/*
 * Checks the rules a device, its vendor options and a string tag must pass, by the exact message
 * each one returns; an empty message means accepted. Most tests start from a record that passes
 * and change one thing per row, so the message can be traced to that change. Where several rules
 * could object, the expected text also fixes which one answers first. Vendor options are tested
 * twice: against the pack the device resolves to, and against option specs made up in the test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "comm/device_settings_rules.h"
#include "model/records/device_records.h"
#include "model/records/tag_record.h"

namespace {

// One row of a table: the change is applied to a copy of a base device, and the message is what
// validation must then answer.
struct DeviceCase {
    const char* what;
    std::function<void(HmiDevice&)> change;
    const char* message;
};

// Host and port are emptied on purpose: both would be refused on a TCP device, so the rows that
// pass show that a serial line does not need them.
HmiDevice Rtu() {
    HmiDevice device;
    device.transport = 1;
    device.host.clear();
    device.tcp_port = 0;
    return device;
}

// Unencrypted use is allowed here so that the endpoint rows are not refused for their security
// settings. Port 0 stands for a device whose port comes from the URL or is left out.
HmiDevice OpcUnsecured(const char* host, int port = 0) {
    HmiDevice device;
    device.transport = 2;
    device.host = host;
    device.tcp_port = port;
    device.opc_allow_unsecured = true;
    return device;
}

void ExpectMessages(const HmiDevice& base, const std::vector<DeviceCase>& cases) {
    for (const DeviceCase& c : cases) {
        // A fresh copy for each row, so changes do not pile up from one row to the next.
        HmiDevice device = base;
        c.change(device);
        EXPECT_EQ(hmi::ValidateDeviceSettings(device), c.message) << c.what;
    }
}

TEST(DeviceSettings, CommonRules) {
    // The first row shows that the default device passes. Several rows sit at an edge: a host of
    // 2048 bytes is accepted and one of 2049 refused, and station 248 is one past the range. Bytes
    // of a UTF-8 host pass, while a blank in the host, a tab in the record and DEL in the firmware
    // do not.
    ExpectMessages(
        HmiDevice{},
        {
            {"default device", [](HmiDevice&) {}, ""},
            {"time-out 1 ms", [](HmiDevice& d) { d.timeout_ms = 1; }, ""},
            {"time-out 0", [](HmiDevice& d) { d.timeout_ms = 0; }, "超时和轮询周期必须大于0 ms"},
            {"poll negative", [](HmiDevice& d) { d.poll_ms = -5; }, "超时和轮询周期必须大于0 ms"},
            {"record of 7 bytes", [](HmiDevice& d) { d.field_validation_record = "1234567"; },
             "现场写入验收记录须为8～512个可打印字符"},
            {"record with a tab", [](HmiDevice& d) { d.field_validation_record = "1234\t5678"; },
             "现场写入验收记录须为8～512个可打印字符"},
            {"upper-case fingerprint", [](HmiDevice& d) { d.field_validation_fingerprint = "0123456789ABCDEF"; },
             "现场写入验收配置指纹无效"},
            {"odd proof", [](HmiDevice& d) { d.field_validation_machine_proof = "abc"; }, "现场写入验收本机凭据无效"},
            {"model of 129 bytes", [](HmiDevice& d) { d.model = std::string(129, 'm'); },
             "PLC型号和固件版本须为不超过128个可打印字符"},
            {"firmware with DEL", [](HmiDevice& d) { d.firmware = "v1\x7f"; },
             "PLC型号和固件版本须为不超过128个可打印字符"},
            {"transport 6", [](HmiDevice& d) { d.transport = 6; }, "通信协议无效"},
            {"transport -1", [](HmiDevice& d) { d.transport = -1; }, "通信协议无效"},
            {"station 0", [](HmiDevice& d) { d.station = 0; }, "从站号须为1～247（不向广播地址写入）"},
            {"station 248", [](HmiDevice& d) { d.station = 248; }, "从站号须为1～247（不向广播地址写入）"},
            {"station unchecked on S7",
             [](HmiDevice& d) {
                 d.transport = 3;
                 // Station 0 is refused on the default transport above, yet passes here because
                 // this transport does not use the station rule.
                 d.station = 0;
             },
             ""},
            {"host with a blank", [](HmiDevice& d) { d.host = "192.168.1.1 "; },
             "主机地址为空、过长或包含空白/控制字符"},
            {"empty host", [](HmiDevice& d) { d.host.clear(); }, "主机地址为空、过长或包含空白/控制字符"},
            {"host of 2048 bytes", [](HmiDevice& d) { d.host = std::string(2048, 'h'); }, ""},
            {"host of 2049 bytes", [](HmiDevice& d) { d.host = std::string(2049, 'h'); },
             "主机地址为空、过长或包含空白/控制字符"},
            {"UTF-8 host", [](HmiDevice& d) { d.host = "设备.local"; }, ""},
            {"port 0", [](HmiDevice& d) { d.tcp_port = 0; }, "TCP端口须为1～65535，不会自动截断或换端口"},
            {"port 65536", [](HmiDevice& d) { d.tcp_port = 65536; }, "TCP端口须为1～65535，不会自动截断或换端口"},
            {"URL on Modbus TCP", [](HmiDevice& d) { d.host = "tcp://1.2.3.4"; },
             "此协议请填写主机名或IP，不填写网址前缀"},
            {"S7 slot 32",
             [](HmiDevice& d) {
                 d.transport = 3;
                 // One past the highest slot, 31; rack and slot share one message.
                 d.s7_slot = 32;
             },
             "S7机架须为0～7，槽位须为0～31"},
            {"S7 rack -1",
             [](HmiDevice& d) {
                 d.transport = 3;
                 d.s7_rack = -1;
             },
             "S7机架须为0～7，槽位须为0～31"},
            {"MC node 256",
             [](HmiDevice& d) {
                 d.transport = 4;
                 // 256 no longer fits in a byte. It must be refused, not cut down to 0.
                 d.native_node = 256;
             },
             "MC网络号/节点号须为0～255，不会自动截断"},
            {"FINS port 1023",
             [](HmiDevice& d) {
                 d.transport = 5;
                 // 1023 satisfies the general 1 to 65535 rule, so this message can only come from
                 // the narrower FINS range.
                 d.tcp_port = 1023;
             },
             "FINS TCP端口须为1024～65535"},
            {"FINS port 1024",
             [](HmiDevice& d) {
                 d.transport = 5;
                 // The lowest port accepted for FINS, next to the refused 1023 above.
                 d.tcp_port = 1024;
             },
             ""},
            {"FINS local node -1",
             [](HmiDevice& d) {
                 d.transport = 5;
                 // A port within the FINS range, so that the refusal can only come from the node
                 // number.
                 d.tcp_port = 9600;
                 d.local_node = -1;
             },
             "FINS网络/节点/单元号须为0～255"},
            {"FINS unit 256",
             [](HmiDevice& d) {
                 d.transport = 5;
                 d.tcp_port = 9600;
                 // The unit number has the same 0 to 255 range and the same message as the node
                 // numbers.
                 d.native_unit = 256;
             },
             "FINS网络/节点/单元号须为0～255"},
        });
}

TEST(DeviceSettings, SerialLine) {
    // Two messages divide the bad names. Text that is neither COM plus something nor a usable
    // /dev/ path is told to choose a port: "COM" alone, "TTY1", " COM1". Text that starts with COM
    // but does not go on with a valid number has its number refused: "COM0", "COM+1", "COM1 ".
    // Lower case and a leading zero are fine, so "com3" and "COM01" pass. A path with ".." is
    // refused even though it starts with /dev/.
    ExpectMessages(
        Rtu(),
        {
            {"COM1 without host or port", [](HmiDevice&) {}, ""},
            {"com3", [](HmiDevice& d) { d.serial_port = "com3"; }, ""},
            {"COM01", [](HmiDevice& d) { d.serial_port = "COM01"; }, ""},
            {"device namespace", [](HmiDevice& d) { d.serial_port = "\\\\.\\COM12"; }, ""},
            {"device path", [](HmiDevice& d) { d.serial_port = "/dev/ttyUSB0"; }, ""},
            {"pseudo-terminal path", [](HmiDevice& d) { d.serial_port = "/dev/pts/7"; }, ""},
            {"device path climbing out", [](HmiDevice& d) { d.serial_port = "/dev/../etc/passwd"; },
             "请选择本机COM串口，例如COM7"},
            {"bare /dev/", [](HmiDevice& d) { d.serial_port = "/dev/"; }, "请选择本机COM串口，例如COM7"},
            {"COM", [](HmiDevice& d) { d.serial_port = "COM"; }, "请选择本机COM串口，例如COM7"},
            {"TTY1", [](HmiDevice& d) { d.serial_port = "TTY1"; }, "请选择本机COM串口，例如COM7"},
            {"leading blank", [](HmiDevice& d) { d.serial_port = " COM1"; }, "请选择本机COM串口，例如COM7"},
            {"COM0", [](HmiDevice& d) { d.serial_port = "COM0"; }, "COM口编号无效"},
            {"COM65536", [](HmiDevice& d) { d.serial_port = "COM65536"; }, "COM口编号无效"},
            {"trailing blank", [](HmiDevice& d) { d.serial_port = "COM1 "; }, "COM口编号无效"},
            {"COM+1", [](HmiDevice& d) { d.serial_port = "COM+1"; }, "COM口编号无效"},
            {"COMA1", [](HmiDevice& d) { d.serial_port = "COMA1"; }, "COM口编号无效"},
            {"baud 0", [](HmiDevice& d) { d.baud = 0; }, "波特率必须大于0"},
            {"data bits 9", [](HmiDevice& d) { d.data_bits = 9; },
             "串口格式无效：数据位5～8、校验无/奇/偶、停止位1或2"},
            {"parity 3", [](HmiDevice& d) { d.parity = 3; }, "串口格式无效：数据位5～8、校验无/奇/偶、停止位1或2"},
            {"stop bits 0", [](HmiDevice& d) { d.stop_bits = 0; },
             "串口格式无效：数据位5～8、校验无/奇/偶、停止位1或2"},
        });
}

TEST(DeviceSettings, OpcUaEndpointAndSecurity) {
    // The port here is the device's own port field, not the one inside the URL.
    struct Case {
        const char* host;
        int port;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"opc.tcp://host:4840", 0, ""},
        {"opc.tcp://[::1]:4840", 0, ""},
        {"opc.tcp://[::1]", 0, ""},
        {"opc.tcp://h/path", 0, ""},
        {"xyz://h", 4840, ""},
        {"OPC.TCP://h:1", 4840, ""},
        {"OPC.TCP://h:1", 0, "TCP端口须为1～65535，不会自动截断或换端口"},
        {"opc.tcp://", 4840, "OPC UA地址缺少主机"},
        {"opc.tcp:///x", 0, "OPC UA终结点地址无效"},
        {"opc.tcp://h?x", 0, "OPC UA终结点地址无效"},
        {"opc.tcp://h/p#f", 0, "OPC UA终结点地址无效"},
        {"opc.tcp://[::1]x", 0, "OPC UA IPv6端口格式无效"},
        {"opc.tcp://[::1]:", 0, "OPC UA IPv6端口格式无效"},
        {"opc.tcp://[]:1", 0, "OPC UA IPv6地址须使用[地址]:端口格式"},
        {"opc.tcp://[::1", 0, "OPC UA IPv6地址须使用[地址]:端口格式"},
        {"opc.tcp://a:b:c", 0, "OPC UA IPv6地址须使用方括号"},
        {"opc.tcp://h:", 0, "OPC UA IPv6地址须使用方括号"},
        {"opc.tcp://:4840", 0, "OPC UA IPv6地址须使用方括号"},
        {"opc.tcp://h:0", 0, "OPC UA终结点端口须为1～65535"},
        {"opc.tcp://h:65536", 0, "OPC UA终结点端口须为1～65535"},
        {"opc.tcp://h:12ab", 0, "OPC UA终结点端口须为1～65535"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hmi::ValidateDeviceSettings(OpcUnsecured(c.host, c.port)), c.message) << c.host;

    // The endpoint itself is valid, so these rows answer only for the security settings.
    ExpectMessages(OpcUnsecured("opc.tcp://h:4840"),
                   {
                       {"unsecured not allowed", [](HmiDevice& d) { d.opc_allow_unsecured = false; },
                        "OPC UA未允许隔离网络非加密连接"},
                       {"user name without security", [](HmiDevice& d) { d.opc_username = "op"; },
                        "OPC UA账号认证必须使用签名加密连接"},
                       {"secure without files", [](HmiDevice& d) { d.opc_security_mode = 1; },
                        "OPC UA加密配置缺少证书、私钥、受信证书或应用URI"},
                       {"secure complete",
                        [](HmiDevice& d) {
                            // Mode 1 needs the certificate, the private key and the trusted server
                            // certificate together. The refusal above also mentions an application
                            // URI, which this row leaves at its default and still passes.
                            d.opc_security_mode = 1;
                            d.opc_certificate = "c.der";
                            d.opc_private_key = "k.pem";
                            d.opc_trusted_server = "s.der";
                            // The same user name is refused on the unencrypted base device; with
                            // mode 1 it is accepted.
                            d.opc_username = "op";
                        },
                        ""},
                       {"mode 2", [](HmiDevice& d) { d.opc_security_mode = 2; }, "OPC UA安全模式无效"},
                   });
}

TEST(VendorOptions, AgainstThePackOfTheDevice) {
    HmiDevice xinje;
    // With no key set, profile 1 resolves to the legacy Xinje pack, whose options the rows below
    // are measured against.
    xinje.profile = 1;
    // An empty value is accepted for address_base.
    xinje.vendor_options = {{"series", "XD"}, {"address_base", ""}};
    // The base must pass first, or the messages below could not be laid to the row's change.
    EXPECT_EQ(hmi::ValidateVendorOptions(xinje), "");

    struct Case {
        const char* what;
        std::function<void(HmiDevice&)> change;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"repeated key",
         [](HmiDevice& d) {
             // The value differs from the first "series", yet the key alone makes it a repeat.
             d.vendor_options.push_back({"series", "XL"});
         },
         "厂商参数键重复：series"},
        {"key of 81 bytes",
         [](HmiDevice& d) {
             // The pack does not know this key either, but the answer concerns its form, so form
             // is judged before support.
             d.vendor_options.push_back({std::string(81, 'k'), ""});
         },
         "厂商参数键或值无效"},
        {"empty key",
         [](HmiDevice& d) {
             d.vendor_options.push_back({"", "x"});
         },
         "厂商参数键或值无效"},
        {"value of 1025 bytes", [](HmiDevice& d) { d.vendor_options[0].value = std::string(1025, 'v'); },
         "厂商参数键或值无效"},
        {"control byte", [](HmiDevice& d) { d.vendor_options[0].value = "X\n"; }, "厂商参数包含不可打印字符"},
        {"S7 option on Xinje",
         [](HmiDevice& d) {
             // Well formed and unique, but not an option of the Xinje pack.
             d.vendor_options.push_back({"rack", "0"});
         },
         "当前设备包不支持厂商参数：rack"},
        {"unknown pack", [](HmiDevice& d) { d.driver_id = "acme.plc"; }, "设备包不存在：acme.plc"},
        {"unknown profile",
         [](HmiDevice& d) {
             d.profile = 9;
             // With no options left, the missing pack is still reported, so the pack is checked
             // even for an empty list.
             d.vendor_options.clear();
         },
         "设备驱动不存在"},
        {"pack of another transport",
         [](HmiDevice& d) {
             // The key resolves to a pack, but that pack does not serve the device's transport.
             d.driver_id = "siemens.s7.tcp";
             // Removes "series" and "address_base", so that they cannot be the cause of the
             // refusal.
             d.vendor_options.clear();
         },
         "设备包与当前通信方式不匹配"},
    };
    for (const Case& c : cases) {
        HmiDevice device = xinje;
        c.change(device);
        EXPECT_EQ(hmi::ValidateVendorOptions(device), c.message) << c.what;
    }
}

TEST(VendorOptions, IntegerAndChoiceOptions) {
    // Specs made by hand give the integer and choice kinds known limits, independent of what the
    // built-in packs offer.
    hmi::DriverOptionSpec limit;
    limit.key = "limit";
    limit.type = hmi::kDriverOptionInteger;
    limit.min = -10;
    limit.max = 100;
    hmi::DriverOptionSpec mode;
    mode.key = "mode";
    mode.type = hmi::kDriverOptionChoice;
    mode.choices = {"fast", "safe"};
    // Copied from the choice option and then emptied: a choice without choices must refuse every
    // value, which the last row tries with an empty one.
    hmi::DriverOptionSpec empty_choice = mode;
    empty_choice.key = "none";
    empty_choice.choices.clear();
    const std::vector<hmi::DriverOptionSpec> specs = {limit, mode, empty_choice};
    struct Case {
        HmiVendorOption option;
        const char* message;
    };
    // Both limits are inclusive: -10 and 100 pass, -11 and 101 do not. The value decides, not the
    // number of digits, so "0000000000100" counts as 100. The twenty nines exceed a 64-bit integer
    // and must be reported as out of range instead of wrapping. A plus sign, a blank, trailing
    // text, an empty value or a lone minus is refused with that same message. Choices are compared
    // with case, so "Safe" is not "safe".
    const std::vector<Case> cases = {
        {{"limit", "-10"}, ""},
        {{"limit", "100"}, ""},
        {{"limit", "0000000000100"}, ""},
        {{"limit", "-11"}, "厂商整数参数超出范围：limit"},
        {{"limit", "101"}, "厂商整数参数超出范围：limit"},
        {{"limit", "+5"}, "厂商整数参数超出范围：limit"},
        {{"limit", " 5"}, "厂商整数参数超出范围：limit"},
        {{"limit", "5x"}, "厂商整数参数超出范围：limit"},
        {{"limit", ""}, "厂商整数参数超出范围：limit"},
        {{"limit", "-"}, "厂商整数参数超出范围：limit"},
        {{"limit", "99999999999999999999"}, "厂商整数参数超出范围：limit"},
        {{"mode", "safe"}, ""},
        {{"mode", "Safe"}, "厂商选项值无效：mode"},
        {{"none", ""}, "厂商选项值无效：none"},
    };
    for (const Case& c : cases) {
        // Each list holds a single option; the rows that pass show that the other specs need not
        // be given.
        EXPECT_EQ(hmi::ValidateVendorOptionList(specs, {c.option}), c.message) << c.option.key << "=" << c.option.value;
    }
}

TEST(StringTagSettings, RegisterCountByteOrderAndEncoding) {
    struct Case {
        int registers;
        int byte_order;
        int encoding;
        const char* message;
    };
    // The accepted capacity ends at 123 registers, or 246 bytes, which is also the most that one
    // Modbus write of multiple registers can carry. Byte order and encoding are tried at 0 and 1;
    // 2 and -1 fall outside and share one message.
    const std::vector<Case> cases = {
        {123, 1, 1, ""},
        {1, 0, 0, ""},
        {124, 0, 0, "字符串容量须为1～123个寄存器"},
        {0, 0, 0, "字符串容量须为1～123个寄存器"},
        {16, 2, 0, "字符串编码或字节序无效"},
        {16, 0, -1, "字符串编码或字节序无效"},
    };
    for (const Case& c : cases) {
        // A new tag for each row with only these three fields set, so no other tag setting takes
        // part in the verdict.
        HmiTag tag;
        tag.string_registers = c.registers;
        tag.string_byte_order = c.byte_order;
        tag.string_encoding = c.encoding;
        EXPECT_EQ(hmi::ValidateStringTag(tag), c.message) << c.registers << "/" << c.byte_order << "/" << c.encoding;
    }
}

}  // namespace
