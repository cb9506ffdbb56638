/*
 * Encodes and decodes the OPC UA binary format. BinaryWriter appends to a growing byte buffer, and
 * its composite values are built from the integer and string writers, so byte order is settled in
 * a few places. BinaryReader moves one position forward through borrowed bytes, and its composite
 * readers go through the same small set of primitives. The two are not symmetric: the reader
 * accepts all the variant types and steps over those it does not keep, while the writer refuses
 * what is neither a number nor a string.
 */
#include "opcua/opcua_binary.h"

#include <bit>
#include <cstring>

namespace opcua {
namespace {

// Nested variants, data values and diagnostics are cut off here: a message is never that deep.
constexpr int kMaxNesting = 8;

// Marked noreturn so that callers can end a switch or branch with it and need no value to return.
[[noreturn]] void Broken() { throw Error(status::BadDecodingError); }

// Relies on the enumerators from Boolean to Double being consecutive with only number types among
// them.
bool IsNumber(BuiltinType type) { return type >= BuiltinType::Boolean && type <= BuiltinType::Double; }

bool IsText(BuiltinType type) {
    return type == BuiltinType::String || type == BuiltinType::ByteString || type == BuiltinType::XmlElement;
}

}  // namespace

// An identifier in a namespace other than 0 is not null, even when its value is zero or empty.
bool NodeId::IsNull() const {
    if (namespace_index != 0) return false;
    switch (kind) {
    case Kind::Numeric: return numeric == 0;
    case Kind::String:
    case Kind::Opaque: return text.empty();
    case Kind::Guid: return guid == std::array<std::uint8_t, 16>{};
    }
    return false;
}

// Whatever the type, the number is held as a double; BinaryWriter::Value converts it to the wire
// type. A scalar has length 1 and exactly one element, which that method insists on.
Variant Variant::Scalar(BuiltinType type, double number) {
    Variant v;
    v.type = type;
    v.length = 1;
    v.numbers = {number};
    return v;
}

Variant Variant::Text(std::string text) {
    Variant v;
    v.type = BuiltinType::String;
    v.length = 1;
    v.texts = {std::move(text)};
    return v;
}

void BinaryWriter::U16(std::uint16_t v) {
    U8(static_cast<std::uint8_t>(v));
    U8(static_cast<std::uint8_t>(v >> 8));
}

// Lowest byte first: 0x01020304 goes out as 04 03 02 01.
void BinaryWriter::U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>(v >> (8 * i)));
}

