#include "runtime/tag_binding_signature.h"

#include <sstream>

#include "model/records/enumerations.h"

namespace {

void WriteQuoted(std::ostringstream& out, const std::string& text)
{
    out << '"';
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out << '\\';
        out << c;
    }
    out << '"';
}

}  // namespace

std::string TagBindingSignature(const HmiTag& tag, const std::vector<HmiDevice>& devices,
                                const std::string& bound_vision_project)
{
    std::ostringstream out;
    out << tag.source << ' ' << tag.device_id << ' ';
    WriteQuoted(out, tag.address);
    out << ' ' << tag.value_type << ' ' << tag.function << ' ' << tag.word_order;
    out.precision(17);
    out << ' ' << tag.scale << ' ' << tag.offset;
    if (tag.source == kHmiSourceDevice) {
        for (const HmiDevice& device : devices) {
            if (device.id != tag.device_id)
                continue;
            out << ' ' << device.profile << ' ' << device.transport << ' ';
            WriteQuoted(out, device.host);
            out << ' ' << device.tcp_port << ' ';
            WriteQuoted(out, device.serial_port);
            out << ' ' << device.station << ' ' << device.baud << ' ' << device.data_bits << ' '
                << device.parity << ' ' << device.stop_bits;
        }
    }
    if (tag.source == kHmiSourceVisionParameter) {
        out << ' ';
        WriteQuoted(out, bound_vision_project);
    }
    if (tag.symbolic || !tag.symbol_path.empty()) {
        out << ' ';
        WriteQuoted(out, tag.symbol_path);
        out << ' ' << (tag.symbolic ? 1 : 0);
    }
    if (tag.opc_array_index >= 0)
        out << " array-index=" << tag.opc_array_index;
    if (tag.source == kHmiSourceDevice) {
        for (const HmiDevice& device : devices) {
            if (device.id != tag.device_id || device.transport < kHmiTransportS7Tcp)
                continue;
            out << " native-route=" << device.s7_rack << ':' << device.s7_slot << ':' << device.native_network
                << ':' << device.native_node << ':' << device.native_unit << ':' << device.local_network << ':'
                << device.local_node << ':' << device.local_unit;
        }
    }
    return out.str();
}
