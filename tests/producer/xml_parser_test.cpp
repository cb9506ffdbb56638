/*
 * Checks how XmlParser turns the enumerations of a register description into numbers and entry
 * names, and how it writes them back. The fixture loads one description whose nodes refer to each
 * other by name, with a byte map acting as the device's registers. A read starts at the
 * enumeration, follows pValue through a formula or a masked field where there is one, and ends at
 * the port's bytes, so a test can change those bytes between two calls and see the new value.
 * Errors arrive either as the return code or, for some nodes without a usable value, in the value
 * argument while the call returns 0.
 */
#include "XmlParser/XmlParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace {

// Registers as bytes in memory, as a card's port would answer them.
class MemoryPort : public IPort {
public:
    // The map's operator[] creates missing bytes as zero, so an address no test has set reads as 0
    // instead of failing.
    int32_t Read(uint64_t address, void* buffer, uint64_t length) override {
        ++reads;
        for (uint64_t i = 0; i < length; ++i) static_cast<unsigned char*>(buffer)[i] = bytes[address + i];
        return 0;
    }
    int32_t Write(uint64_t address, const void* buffer, uint64_t length) override {
        for (uint64_t i = 0; i < length; ++i) bytes[address + i] = static_cast<const unsigned char*>(buffer)[i];
        return 0;
    }
    // The highest byte goes to the lowest address: 0xABCDEF07 at 0x100 puts 0xAB at 0x100 and 0x07
    // at 0x103.
    void Put32BigEndian(uint64_t address, uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[address + i] = static_cast<unsigned char>(value >> (24 - 8 * i));
    }
    // Reverses Put32BigEndian, and shows a test what the parser really wrote to the port.
    uint32_t Get32BigEndian(uint64_t address) {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value = value << 8 | bytes[address + i];
        return value;
    }
    std::map<uint64_t, unsigned char> bytes;
    int reads = 0;
};

// The nodes are placed so that lookups have to descend: StreamSelector sits in a Group, its
// register in a Category, and the two Present bits inside a StructReg. Bits of the big-endian
// registers count from the top, so LSB 31 with MSB 24 is the lowest byte of the word. ChunkReg is
// little-endian and read-only, and both formula nodes draw on it. Loop names itself as its own
// source. Changing a value or entry here shifts the numbers expected in several tests.
const char kDescription[] = R"(<?xml version="1.0"?>
<RegisterDescription>
  <Group Comment="streams">
    <Enumeration Name="StreamSelector">
      <EnumEntry Name="Stream0"><Value>0</Value></EnumEntry>
      <EnumEntry Name="Stream1"><Value>1</Value></EnumEntry>
      <EnumEntry Name="StreamSeven"><Value>7</Value></EnumEntry>
      <pValue>StreamSelectorReg</pValue>
    </Enumeration>
  </Group>
  <Category Name="Root">
    <MaskedIntReg Name="StreamSelectorReg">
      <Address>0x100</Address><Length>4</Length><AccessMode>RW</AccessMode>
      <LSB>31</LSB><MSB>24</MSB><Endianess>BigEndian</Endianess>
    </MaskedIntReg>
  </Category>
  <Enumeration Name="FrameChunkSource">
    <EnumEntry Name="Off"><Value>0</Value></EnumEntry>
    <EnumEntry Name="Chunked"><Value>5</Value></EnumEntry>
    <pValue>ChunkFormula</pValue>
    <pIsImplemented>ChunkPresent</pIsImplemented>
  </Enumeration>
  <IntSwissKnife Name="ChunkFormula">
    <pVariable Name="RAW">ChunkReg</pVariable>
    <Constant Name="STEP">4</Constant>
    <Formula>RAW + STEP</Formula>
  </IntSwissKnife>
  <IntReg Name="ChunkReg"><Address>0x200</Address><Length>4</Length><AccessMode>RO</AccessMode><Endianess>LittleEndian</Endianess></IntReg>
  <StructReg Name="Features" Comment="feature bits">
    <Address>0x300</Address><Length>4</Length><AccessMode>RO</AccessMode><Endianess>BigEndian</Endianess>
    <StructEntry Name="ChunkPresent"><Bit>0</Bit></StructEntry>
    <StructEntry Name="TriggerPresent"><Bit>1</Bit></StructEntry>
  </StructReg>
  <Enumeration Name="TriggerMode">
    <EnumEntry Name="Off"><Value>0</Value></EnumEntry>
    <Value>0</Value>
    <pIsImplemented>TriggerPresent</pIsImplemented>
  </Enumeration>
  <Enumeration Name="Plain">
    <EnumEntry Name="Standby"><Value>2</Value></EnumEntry>
    <EnumEntry Name="Running"><Value>3</Value></EnumEntry>
    <Value>2</Value>
  </Enumeration>
  <Enumeration Name="Unknown"><EnumEntry Name="A"><Value>1</Value></EnumEntry><Value>9</Value></Enumeration>
  <Enumeration Name="Empty"><EnumEntry Name="A"><Value>1</Value></EnumEntry></Enumeration>
  <Integer Name="Loop"><pValue>Loop</pValue></Integer>
  <Enumeration Name="Looping"><EnumEntry Name="A"><Value>1</Value></EnumEntry><pValue>Loop</pValue></Enumeration>
  <IntConverter Name="Scaled">
    <pValue>ChunkReg</pValue><FormulaTo>FROM / 2</FormulaTo><FormulaFrom>TO * 2</FormulaFrom>
  </IntConverter>
  <Enumeration Name="ScaledEnum"><EnumEntry Name="Twenty"><Value>20</Value></EnumEntry><pValue>Scaled</pValue></Enumeration>
  <StringReg Name="Serial"><Address>0x400</Address><Length>8</Length><AccessMode>RO</AccessMode></StringReg>
  <Float Name="Exposure"><Value>1.5</Value></Float>
