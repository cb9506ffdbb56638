#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "modbus/modbus_object.h"

// The private part of a ModbusObject; derived objects derive their private parts from it.
class ModbusObjectPrivate {
public:
    ModbusObjectPrivate() = default;
    virtual ~ModbusObjectPrivate() = default;

    ModbusObjectPrivate(const ModbusObjectPrivate&) = delete;
    ModbusObjectPrivate& operator=(const ModbusObjectPrivate&) = delete;

    std::string objectName;
    std::unordered_map<const void*, std::vector<std::unique_ptr<ModbusReceiver>>> receivers;
};
