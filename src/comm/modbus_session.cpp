/*
 * Serves tag reads and writes over one Modbus client, TCP or RTU. The constructor checks the
 * device, takes the serial bus lease for RTU and creates the client. CheckCompatible then points
 * the session at a device, setting both the client's unit and device_, which address resolution
 * uses; it must therefore precede requests meant for another device. Each request resolves its
 * address first, calls the client, and passes the status through Reply, where an empty error means
 * success.
 */
#include "comm/modbus_session.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "comm/com_port_name.h"
#include "comm/device_settings_rules.h"
#include "comm/failure_classes.h"
#include "comm/modbus_address.h"
#include "comm/modbus_register_values.h"
#include "comm/serial_bus_lease.h"
#include "comm/string_register_codec.h"
#include "modbus/modbus.h"
#include "model/logging/hmi_logger.h"
#include "model/records/device_records.h"
#include "model/records/enumerations.h"
#include "model/records/tag_record.h"

namespace hmi {
namespace {

constexpr int kInterCharacterTimeoutMs = 50;

// Leaves out 0, the Modbus broadcast address that no slave answers, and the reserved numbers above
// 247. TCP devices are held to the same range.
bool ValidStation(int station) { return station >= 1 && station <= 247; }

// A timeout of 0 becomes 20 ms and 10000 becomes 5000 ms, so a request neither gives up at once
// nor blocks for long on a bad setting.
int ClampedTimeout(int timeout_ms) { return std::clamp(timeout_ms, 20, 5000); }

// Types 3 to 5 are the 32-bit ones. Strings never get their length here; they carry their own
// string_registers.
int RegisterCount(int value_type) { return value_type >= 3 && value_type <= 5 ? 2 : 1; }

// The destructor body runs before the members are destroyed, so the serial port object is deleted
// while lease_ still exists.
class ModbusSession final : public IDeviceSession {
public:
    // If anything here throws, the destructor does not run, but lease_ is already a complete
    // member and is destroyed by the language. client_ is assigned last, so no client is left
    // behind.
    explicit ModbusSession(HmiDevice device) : device_(std::move(device)) {
        const std::string invalid = ValidateDeviceSettings(device_);
        if (!invalid.empty()) throw std::runtime_error(invalid);
        if (!ValidStation(device_.station)) throw std::runtime_error("站号必须在1～247");
        const auto unit = static_cast<uint8_t>(device_.station);
        if (device_.transport == kHmiTransportModbusRtu) {
            if (std::string missing = MissingComPortMessage(device_.serial_port); !missing.empty())
                throw std::runtime_error(missing);
            std::string error;
            // The lease comes before the client, so this session sends nothing on the bus until it
            // holds it.
            if (!lease_.Acquire(device_.serial_port, device_.timeout_ms, error)) throw std::runtime_error(error);
            if (lease_.took_over_abandoned()) {
                HmiLogger::Instance().Write(HmiLogLevel::Warn, "HMI-Communication",
                                            "serial bus " + device_.serial_port +
                                                " was abandoned by a process that ended while holding it; taken over");
            }
            ModbusSerialSettings settings{};
            settings.portName = device_.serial_port.c_str();
            settings.baudRate = device_.baud;
            settings.dataBits = static_cast<int8_t>(device_.data_bits);
            // 1 is odd and 2 is even; any other value means no parity. Likewise, any stop bit
            // setting other than 2 means one stop bit.
            settings.parity = device_.parity == 1   ? ModbusParity::OddParity
                              : device_.parity == 2 ? ModbusParity::EvenParity
                                                    : ModbusParity::NoParity;
            settings.stopBits = device_.stop_bits == 2 ? ModbusStopBits::TwoStop : ModbusStopBits::OneStop;
            settings.flowControl = ModbusFlowControl::NoFlowControl;
            settings.timeoutFirstByte = static_cast<uint32_t>(ClampedTimeout(device_.timeout_ms));
            settings.timeoutInterByte = kInterCharacterTimeoutMs;
            client_ = ModbusMakeClient(unit, ModbusPortType::Rtu, &settings, true);
        } else {
            ModbusNetSettings settings{};
            settings.host = device_.host.c_str();
            settings.port = static_cast<uint16_t>(device_.tcp_port);
            settings.timeout = static_cast<uint32_t>(ClampedTimeout(device_.timeout_ms));
            client_ = ModbusMakeClient(unit, ModbusPortType::Tcp, &settings, true);
        }
        if (client_ == nullptr) throw std::runtime_error("无法创建Modbus连接");
    }

