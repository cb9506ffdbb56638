/*
 * Tests the OPC UA binary reader on three fronts: values written by BinaryWriter and read back,
 * hand-built bytes of further types, and malformed input. DecodeFailure turns the reader's
 * exception into a status code, so each malformed case can be compared with BadDecodingError.
 */
#include <gtest/gtest.h>

#include "opcua/opcua_binary.h"

using namespace opcua;

namespace {

// Good means that decode returned without throwing. The plain function pointer accepts the lambdas
// below because they capture nothing.
StatusCode DecodeFailure(const ByteString& bytes, void (*decode)(BinaryReader&)) {
    BinaryReader reader(bytes);
    try {
        decode(reader);
    } catch (const Error& error) {
        return error.code();
    }
    return status::Good;
}

}  // namespace

TEST(OpcUaBinary, ValuesOfTheSevenTypesTravelBothWays) {
    // The integers sit at the ends of their ranges. The float is written 0.1f because numbers are
    // compared exactly: the double 0.1 would lose digits in four bytes and come back different.
    std::vector<Variant> values = {Variant::Scalar(BuiltinType::Boolean, 1),
                                   Variant::Scalar(BuiltinType::Int16, -32768),
                                   Variant::Scalar(BuiltinType::UInt16, 65535),
                                   Variant::Scalar(BuiltinType::Int32, -2147483648.0),
                                   Variant::Scalar(BuiltinType::UInt32, 4294967295.0),
                                   Variant::Scalar(BuiltinType::Float, 0.1f),
                                   Variant::Text("文本")};
    Variant array = Variant::Scalar(BuiltinType::Int16, 1);
    array.is_array = true;
    array.numbers = {1, -2, 3};
    values.push_back(array);
    for (const Variant& value : values) {
        BinaryWriter writer;
        writer.Value(value);
        BinaryReader reader(writer.bytes());
        const Variant decoded = reader.Value();
        // Leftover bytes would mean that reader and writer disagree on the value's length.
        EXPECT_EQ(reader.remaining(), 0u);
        EXPECT_EQ(decoded.type, value.type);
        EXPECT_EQ(decoded.is_array, value.is_array);
        EXPECT_EQ(decoded.numbers, value.numbers);
        EXPECT_EQ(decoded.texts, value.texts);
    }
}

TEST(OpcUaBinary, OtherBuiltinTypesDecodeWithTheirType) {
    // Double 2.5, a DateTime array of two, a LocalizedText, a 2x1 Int32 matrix.
    const ByteString doubled = {11, 0, 0, 0, 0, 0, 0, 4, 64};
    BinaryReader reader(doubled);
    Variant value = reader.Value();
    EXPECT_EQ(value.type, BuiltinType::Double);
    EXPECT_EQ(value.numbers, std::vector<double>{2.5});
    // The flag 0x80 marks an array: a four-byte count of 2, then two eight-byte values.
    const ByteString dates = {13 | 0x80, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
    value = BinaryReader(dates).Value();
    EXPECT_EQ(value.type, BuiltinType::DateTime);
    EXPECT_EQ(value.length, 2u);
    // The mask 0x02 announces a text without a locale.
    const ByteString text = {21, 0x02, 2, 0, 0, 0, 'h', 'i'};
    EXPECT_EQ(BinaryReader(text).Value().type, BuiltinType::LocalizedText);
    // 0xC0 sets both the array and the dimensions flag. Two elements, 7 and 8, come first, then a
    // count of two dimensions, 2 and 1. The numbers stay a flat list.
    const ByteString matrix = {6 | 0xC0, 2, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0};
    value = BinaryReader(matrix).Value();
    EXPECT_TRUE(value.is_array);
    EXPECT_EQ(value.numbers, (std::vector<double>{7, 8}));
}

TEST(OpcUaBinary, LengthsBeyondTheBytesAreRefusedBeforeUse) {
    const auto variant = [](BinaryReader& reader) { reader.Value(); };
    const auto data_value = [](BinaryReader& reader) { reader.Data(); };
    const auto diagnostic = [](BinaryReader& reader) { reader.SkipDiagnosticInfo(); };
    struct Case {
        ByteString bytes;
        void (*decode)(BinaryReader&);
    };
    ByteString deep;
    for (int i = 0; i < 20; ++i) deep.push_back(24);  // a variant in a variant ...
    // In a DiagnosticInfo, 0x40 announces an inner one, so each byte opens another level.
    ByteString deep_diagnostic(20, 0x40);
    // Lengths are little-endian, so FF FF FF 7F is 2147483647. The array shorter than its count
    // claims 3 Int32 values, 12 bytes, but holds 4.
    const Case cases[] = {
        {{12, 0xFF, 0xFF, 0xFF, 0x7F}, variant},           // string of 2 GiB in 0 bytes
        {{12, 5, 0, 0, 0, 'a'}, variant},                  // string longer than what is left
        {{6 | 0x80, 0xFF, 0xFF, 0xFF, 0x7F}, variant},     // array of 2^31 elements
        {{6 | 0x80, 3, 0, 0, 0, 1, 0, 0, 0}, variant},     // array shorter than its count
        {{6 | 0x40, 1, 0, 0, 0}, variant},                 // dimensions on a scalar
        {{63}, variant},                                   // no such type
        {{0x40}, variant},                                 // flags on a null variant
        {{17, 0x07}, variant},                             // no such NodeId encoding
        {{17, 0x40, 1}, variant},                          // expanded flags in a plain NodeId
        {{22, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0x7F}, variant},  // extension object body past the end
        {{0x01}, data_value},                              // value flagged, missing
        {deep, variant},
        {deep_diagnostic, diagnostic},
        {{0x10, 9, 0, 0, 0}, diagnostic},
        {{}, variant},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeFailure(c.bytes, c.decode), status::BadDecodingError) << ::testing::PrintToString(c.bytes);
}