</RegisterDescription>
)";

class ProducerXmlParser : public testing::Test {
protected:
    void SetUp() override {
        // These starting values select Stream1, put 1 into the little-endian ChunkReg, and set
        // only the top bit of Features, so ChunkPresent is 1 and TriggerPresent is 0.
        port.Put32BigEndian(0x100, 0x00000001);
        port.bytes[0x200] = 1;
        port.bytes[0x201] = port.bytes[0x202] = port.bytes[0x203] = 0;
        port.Put32BigEndian(0x300, 0x80000000);
        // A fatal failure in SetUp keeps the test body from running against an empty parser.
        ASSERT_EQ(parser.LoadXml(kDescription, strlen(kDescription)), 0);
    }
    // The port is declared before the parser that holds its address, so it is built first and
    // destroyed last.
    MemoryPort port;
    XmlParser parser{&port};
};

TEST_F(ProducerXmlParser, MaskedBigEndianRegisterGivesItsLowByte) {
    int64_t value = -1;
    char text[16];
    uint32_t count = 0;
    ASSERT_EQ(parser.GetEnumValue("StreamSelector", text, sizeof(text), &value, &count, false), 0);
    EXPECT_EQ(value, 1);
    EXPECT_STREQ(text, "Stream1");
    // The count is the number of entries in the enumeration, not the length of the text.
    EXPECT_EQ(count, 3u);
    // The upper three bytes lie outside the mask. They must not disturb the value read, and the
    // write below has to put them back unchanged.
    port.Put32BigEndian(0x100, 0xABCDEF07);
    // The text and the count may both be left out with null; the value pointer may not, as
    // LookupFailures shows.
    ASSERT_EQ(parser.GetEnumValue("StreamSelector", nullptr, 0, &value, nullptr, false), 0);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(parser.SetEnumValue("StreamSelector", 0, false), 0);
    EXPECT_EQ(port.Get32BigEndian(0x100), 0xABCDEF00u) << "only the masked byte changes";
    // 4 would fit the masked byte, but the entries are 0, 1 and 7 and nothing else is accepted.
    EXPECT_EQ(parser.SetEnumValue("StreamSelector", 4, false), XML_ERR_NOT_AN_ENTRY);
}

