/*
 * Builds one text from everything that decides where a tag's value comes from and how it is
 * converted, so two bindings can be compared as strings. Field order, separators and optional
 * parts are all part of the result: changing any of them makes earlier signatures stop matching.
 */
#include "runtime/tag_binding_signature.h"

#include <charconv>

#include "model/records/enumerations.h"

namespace {

// The text is built by hand rather than through a stream: the recipe page checks every item's
// signature each frame. Numbers read as a default-formatted stream writes them, doubles with 17
// significant digits.
void PutInt(std::string& out, long long value) {
    // Room for a sign and the 19 digits of a 64-bit value. No terminator is written; the returned
    // end pointer bounds the append.
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// Seventeen digits keep any two different finite doubles apart: 0.1 becomes 0.10000000000000001,
// while 1.0 is just 1.
void PutDouble(std::string& out, double value) {
    char digits[40];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 17).ptr);
}

// Escaping quotes and backslashes keeps a text from running into the next field: a"b is written as
// "a\"b".
void PutQuoted(std::string& out, const std::string& text) {
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

// The separator goes before each value, so the caller writes the first field itself.
void PutFields(std::string& out, std::initializer_list<long long> values, char separator) {
    for (const long long value : values) {
        out += separator;
        PutInt(out, value);
    }
}

void PutDeviceEndpoint(std::string& out, const HmiDevice& device) {
    PutFields(out, {device.profile, device.transport}, ' ');
    out += ' ';
    PutQuoted(out, device.host);
    PutFields(out, {device.tcp_port}, ' ');
    out += ' ';
    PutQuoted(out, device.serial_port);
    PutFields(out, {device.station, device.baud, device.data_bits, device.parity, device.stop_bits}, ' ');
}

// Rack 0 and slot 1 with the rest zero give " native-route=0:1:0:0:0:0:0:0".
void PutNativeRoute(std::string& out, const HmiDevice& device) {
    out += " native-route=";
    PutInt(out, device.s7_rack);
    PutFields(out,
              {device.s7_slot, device.native_network, device.native_node, device.native_unit, device.local_network,
               device.local_node, device.local_unit},
              ':');
}

}  // namespace

std::string TagBindingSignature(const HmiTag& tag, const std::vector<HmiDevice>& devices,
                                const std::string& bound_vision_project) {
    const bool on_device = tag.source == kHmiSourceDevice;
    std::string out;
    out.reserve(128);
    PutInt(out, tag.source);
    PutFields(out, {tag.device_id}, ' ');
    out += ' ';
    PutQuoted(out, tag.address);
    PutFields(out, {tag.value_type, tag.function, tag.word_order}, ' ');
    out += ' ';
    PutDouble(out, tag.scale);
    out += ' ';
    PutDouble(out, tag.offset);
    // A device tag whose device is gone gets no endpoint, so deleting the device changes the
    // signature.
    if (on_device) {
        for (const HmiDevice& device : devices)
            if (device.id == tag.device_id) PutDeviceEndpoint(out, device);
    }
    if (tag.source == kHmiSourceVisionParameter) {
        out += ' ';
        PutQuoted(out, bound_vision_project);
    }
    if (tag.symbolic || !tag.symbol_path.empty()) {
        out += ' ';
        PutQuoted(out, tag.symbol_path);
        out += tag.symbolic ? " 1" : " 0";
    }
    // A negative index means no array element and adds nothing.
    if (tag.opc_array_index >= 0) {
        out += " array-index=";
        PutInt(out, tag.opc_array_index);
    }
    if (on_device) {
        // Relies on the order of the transport values: below this one, a changed route leaves the
        // signature as it was.
        for (const HmiDevice& device : devices)
            if (device.id == tag.device_id && device.transport >= kHmiTransportS7Tcp) PutNativeRoute(out, device);
    }
    return out;
}