    ~ModbusSession() override {
        // The port is reached through the client, so it has to go first. client_ cannot be null
        // here because the constructor throws in that case.
        delete client_->port();
        delete client_;
    }

    // An empty reply means the session now serves the given device. On a refusal the unit and
    // device_ keep their earlier values, since both change only after the checks.
    IoReply CheckCompatible(const HmiDevice& device) override {
        if (device.transport != device_.transport) return NotSent("Modbus会话协议不一致");
        if (device.transport == kHmiTransportModbusRtu) {
            // Port names are compared in normalized form; an exception from that becomes a reply,
            // so it does not escape to the caller.
            try {
                if (NormalizeComPortName(device.serial_port) != NormalizeComPortName(device_.serial_port) ||
                    device.baud != device_.baud || device.data_bits != device_.data_bits ||
                    device.parity != device_.parity || device.stop_bits != device_.stop_bits) {
                    return SettingsRefused("同一串口的设备必须使用相同串口参数");
                }
            } catch (const std::exception& error) {
                return NotSent(error.what());
            }
        }
        if (!ValidStation(device.station)) return SettingsRefused("站号必须在1～247");
        // With stations 1 and 2 on one serial port, requests after this call go to the new station
        // until the next successful CheckCompatible.
        client_->setUnit(static_cast<uint8_t>(device.station));
        // The port keeps the settings it was made with; only the station follows the device.
        if (device_ != device) device_ = device;
        return {};
    }

    IoReply Read(const HmiTag& tag) override {
        const ModbusAddress address = ResolveAddress(tag, false);
        if (!address.ok) return NotSent(address.error);
        if (tag.value_type == kHmiValueString) {
            // ResolveAddress has already put the tag through ValidateStringTag, so
            // string_registers is used as a size only after that check.
            string_words_.assign(static_cast<std::size_t>(tag.string_registers), 0);
            const ModbusStatus status = ReadRegisters(address, string_words_.data(), string_words_.size());
            IoReply failed = Reply(0.0, status);
            if (!failed.error.empty()) return failed;
            IoReply reply;
            reply.error = DecodeStringRegisters(tag, string_words_, reply.text);
            // The device answered with registers that hold no text of this tag.
            reply.failure = IoFailure::kRefused;
            return reply;
        }
        double raw = 0.0;
        ModbusStatus status = StatusGood;
        // Functions 1 and 2 return single bits, so the register conversion and the word order play
        // no part.
        if (address.function == 1 || address.function == 2) {
            uint8_t bit = 0;
            status = address.function == 1 ? client_->readCoilsUnpacked(address.offset, 1, &bit)
                                           : client_->readDiscreteInputsUnpacked(address.offset, 1, &bit);
            raw = bit != 0 ? 1.0 : 0.0;
        } else {
            // A 16-bit type fills only the first register; the second stays 0.
            uint16_t registers[2] = {0, 0};
            status = ReadRegisters(address, registers, static_cast<std::size_t>(RegisterCount(tag.value_type)));
            raw = RawFromRegisters(tag.value_type, tag.word_order, registers);
        }
        // Raw 50 with scale 0.5 and offset -5 gives 20. The value is computed even after a failed
        // request, so it means nothing unless the error is empty.
        return Reply(raw * tag.scale + tag.offset, status);
    }

    // Undoes the scaling of Read: 20 with offset -5 and scale 0.5 gives raw 50. All checks come
    // before the request, so a refused value never reaches the device.
    IoReply WriteValue(const HmiTag& tag, double value) override {
        if (tag.value_type == kHmiValueString) return NotSent("字符串必须使用文本写入");
        const ModbusAddress address = ResolveAddress(tag, true);
        if (!address.ok) return NotSent(address.error);
        if (!tag.writable || !std::isfinite(value) || !std::isfinite(tag.scale) || !std::isfinite(tag.offset) ||
            tag.scale == 0.0) {
            return NotSent("只读或数值换算无效");
        }
        const double raw = (value - tag.offset) / tag.scale;
        uint16_t registers[2] = {0, 0};
        // Raw 40000 for an Int16 tag is refused here; it would otherwise wrap to a negative
        // number.
        if (!RegistersFromRaw(tag.value_type, tag.word_order, raw, registers)) {
            return NotSent("写入数值超出目标数据类型范围");
        }
        ModbusStatus status = StatusGood;
        if (address.function == 1) {
            status = client_->writeSingleCoil(address.offset, raw != 0.0);
        } else if (RegisterCount(tag.value_type) == 2) {
            // Both halves of a 32-bit value travel in one request, so no other request can come
            // between them.
            status = client_->writeMultipleRegisters(address.offset, 2, registers);
        } else {
            status = client_->writeSingleRegister(address.offset, registers[0]);
        }
        // Returns the value asked for, not the one stored: 2.6 with scale 1 on an Int16 tag writes
        // 3 but replies 2.6.
        return Reply(value, status);
    }