// StreamSeven has 11 characters, so with its terminating zero it needs 12 bytes.
TEST_F(ProducerXmlParser, TextBufferMustHoldTheEntryName) {
    port.Put32BigEndian(0x100, 7);
    int64_t value = 0;
    char four[4];
    EXPECT_EQ(parser.GetEnumValue("StreamSelector", four, sizeof(four), &value, nullptr, false),
              XML_ERR_TEXT_TOO_SMALL);
    // The register holds 7, yet value keeps its old 0: a text that does not fit leaves the value
    // unwritten too.
    EXPECT_EQ(value, 0);
    char eleven[12];
    // The array has 12 bytes but the call is told 11, which tests the limit one short without
    // overrunning anything.
    EXPECT_EQ(parser.GetEnumValue("StreamSelector", eleven, 11, &value, nullptr, false), XML_ERR_TEXT_TOO_SMALL);
    EXPECT_EQ(parser.GetEnumValue("StreamSelector", eleven, 12, &value, nullptr, false), 0);
    EXPECT_STREQ(eleven, "StreamSeven");
}

// The last argument of the calls decides whether pIsImplemented is consulted. A feature whose bit
// is clear is then reported as not found, the same as a name that does not exist.
TEST_F(ProducerXmlParser, FormulaNodesAndImplementedBits) {
    int64_t value = 0;
    char text[16];
    // The structure's bit 0 is the register's top bit (big-endian): set, so implemented.
    ASSERT_EQ(parser.GetEnumValue("FrameChunkSource", text, sizeof(text), &value, nullptr, true), 0);
    EXPECT_EQ(value, 5) << "1 from the register plus the constant 4";
    EXPECT_STREQ(text, "Chunked");
    EXPECT_EQ(parser.GetEnumValue("TriggerMode", nullptr, 0, &value, nullptr, true), XML_ERR_NOT_FOUND);
    // Without that check the same node answers normally from its own Value.
    EXPECT_EQ(parser.GetEnumValue("TriggerMode", nullptr, 0, &value, nullptr, false), 0);
    EXPECT_EQ(parser.SetEnumValue("TriggerMode", 0, true), XML_ERR_NOT_FOUND);
    // 0x40000000 is bit 1 counted from the top, so TriggerPresent becomes 1 and the write is let
    // through.
    port.Put32BigEndian(0x300, 0x40000000);
    EXPECT_EQ(parser.SetEnumValue("TriggerMode", 0, true), 0);

    // Reading applies FormulaFrom to the register: 1 * 2 = 2, which matches no entry. The value
    // stays at the 0 left by the TriggerMode read.
    ASSERT_EQ(parser.GetEnumValue("ScaledEnum", text, sizeof(text), &value, nullptr, false), XML_ERR_NO_ENTRY);
    EXPECT_EQ(value, 0);
    // Now 10 * 2 = 20, which is the entry Twenty.
    port.bytes[0x200] = 10;
    ASSERT_EQ(parser.GetEnumValue("ScaledEnum", text, sizeof(text), &value, nullptr, false), 0);
    EXPECT_EQ(value, 20);
    // 20 is a valid entry, so the refusal comes from further down the chain, at ChunkReg.
    EXPECT_EQ(parser.SetEnumValue("ScaledEnum", 20, false), XML_ERR_NOT_WRITABLE)
        << "the register behind it is read-only";
}

TEST_F(ProducerXmlParser, ValuesInTheDescriptionItself) {
    int64_t value = 0;
    char text[16];
    ASSERT_EQ(parser.GetEnumValue("Plain", text, sizeof(text), &value, nullptr, false), 0);
    EXPECT_STREQ(text, "Standby");
    // Plain has no pValue, so the new value is kept in the loaded description and the next read
    // returns it.
    EXPECT_EQ(parser.SetEnumValue("Plain", 3, false), 0);
    ASSERT_EQ(parser.GetEnumValue("Plain", text, sizeof(text), &value, nullptr, false), 0);
    EXPECT_STREQ(text, "Running");
    // Its Value is 9 while the only entry is 1, so there is no name to give.
    EXPECT_EQ(parser.GetEnumValue("Unknown", text, sizeof(text), &value, nullptr, false), XML_ERR_NO_ENTRY);
    // With neither Value nor pValue the read still returns 0, and the error code is delivered as
    // the value. A caller that looks only at the return code would take it for a setting. The
    // write below returns the same code directly.
    EXPECT_EQ(parser.GetEnumValue("Empty", nullptr, 0, &value, nullptr, false), 0);
    EXPECT_EQ(value, XML_ERR_NO_VALUE);
    EXPECT_EQ(parser.SetEnumValue("Empty", 1, false), XML_ERR_NO_VALUE);
}