void BinaryWriter::U64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) U8(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The bit pattern is sent as an integer of the same size, so floats share the integer byte order.
void BinaryWriter::F32(float v) { U32(std::bit_cast<std::uint32_t>(v)); }

void BinaryWriter::F64(double v) { U64(std::bit_cast<std::uint64_t>(v)); }

void BinaryWriter::Raw(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
}

// An empty string is written with length 0, which differs on the wire from the -1 of NullString.
void BinaryWriter::String(std::string_view v) {
    I32(static_cast<std::int32_t>(v.size()));
    Raw(v.data(), v.size());
}

// Unlike String, an empty value is written as null (-1), so no zero-length byte string leaves
// here.
void BinaryWriter::Bytes(const ByteString& v) {
    if (v.empty()) {
        NullString();
        return;
    }
    I32(static_cast<std::int32_t>(v.size()));
    Raw(v.data(), v.size());
}

void BinaryWriter::StringArray(const std::vector<std::string>& v) {
    I32(static_cast<std::int32_t>(v.size()));
    for (const auto& s : v) String(s);
}

// Numeric identifiers take the shortest form that fits. Namespace 0 with 85 becomes 00 55,
// namespace 2 with 1001 becomes 01 02 E9 03, and anything larger takes the full form with a 16-bit
// namespace and a 32-bit number.
void BinaryWriter::Node(const NodeId& v) {
    switch (v.kind) {
    case NodeId::Kind::Numeric:
        if (v.namespace_index == 0 && v.numeric <= 0xFF) {
            U8(0x00);
            U8(static_cast<std::uint8_t>(v.numeric));
        } else if (v.namespace_index <= 0xFF && v.numeric <= 0xFFFF) {
            U8(0x01);
            U8(static_cast<std::uint8_t>(v.namespace_index));
            U16(static_cast<std::uint16_t>(v.numeric));
        } else {
            U8(0x02);
            U16(v.namespace_index);
            U32(v.numeric);
        }
        return;
    case NodeId::Kind::String:
        U8(0x03);
        U16(v.namespace_index);
        String(v.text);
        return;
    case NodeId::Kind::Guid:
        U8(0x04);
        U16(v.namespace_index);
        Raw(v.guid.data(), v.guid.size());
        return;
    case NodeId::Kind::Opaque:
        U8(0x05);
        U16(v.namespace_index);
        String(v.text);
        return;
    }
}

void BinaryWriter::Qualified(const QualifiedName& v) {
    U16(v.namespace_index);
    String(v.name);
}

// Writes a type byte, then the count for an array, then the elements. The count comes from the
// vector that matches the type, not from v.length. An error can be thrown after bytes were
// appended, so the buffer must then be dropped.
void BinaryWriter::Value(const Variant& v) {
    if (v.type == BuiltinType::Null) {
        U8(0);
        return;
    }
    if (!IsNumber(v.type) && v.type != BuiltinType::String) throw Error(status::BadEncodingError);
    // The enumerator's value is itself the wire identifier and bit 0x80 marks an array, so an
    // array of Double starts with 0x8B.
    U8(static_cast<std::uint8_t>(static_cast<std::uint8_t>(v.type) | (v.is_array ? 0x80 : 0)));
    const std::size_t count = v.type == BuiltinType::String ? v.texts.size() : v.numbers.size();
    if (v.is_array)
        I32(static_cast<std::int32_t>(count));
    else if (count != 1)
        throw Error(status::BadEncodingError);
    for (std::size_t i = 0; i < count; ++i) {
        if (v.type == BuiltinType::String) {
            String(v.texts[i]);
            continue;
        }
        const double n = v.numbers[i];
        switch (v.type) {
        case BuiltinType::Boolean: Bool(n != 0); break;
        // Signed types pass through their own signed type first: converting a negative double
        // straight to an unsigned integer is undefined, while -1 as int8_t becomes 0xFF.
        case BuiltinType::SByte: U8(static_cast<std::uint8_t>(static_cast<std::int8_t>(n))); break;
        case BuiltinType::Byte: U8(static_cast<std::uint8_t>(n)); break;
        case BuiltinType::Int16: U16(static_cast<std::uint16_t>(static_cast<std::int16_t>(n))); break;
        case BuiltinType::UInt16: U16(static_cast<std::uint16_t>(n)); break;
        case BuiltinType::Int32: I32(static_cast<std::int32_t>(n)); break;
        case BuiltinType::UInt32: U32(static_cast<std::uint32_t>(n)); break;
        case BuiltinType::Int64: I64(static_cast<std::int64_t>(n)); break;
        case BuiltinType::UInt64: U64(static_cast<std::uint64_t>(n)); break;
        case BuiltinType::Float: F32(static_cast<float>(n)); break;
        case BuiltinType::Double: F64(n); break;
        default: throw Error(status::BadEncodingError);
        }
    }
}

// Mask 0x01 announces a value alone: no status or timestamp is sent, even if v.status is set.
void BinaryWriter::Data(const DataValue& v) {
    U8(0x01);
    Value(v.value);
}

// The first two bytes are the null node id in its two-byte form, the third says that no body
// follows.
void BinaryWriter::NullExtensionObject() {
    U8(0x00);
    U8(0x00);
    U8(0x00);
}

// Overwrites a number in place, for fields whose value is known only once later bytes are written.
// The four bytes at the offset must already exist; the buffer does not grow.
void BinaryWriter::PatchU32(std::size_t offset, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

void BinaryReader::Need(std::size_t count) const {
    // Subtracting on this side cannot wrap, because position_ never passes size_; position_ +
    // count could overflow for a huge count.
    if (count > size_ - position_) Broken();
}

void BinaryReader::Skip(std::size_t count) {
    Need(count);
    position_ += count;
}

std::uint8_t BinaryReader::U8() {
    Need(1);
    return data_[position_++];
}

std::uint16_t BinaryReader::U16() {
    Need(2);
    const std::uint16_t v = static_cast<std::uint16_t>(data_[position_] | (data_[position_ + 1] << 8));
    position_ += 2;
    return v;
}

// Walks from the highest byte down, shifting as it goes, so the result does not depend on the byte
// order of the machine.
std::uint32_t BinaryReader::U32() {
    Need(4);
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | data_[position_ + static_cast<std::size_t>(i)];
    position_ += 4;
    return v;
}

std::uint64_t BinaryReader::U64() {
    // Two separate statements fix the order of the reads; inside one expression the compiler could
    // read the high half first.
    const std::uint64_t low = U32();
    const std::uint64_t high = U32();
    return low | (high << 32);
}

float BinaryReader::F32() { return std::bit_cast<float>(U32()); }

double BinaryReader::F64() { return std::bit_cast<double>(U64()); }

// A null string and an empty one both come back as an empty string, so callers cannot tell them
// apart.
std::string BinaryReader::String() {
    const std::int32_t length = I32();
    if (length < 0) return {};
    Need(static_cast<std::size_t>(length));
    std::string v(reinterpret_cast<const char*>(data_ + position_), static_cast<std::size_t>(length));
    position_ += static_cast<std::size_t>(length);
    return v;
}

ByteString BinaryReader::Bytes() {
    const std::int32_t length = I32();
    if (length < 0) return {};
    Need(static_cast<std::size_t>(length));
    ByteString v(data_ + position_, data_ + position_ + length);
    position_ += static_cast<std::size_t>(length);
    return v;
}

std::size_t BinaryReader::ArrayLength(std::size_t min_element_size) {
    const std::int32_t length = I32();
    if (length < 0) return 0;
    const std::size_t count = static_cast<std::size_t>(length);
    // Dividing avoids the overflow a product could have. With 100 bytes left and elements of at
    // least 4 bytes, 25 is accepted and 26 refused, so callers may reserve memory by the count. A
    // minimum of 0 switches the check off.
    if (min_element_size != 0 && count > remaining() / min_element_size) Broken();
    return count;
}

std::vector<std::string> BinaryReader::StringArray() {
    // Even an empty or null string takes the 4 bytes of its length.
    const std::size_t count = ArrayLength(4);
    std::vector<std::string> v;
    v.reserve(count);
    for (std::size_t i = 0; i < count; ++i) v.push_back(String());
    return v;
}

NodeId BinaryReader::Node() {
    const std::uint8_t encoding = U8();
    // The expanded-node flags are only valid where an ExpandedNodeId is read.
    if ((encoding & 0xC0) != 0) Broken();
    return NodeBody(encoding);
}

// Ignores the two top bits of the encoding byte, which belong to the caller: Node refuses them and
// ExpandedNode reads the fields they announce. The kind stays as the NodeId default for the
// numeric forms.
NodeId BinaryReader::NodeBody(std::uint8_t encoding) {
    NodeId v;
    switch (encoding & 0x3F) {
    case 0x00: v.numeric = U8(); break;
    case 0x01:
        v.namespace_index = U8();
        v.numeric = U16();
        break;
    case 0x02:
        v.namespace_index = U16();
        v.numeric = U32();
        break;
    case 0x03:
        v.namespace_index = U16();
        v.kind = NodeId::Kind::String;
        v.text = String();
        break;
    case 0x04:
        v.namespace_index = U16();
        v.kind = NodeId::Kind::Guid;
        // The copy below goes straight to the buffer and not through a primitive, so it needs its
        // own length check.
        Need(16);
        std::memcpy(v.guid.data(), data_ + position_, 16);
        position_ += 16;
        break;
    case 0x05:
        v.namespace_index = U16();
        v.kind = NodeId::Kind::Opaque;
        v.text = String();
        break;
    default: Broken();
    }
    return v;
}

ExpandedNodeId BinaryReader::ExpandedNode() {
    const std::uint8_t flags = U8();
    ExpandedNodeId v;
    v.node = NodeBody(flags);
    // The optional fields follow the node id, the URI before the server index.
    if (flags & 0x80) v.namespace_uri = String();
    if (flags & 0x40) v.server_index = U32();
    return v;
}

QualifiedName BinaryReader::Qualified() {
    QualifiedName v;
    v.namespace_index = U16();
    v.name = String();
    return v;
}

LocalizedText BinaryReader::Localized() {
    LocalizedText v;
    const std::uint8_t mask = U8();
    if (mask & 0x01) v.locale = String();
    if (mask & 0x02) v.text = String();
    return v;
}

void BinaryReader::SkipExtensionObject() {
    Node();
    const std::uint8_t encoding = U8();
    // A byte string body (1) and an XML body (2) both start with a length, so reading a string
    // steps over either.
    if (encoding == 1 || encoding == 2)
        String();
    else if (encoding != 0)
        Broken();
}

void BinaryReader::SkipDiagnosticInfo() { SkipDiagnosticInfoAt(0); }

// The mask bits follow the wire order of the fields, and bit 0x40 means another whole record is
// nested at the end. Depth starts at 0 and is refused above kMaxNesting, which bounds the
// recursion a message can cause.
void BinaryReader::SkipDiagnosticInfoAt(int depth) {
    if (depth > kMaxNesting) Broken();
    const std::uint8_t mask = U8();
    if (mask & 0x01) I32();
    if (mask & 0x02) I32();
    if (mask & 0x04) I32();
    if (mask & 0x08) I32();
    if (mask & 0x10) String();
    if (mask & 0x20) U32();
    if (mask & 0x40) SkipDiagnosticInfoAt(depth + 1);
}

Variant BinaryReader::Value() { return ValueAt(0); }

DataValue BinaryReader::Data() { return DataAt(0); }

DataValue BinaryReader::DataAt(int depth) {
    DataValue v;
    const std::uint8_t mask = U8();
    if (mask & 0x01) {
        v.has_value = true;
        // The depth grows here as well, so variants and data values that contain each other in
        // turn still reach the check in ValueAt.
        v.value = ValueAt(depth + 1);
    }
    if (mask & 0x02) v.status = U32();
    if (mask & 0x04) I64();
    // The bits are tested out of numeric order on purpose: each timestamp is followed by its own
    // picoseconds, so 0x10 belongs between 0x04 and 0x08. Sorting these lines would misread values
    // that carry both.
    if (mask & 0x10) U16();
    if (mask & 0x08) I64();
    if (mask & 0x20) U16();
    return v;
}

// Consumes exactly one element. Numbers, texts and node ids are stored; for the other types the
// bytes are read only to reach what follows, so such a variant reports its type and length while
// its vectors stay empty.
void BinaryReader::ReadElement(BuiltinType type, Variant& into, int depth) {
    switch (type) {
    case BuiltinType::Boolean: into.numbers.push_back(U8() != 0 ? 1 : 0); return;
    case BuiltinType::SByte: into.numbers.push_back(static_cast<std::int8_t>(U8())); return;
    case BuiltinType::Byte: into.numbers.push_back(U8()); return;
    case BuiltinType::Int16: into.numbers.push_back(static_cast<std::int16_t>(U16())); return;
    case BuiltinType::UInt16: into.numbers.push_back(U16()); return;
    case BuiltinType::Int32: into.numbers.push_back(I32()); return;
    case BuiltinType::UInt32: into.numbers.push_back(U32()); return;
    case BuiltinType::Int64: into.numbers.push_back(static_cast<double>(I64())); return;
    case BuiltinType::UInt64: into.numbers.push_back(static_cast<double>(U64())); return;
    case BuiltinType::Float: into.numbers.push_back(F32()); return;
    case BuiltinType::Double: into.numbers.push_back(F64()); return;
    case BuiltinType::String:
    case BuiltinType::ByteString:
    case BuiltinType::XmlElement: into.texts.push_back(String()); return;
    case BuiltinType::DateTime: I64(); return;
    case BuiltinType::Guid: Skip(16); return;
    case BuiltinType::NodeId: into.node_ids.push_back(Node()); return;
    case BuiltinType::ExpandedNodeId: ExpandedNode(); return;
    case BuiltinType::StatusCode: U32(); return;
    case BuiltinType::QualifiedName: Qualified(); return;
    case BuiltinType::LocalizedText: Localized(); return;
    case BuiltinType::ExtensionObject: SkipExtensionObject(); return;
    case BuiltinType::DataValue: DataAt(depth + 1); return;
    case BuiltinType::Variant: ValueAt(depth + 1); return;
    case BuiltinType::DiagnosticInfo: SkipDiagnosticInfoAt(depth + 1); return;
    case BuiltinType::Null: break;
    }
    Broken();
}

// The low six bits of the mask are the type, 0x80 marks an array and 0x40 announces dimensions. An
// array of two Int16 values arrives as the mask 0x84, a count of 2 and then four bytes.
Variant BinaryReader::ValueAt(int depth) {
    if (depth > kMaxNesting) Broken();
    Variant v;
    const std::uint8_t mask = U8();
    const std::uint8_t type_id = mask & 0x3F;
    if (type_id > static_cast<std::uint8_t>(BuiltinType::DiagnosticInfo)) Broken();
    v.type = static_cast<BuiltinType>(type_id);
    if (v.type == BuiltinType::Null) {
        // A null variant carries nothing, not even dimensions.
        if (mask != 0) Broken();
        return v;
    }
    v.is_array = (mask & 0x80) != 0;
    // No element type takes less than one byte, so the count, and with it the loop and the
    // reservation, is bounded by the bytes left.
    v.length = v.is_array ? ArrayLength(1) : 1;
    if (IsNumber(v.type))
        v.numbers.reserve(v.length);
    else if (IsText(v.type))
        v.texts.reserve(v.length);
    for (std::size_t i = 0; i < v.length; ++i) ReadElement(v.type, v, depth);
    if (mask & 0x40) {
        // Dimensions only make sense for an array. They are read to move past them and then
        // dropped, so a matrix comes out as one flat list.
        if (!v.is_array) Broken();
        const std::size_t dimensions = ArrayLength(4);
        for (std::size_t i = 0; i < dimensions; ++i) I32();
    }
    return v;
}

}  // namespace opcua
