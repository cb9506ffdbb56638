#include "model/records/tag_record.h"

bool HmiTag::operator==(const HmiTag& other) const {
    return id == other.id && name == other.name && source == other.source && device_id == other.device_id &&
           address == other.address && symbol_path == other.symbol_path && group == other.group &&
           comment == other.comment && symbolic == other.symbolic && imported == other.imported &&
           function == other.function && value_type == other.value_type && writable == other.writable &&
           opc_array_index == other.opc_array_index && string_registers == other.string_registers &&
           string_byte_order == other.string_byte_order && string_encoding == other.string_encoding &&
           string_null_terminated == other.string_null_terminated && word_order == other.word_order &&
           scale == other.scale && offset == other.offset && on_change == other.on_change &&
           on_change_delta == other.on_change_delta;
}