TEST_F(ProducerXmlParser, LookupFailures) {
    int64_t value = 0;
    EXPECT_EQ(parser.GetEnumValue("", nullptr, 0, &value, nullptr, false), XML_ERR_ARGUMENT);
    EXPECT_EQ(parser.GetEnumValue("StreamSelector", nullptr, 0, nullptr, nullptr, false), XML_ERR_ARGUMENT);
    EXPECT_EQ(parser.GetEnumValue("Missing", nullptr, 0, &value, nullptr, false), XML_ERR_NOT_FOUND);
    // A Float is found but is a kind this call does not handle; a register is found but is no
    // enumeration. The two cases have different codes.
    EXPECT_EQ(parser.GetEnumValue("Exposure", nullptr, 0, &value, nullptr, false), XML_ERR_NOT_SUPPORTED);
    EXPECT_EQ(parser.GetEnumValue("ChunkReg", nullptr, 0, &value, nullptr, false), XML_ERR_NODE);
    EXPECT_EQ(parser.GetEnumValue("Serial", nullptr, 0, &value, nullptr, false), XML_ERR_NODE)
        << "a StringReg is a plain register";
    EXPECT_EQ(parser.GetEnumValue("TriggerPresent", nullptr, 0, &value, nullptr, false), XML_ERR_NODE)
        << "found through its structure";
    EXPECT_EQ(parser.SetEnumValue("", 1, false), XML_ERR_ARGUMENT);
    // Plain accepts 2 and 3 only.
    EXPECT_EQ(parser.SetEnumValue("Plain", 1, false), XML_ERR_NOT_AN_ENTRY);
}

// Loop's pValue names Loop, so following it never reaches a register. The parser has to stop by
// itself, and reports this in the value while returning 0.
TEST_F(ProducerXmlParser, SelfReferenceEndsInsteadOfRecursingForever) {
    int64_t value = 0;
    EXPECT_EQ(parser.GetEnumValue("Looping", nullptr, 0, &value, nullptr, false), 0);
    EXPECT_EQ(value, XML_ERR_NOT_SUPPORTED);
}

TEST(ProducerXmlLoad, DocumentMustHoldARegisterDescription) {
    MemoryPort port;
    XmlParser parser(&port);
    // RegisterDescription is present but only as a child, and it has to be the root element.
    const char wellFormedButOther[] = "<?xml version=\"1.0\"?><Other><RegisterDescription/></Other>";
    EXPECT_EQ(parser.LoadXml(wellFormedButOther, strlen(wellFormedButOther)), XML_ERR_PARSE);
    const char broken[] = "<RegisterDescription><Integer></RegisterDescription>";
    EXPECT_EQ(parser.LoadXml(broken, strlen(broken)), XML_ERR_PARSE);
    EXPECT_EQ(parser.LoadXml(nullptr, 4), XML_ERR_ARGUMENT);
    // A length of zero counts as a bad argument, not as a document that fails to parse.
    EXPECT_EQ(parser.LoadXml(broken, 0), XML_ERR_ARGUMENT);
    // The constructor accepts a null port; the refusal comes at the load.
    XmlParser withoutPort(nullptr);
    EXPECT_EQ(withoutPort.LoadXml(kDescription, strlen(kDescription)), XML_ERR_ARGUMENT);
    int64_t value = 0;
    EXPECT_EQ(parser.GetEnumValue("Plain", nullptr, 0, &value, nullptr, false), XML_ERR_NOT_FOUND)
        << "a failed load leaves no root";
    // The parser that failed above can be used again, and a good load makes its nodes available.
    ASSERT_EQ(parser.LoadXml(kDescription, strlen(kDescription)), 0);
    EXPECT_EQ(parser.GetEnumValue("Plain", nullptr, 0, &value, nullptr, false), 0);
    EXPECT_EQ(value, 2);
}

}  // namespace
