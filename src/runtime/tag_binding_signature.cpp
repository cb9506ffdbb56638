#include "runtime/tag_binding_signature.h"

#include <sstream>

#include "model/records/enumerations.h"

namespace {

void PutQuoted(std::ostream& out, const std::string& text)
{
    out << '"';
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out << '\\';
        out << c;
    }
    out << '"';
}

void PutDeviceEndpoint(std::ostream& out, const HmiDevice& device)
{
    out << ' ' << device.profile << ' ' << device.transport << ' ';
    PutQuoted(out, device.host);
    out << ' ' << device.tcp_port << ' ';
    PutQuoted(out, device.serial_port);
    out << ' ' << device.station << ' ' << device.baud << ' ' << device.data_bits << ' ' << device.parity << ' '
        << device.stop_bits;
}

void PutNativeRoute(std::ostream& out, const HmiDevice& device)
{
    out << " native-route=" << device.s7_rack << ':' << device.s7_slot << ':' << device.native_network << ':'
        << device.native_node << ':' << device.native_unit << ':' << device.local_network << ':'
        << device.local_node << ':' << device.local_unit;
}

}  // namespace

std::string TagBindingSignature(const HmiTag& tag, const std::vector<HmiDevice>& devices,
                                const std::string& bound_vision_project)
{
    const bool on_device = tag.source == kHmiSourceDevice;
    std::ostringstream out;
    out << tag.source << ' ' << tag.device_id << ' ';
    PutQuoted(out, tag.address);
    out << ' ' << tag.value_type << ' ' << tag.function << ' ' << tag.word_order;
    out.precision(17);
    out << ' ' << tag.scale << ' ' << tag.offset;
    if (on_device) {
        for (const HmiDevice& device : devices)
            if (device.id == tag.device_id)
                PutDeviceEndpoint(out, device);
    }
    if (tag.source == kHmiSourceVisionParameter) {
        out << ' ';
        PutQuoted(out, bound_vision_project);
    }
    if (tag.symbolic || !tag.symbol_path.empty()) {
        out << ' ';
        PutQuoted(out, tag.symbol_path);
        out << ' ' << (tag.symbolic ? 1 : 0);
    }
    if (tag.opc_array_index >= 0)
        out << " array-index=" << tag.opc_array_index;
    if (on_device) {
        for (const HmiDevice& device : devices)
            if (device.id == tag.device_id && device.transport >= kHmiTransportS7Tcp)
                PutNativeRoute(out, device);
    }
    return out.str();
}