    IoReply WriteText(const HmiTag& tag, const std::string& text) override {
        if (!tag.writable || tag.value_type != kHmiValueString) return NotSent("变量非字符串或为只读");
        const ModbusAddress address = ResolveAddress(tag, true);
        if (!address.ok) return NotSent(address.error);
        // Encoding fills string_words_, whose size then sets how many registers are written.
        std::string error = EncodeStringRegisters(tag, text, string_words_);
        if (!error.empty()) return NotSent(std::move(error));
        const ModbusStatus status = client_->writeMultipleRegisters(
            address.offset, static_cast<uint16_t>(string_words_.size()), string_words_.data());
        IoReply reply = Reply(0.0, status);
        if (reply.error.empty()) reply.text = text;
        return reply;
    }

private:
    // Gate for every read and write. The result named invalid has ok false by default, so setting
    // its error is enough to refuse.
    ModbusAddress ResolveAddress(const HmiTag& tag, bool for_write) const {
        ModbusAddress invalid;
        if (tag.symbolic) {
            invalid.error = "当前Modbus驱动不支持符号通信";
            return invalid;
        }
        if (tag.value_type < 0 || tag.value_type > kHmiValueString) {
            invalid.error = "数据类型无效";
            return invalid;
        }
        if (tag.value_type == kHmiValueString) {
            invalid.error = ValidateStringTag(tag);
            if (!invalid.error.empty()) return invalid;
            ModbusAddress address = ResolveModbusAddress(device_, tag.address, static_cast<unsigned>(tag.function),
                                                         for_write, static_cast<unsigned>(tag.string_registers));
            // Text needs 16-bit words, so coils and discrete inputs are refused. An address that
            // failed to resolve passes through with its own error.
            if (address.ok && address.function != 3 && address.function != 4) {
                invalid.error = "字符串只支持连续字寄存器";
                return invalid;
            }
            return address;
        }
        return ResolveModbusAddress(device_, tag.address, static_cast<unsigned>(tag.function), for_write,
                                    static_cast<unsigned>(RegisterCount(tag.value_type)));
    }

    // Function 4 reads input registers; any other value reads holding registers, so bit functions
    // must be handled before this.
    ModbusStatus ReadRegisters(const ModbusAddress& address, uint16_t* registers, std::size_t count) {
        const auto n = static_cast<uint16_t>(count);
        return address.function == 4 ? client_->readInputRegisters(address.offset, n, registers)
                                     : client_->readHoldingRegisters(address.offset, n, registers);
    }

    // The outcome of one request: its status as text, and what a failure means.
    IoReply Reply(double value, ModbusStatus status) const {
        // The library text describes the client's last error, so this must run before another
        // request is made.
        IoReply reply{value, ModbusStatusText(static_cast<uint32_t>(status), client_->lastErrorText()), {}};
        if (!reply.error.empty())
            reply.failure = ClassifyFailure(FailureSource::kModbusStatus, static_cast<uint32_t>(status));
        return reply;
    }

    // The device currently served; CheckCompatible replaces it.
    HmiDevice device_;
    // Acquired only for RTU.
    SerialBusLease lease_;
    // Owned by the session, together with its port.
    ModbusClient* client_ = nullptr;
    // Scratch buffer shared by string reads and writes; its contents last only until the next one.
    std::vector<uint16_t> string_words_;
};

}  // namespace

std::unique_ptr<IDeviceSession> MakeModbusSession(HmiDevice device) {
    return std::make_unique<ModbusSession>(std::move(device));
}

}  // namespace hmi
