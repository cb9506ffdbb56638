#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "opcua/opcua_status.h"

namespace opcua {

using ByteString = std::vector<std::uint8_t>;

// Raised inside the library for a broken or refused exchange; the client turns it into a status.
class Error : public std::runtime_error {
public:
    explicit Error(StatusCode code) : std::runtime_error(StatusName(code)), code_(code) {}
    StatusCode code() const { return code_; }

private:
    StatusCode code_;
};

struct NodeId {
    enum class Kind : std::uint8_t { Numeric, String, Guid, Opaque };
    std::uint16_t namespace_index = 0;
    Kind kind = Kind::Numeric;
    std::uint32_t numeric = 0;
    std::string text;                     // String identifier, or the bytes of an Opaque one
    std::array<std::uint8_t, 16> guid{};  // in wire order: Data1..Data3 little-endian, then Data4

    static NodeId Numeric(std::uint32_t id, std::uint16_t ns = 0) {
        NodeId node;
        node.namespace_index = ns;
        node.numeric = id;
        return node;
    }
    bool IsNull() const;
    bool operator==(const NodeId&) const = default;
};

struct ExpandedNodeId {
    NodeId node;
    std::string namespace_uri;
    std::uint32_t server_index = 0;
};

struct QualifiedName {
    std::uint16_t namespace_index = 0;
    std::string name;
};

struct LocalizedText {
    std::string locale;
    std::string text;
};

enum class BuiltinType : std::uint8_t {
    Null = 0,
    Boolean = 1,
    SByte = 2,
    Byte = 3,
    Int16 = 4,
    UInt16 = 5,
    Int32 = 6,
    UInt32 = 7,
    Int64 = 8,
    UInt64 = 9,
    Float = 10,
    Double = 11,
    String = 12,
    DateTime = 13,
    Guid = 14,
    ByteString = 15,
    XmlElement = 16,
    NodeId = 17,
    ExpandedNodeId = 18,
    StatusCode = 19,
    QualifiedName = 20,
    LocalizedText = 21,
    ExtensionObject = 22,
    DataValue = 23,
    Variant = 24,
    DiagnosticInfo = 25,
};

// A value of any built-in type. Numbers (Boolean included) are kept as doubles, texts
// (String, ByteString, XmlElement) as bytes, NodeIds as such; other types keep only their type
// and count.
struct Variant {
    BuiltinType type = BuiltinType::Null;
    bool is_array = false;
    std::size_t length = 0;
    std::vector<double> numbers;
    std::vector<std::string> texts;
    std::vector<NodeId> node_ids;

    static Variant Scalar(BuiltinType type, double number);
    static Variant Text(std::string text);
    bool IsEmpty() const { return type == BuiltinType::Null || length == 0; }
};

struct DataValue {
    bool has_value = false;
    Variant value;
    StatusCode status = status::Good;
};

// Attribute ids used by this client.
namespace attribute {
constexpr std::uint32_t Value = 13;
constexpr std::uint32_t DataType = 14;
constexpr std::uint32_t ValueRank = 15;
constexpr std::uint32_t UserAccessLevel = 18;
}  // namespace attribute

}  // namespace opcua
