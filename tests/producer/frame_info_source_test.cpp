/*
 * Checks how GetFrameAdditionInfoSource finds a stream's chunk source when the card description
 * derives it from whichever stream is selected. An in-memory port stands in for the card's
 * registers, a small XML description lays the selector and a formula over them, and an interface
 * holding that description answers the queries. The port logs the selector writes, so the test
 * sees which stream was selected and that the earlier selection came back.
 */
#include "InterfaceLayer/IFLightController/InterfaceLayerLC.h"
#include "XmlParser/XmlParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Registers in memory, with every value written to the stream selector's register kept.
class SelectorPort : public IPort {
public:
    // An address that was never written reads as 0, because the map's operator[] creates the
    // missing byte.
    int32_t Read(uint64_t nAddress, void* pBuffer, uint64_t nLength) override {
        for (uint64_t i = 0; i < nLength; ++i) static_cast<uint8_t*>(pBuffer)[i] = bytes[nAddress + i];
        return 0;
    }
    int32_t Write(uint64_t nAddress, const void* pBuffer, uint64_t nLength) override {
        for (uint64_t i = 0; i < nLength; ++i) bytes[nAddress + i] = static_cast<const uint8_t*>(pBuffer)[i];
        // The selector is a four-byte big-endian register, so its low byte sits at offset 3. The
        // bytes are stored first, so the logged value is the new one.
        if (nAddress == kSelector) selections.push_back(bytes[kSelector + 3]);
        return 0;
    }
    static const uint64_t kSelector = 0x100;
    std::map<uint64_t, uint8_t> bytes;
    std::vector<int> selections;
};

// The chunk source of a stream is worked out from the selected stream: 1, 3 or 5.
const char kDescription[] = R"(<?xml version="1.0"?>
<RegisterDescription>
  <Enumeration Name="StreamSelector">
    <EnumEntry Name="Stream0"><Value>0</Value></EnumEntry>
    <EnumEntry Name="Stream1"><Value>1</Value></EnumEntry>
    <EnumEntry Name="Stream2"><Value>2</Value></EnumEntry>
    <pValue>StreamSelectorReg</pValue>
  </Enumeration>
  <IntReg Name="StreamSelectorReg"><Address>0x100</Address><Length>4</Length><AccessMode>RW</AccessMode><Endianess>BigEndian</Endianess></IntReg>
  <Enumeration Name="FrameChunkSource">
    <EnumEntry Name="Header"><Value>1</Value></EnumEntry>
    <EnumEntry Name="Trailer"><Value>3</Value></EnumEntry>
    <EnumEntry Name="Both"><Value>5</Value></EnumEntry>
    <pValue>ChunkSourceOfStream</pValue>
  </Enumeration>
  <IntSwissKnife Name="ChunkSourceOfStream">
    <pVariable Name="SEL">StreamSelectorReg</pVariable>
    <Formula>SEL * 2 + 1</Formula>
  </IntSwissKnife>
</RegisterDescription>
)";

// An interface whose card description is loaded, as an open interface holds it.
class DescribedInterface : public CInterfaceLayerLC {
public:
    // Fills the inherited parser and lock directly, so no card has to be opened.
    explicit DescribedInterface(IPort* pPort) {
        m_pXmlParser = new XmlParser(pPort);
        m_nLoad = m_pXmlParser->LoadXml(kDescription, strlen(kDescription));
        m_pGenCPLock = new ZORB_LOCK;
        ZORB_InitLock(m_pGenCPLock);
    }
    int32_t m_nLoad = -1;
};

TEST(ProducerFrameInfoSource, TheStreamIsSelectedForTheReadAndTheCardsSelectionPutBack) {
    SelectorPort port;
    port.bytes[SelectorPort::kSelector + 3] = 1;
    DescribedInterface described(&port);
    ASSERT_EQ(described.m_nLoad, 0);
    int64_t nSource = -1;
    EXPECT_EQ(described.GetFrameAdditionInfoSource(2, &nSource), 0);
    EXPECT_EQ(nSource, 5);
    // Selecting stream 2 makes the formula 2 * 2 + 1 = 5; the second write restores stream 1,
    // preset above.
    EXPECT_EQ(port.selections, (std::vector<int>{2, 1}));
    EXPECT_EQ(described.GetFrameAdditionInfoSource(0, &nSource), 0);
    EXPECT_EQ(nSource, 1);

    port.selections.clear();
    // The description has no entry with the value 7, so 7 never reaches the register and only the
    // restoring write is logged.
    EXPECT_EQ(described.GetFrameAdditionInfoSource(7, &nSource), -80019) << "no such stream";
    EXPECT_EQ(port.selections, (std::vector<int>{1})) << "the selection is put back all the same";
    EXPECT_EQ(described.GetFrameAdditionInfoSource(1, nullptr), NIVRA_ERR_PARAMETER);

    // This interface was given no description, which is reported apart from a bad argument.
    CInterfaceLayerLC undescribed;
    EXPECT_EQ(undescribed.GetFrameAdditionInfoSource(1, &nSource), NIVRA_ERR_NOT_INITIALIZED);
}

}  // namespace
