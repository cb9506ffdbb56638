/*
 * Keeps an object's receivers in lists keyed by signal address, in order of connection.
 */
#include "modbus/modbus_object.h"

#include "modbus/modbus_object_p.h"

ModbusObject::ModbusObject(ModbusObjectPrivate* d) : d_ptr(d) {}

ModbusObject::~ModbusObject() {
    // Receivers are destroyed first, while the rest of the private part still exists.
    d_ptr->receivers.clear();
    delete d_ptr;
}

const char* ModbusObject::objectName() const { return d_ptr->objectName.c_str(); }

void ModbusObject::addReceiver(const void* signal, ModbusReceiver* receiver) {
    d_ptr->receivers[signal].emplace_back(receiver);
}

ModbusReceiver* ModbusObject::receiverAt(const void* signal, std::size_t position) const {
    const auto found = d_ptr->receivers.find(signal);
    // Null past the end is what stops emitSignal's loop.
    if (found == d_ptr->receivers.end() || position >= found->second.size()) return nullptr;
    return found->second[position].get();
}
