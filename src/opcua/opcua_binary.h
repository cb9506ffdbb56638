#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "opcua/opcua_types.h"

namespace opcua {

// Little-endian encoder of the binary protocol.
class BinaryWriter {
public:
    void U8(std::uint8_t v) { bytes_.push_back(v); }
    void Bool(bool v) { U8(v ? 1 : 0); }
    void U16(std::uint16_t v);
    void U32(std::uint32_t v);
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void U64(std::uint64_t v);
    void I64(std::int64_t v) { U64(static_cast<std::uint64_t>(v)); }
    void F32(float v);
    void F64(double v);
    void Raw(const void* data, std::size_t size);
    void String(std::string_view v);
    void NullString() { I32(-1); }
    void Bytes(const ByteString& v);
    void StringArray(const std::vector<std::string>& v);
    void Node(const NodeId& v);
    void Qualified(const QualifiedName& v);
    void Value(const Variant& v);
    void Data(const DataValue& v);
    void NullExtensionObject();
    void PatchU32(std::size_t offset, std::uint32_t v);

    std::size_t size() const { return bytes_.size(); }
    const ByteString& bytes() const { return bytes_; }
    ByteString& bytes() { return bytes_; }

private:
    ByteString bytes_;
};

// Decoder over bytes from the network: every length is checked against what is left before
// it is used, and any violation raises Error(BadDecodingError).
class BinaryReader {
public:
    BinaryReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    explicit BinaryReader(const ByteString& bytes) : BinaryReader(bytes.data(), bytes.size()) {}

    std::uint8_t U8();
    bool Bool() { return U8() != 0; }
    std::uint16_t U16();
    std::uint32_t U32();
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    std::uint64_t U64();
    std::int64_t I64() { return static_cast<std::int64_t>(U64()); }
    float F32();
    double F64();
    std::string String();
    ByteString Bytes();
    std::vector<std::string> StringArray();
    // An array length: -1 (null) reads as 0; a count that the remaining bytes cannot hold
    // (each element takes at least min_element_size bytes) is refused.
    std::size_t ArrayLength(std::size_t min_element_size = 1);
    NodeId Node();
    ExpandedNodeId ExpandedNode();
    QualifiedName Qualified();
    LocalizedText Localized();
    Variant Value();
    DataValue Data();
    void SkipDiagnosticInfo();
    void SkipExtensionObject();
    void Skip(std::size_t count);

    std::size_t remaining() const { return size_ - position_; }
    std::size_t position() const { return position_; }

private:
    void Need(std::size_t count) const;
    NodeId NodeBody(std::uint8_t encoding);
    Variant ValueAt(int depth);
    DataValue DataAt(int depth);
    void SkipDiagnosticInfoAt(int depth);
    void ReadElement(BuiltinType type, Variant& into, int depth);

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

}  // namespace opcua
