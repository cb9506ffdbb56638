#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hmi::plant_link {

// Appends protocol-buffer fields to a byte string: only the wire types the plant payloads use.
class ProtobufWriter {
public:
    void Varint(std::uint32_t field, std::uint64_t value);
    void Bool(std::uint32_t field, bool value) { Varint(field, value ? 1 : 0); }
    void Double(std::uint32_t field, double value);
    void Float(std::uint32_t field, float value);
    // Length-delimited: a text, bytes or a nested message already encoded.
    void Bytes(std::uint32_t field, std::string_view bytes);

    const std::string& bytes() const { return bytes_; }
    std::string Take() { return std::move(bytes_); }

private:
    void Key(std::uint32_t field, std::uint32_t wire_type);
    void RawVarint(std::uint64_t value);
    void Fixed(const void* value, std::size_t size);

    std::string bytes_;
};

// Reads a varint at `offset`; false when the bytes end inside it or it is longer than ten bytes.
bool ReadVarint(std::string_view bytes, std::size_t& offset, std::uint64_t& value);

// Appends a varint alone, without a field key (a length prefix).
void AppendVarint(std::string& bytes, std::uint64_t value);

}  // namespace hmi::plant_link
