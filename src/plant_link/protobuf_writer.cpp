#include "plant_link/protobuf_writer.h"

#include <bit>
#include <cstring>

namespace hmi::plant_link {

namespace {
constexpr std::uint32_t kVarint = 0;
constexpr std::uint32_t kFixed64 = 1;
constexpr std::uint32_t kLengthDelimited = 2;
constexpr std::uint32_t kFixed32 = 5;
}  // namespace

void AppendVarint(std::string& bytes, std::uint64_t value) {
    while (value >= 0x80) {
        bytes.push_back(static_cast<char>((value & 0x7f) | 0x80));
        value >>= 7;
    }
    bytes.push_back(static_cast<char>(value));
}

bool ReadVarint(std::string_view bytes, std::size_t& offset, std::uint64_t& value) {
    value = 0;
    for (int shift = 0; shift < 70; shift += 7) {
        if (offset >= bytes.size()) return false;
        const auto byte = static_cast<unsigned char>(bytes[offset++]);
        value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0) return true;
    }
    return false;
}

void ProtobufWriter::RawVarint(std::uint64_t value) { AppendVarint(bytes_, value); }

void ProtobufWriter::Key(std::uint32_t field, std::uint32_t wire_type) {
    RawVarint((static_cast<std::uint64_t>(field) << 3) | wire_type);
}

void ProtobufWriter::Fixed(const void* value, std::size_t size) {
    // The wire is little-endian, as this machine is.
    static_assert(std::endian::native == std::endian::little);
    bytes_.append(static_cast<const char*>(value), size);
}

void ProtobufWriter::Varint(std::uint32_t field, std::uint64_t value) {
    Key(field, kVarint);
    RawVarint(value);
}

void ProtobufWriter::Double(std::uint32_t field, double value) {
    Key(field, kFixed64);
    Fixed(&value, sizeof value);
}

void ProtobufWriter::Float(std::uint32_t field, float value) {
    Key(field, kFixed32);
    Fixed(&value, sizeof value);
}

void ProtobufWriter::Bytes(std::uint32_t field, std::string_view bytes) {
    Key(field, kLengthDelimited);
    RawVarint(bytes.size());
    bytes_.append(bytes);
}

}  // namespace hmi::plant_link
