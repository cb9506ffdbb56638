/*
 * Runs CGenCPModule against a simulated card and checks both the data it moves and the command
 * frames it sends. The fixture initialises a module on an open port, a test presets registers or
 * faults in the simulator, and the frames sent are then decoded by a separate Python script. The
 * expectations cover splitting, ids, retries, time-outs, short answers and refused calls. Frame
 * counts accumulate within a test, so later checks include the earlier commands.
 */
#include "lc_test_support.h"

#include "InnerStatus.h"
#include "InterfaceLayer/GenCPModule/GenCPModule.h"
#include "producer/producer_test_support.h"

#include <sstream>

namespace {

const char kCard[] = "/dev/nivra-lc0";

class GenCP : public OpenPortTest {
protected:
    GenCP() : OpenPortTest(0) {}

    // The base fixture goes first, because Init is handed its port.
    void SetUp() override {
        OpenPortTest::SetUp();
        ASSERT_EQ(gencp->Init(&port), 0);
    }

    // The module was given the address of port, so it is destroyed before the base fixture is
    // taken down.
    void TearDown() override {
        gencp.reset();
        OpenPortTest::TearDown();
    }

    void SetFaults(const SimFaults& faults) { simulator.SetFaults(faults); }

    // The command frames sent so far, as the independent decoder reads them.
    std::vector<std::string> DecodedCommands() {
        // Each frame becomes one hex word after a space, so a single script run decodes them all
        // and each line printed becomes one element of the result.
        std::string arguments;
        for (const std::vector<uint8_t>& frame : simulator.CommandFrames()) {
            arguments += ' ';
            for (uint8_t byte : frame) {
                char hex[3];
                snprintf(hex, sizeof hex, "%02x", byte);
                arguments += hex;
            }
        }
        std::istringstream lines(PythonScriptOutput("gencp_decode.py", arguments));
        std::vector<std::string> decoded;
        for (std::string line; std::getline(lines, line);) decoded.push_back(line);
        return decoded;
    }

    // Each test gets a new fixture and so a new module, which is why the expected ids start at 1.
    std::unique_ptr<CGenCPModule> gencp = std::make_unique<CGenCPModule>("LC0");
};

// The values wrap at 256: index 36 gives 255 and index 37 gives 6. As 7 is odd, the pattern
// repeats only after 256 bytes, so chunks of 1016, 1008 or 128 bytes put in the wrong place would
// show.
std::vector<uint8_t> Pattern(size_t nLength) {
    std::vector<uint8_t> bytes(nLength);
    for (size_t i = 0; i < nLength; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

TEST_F(GenCP, A2048ByteReadIsThreeCommandsWithConsecutiveIds) {
    const std::vector<uint8_t> stored = Pattern(2048);
    simulator.SetRegisterBytes(kCard, 0x10000, stored);
    std::vector<uint8_t> read(2048);
    ASSERT_EQ(gencp->ReadMemory(0x10000, read.data(), 2048), 0);
    EXPECT_EQ(read, stored);
    // 2048 is 1016 + 1016 + 16, and each full chunk moves the address by 0x3f8.
    EXPECT_EQ(DecodedCommands(), (std::vector<std::string>{"READMEM flags=4000 id=1 addr=10000 reserved=0 len=1016",
                                                           "READMEM flags=4000 id=2 addr=103f8 reserved=0 len=1016",
                                                           "READMEM flags=4000 id=3 addr=107f0 reserved=0 len=16"}));
}

TEST_F(GenCP, AWriteIsSplitInto1008ByteChunksAndLandsInTheRegisters) {
    const std::vector<uint8_t> data = Pattern(2100);
    ASSERT_EQ(gencp->WriteMemory(0x4000, data.data(), 2100), 0);
    EXPECT_EQ(simulator.RegisterBytes(kCard, 0x4000, 2100), data);
    // 2100 is 1008 + 1008 + 84, and each full chunk moves the address by 0x3f0.
    EXPECT_EQ(DecodedCommands(), (std::vector<std::string>{"WRITEMEM flags=4000 id=1 addr=4000 len=1008",
                                                           "WRITEMEM flags=4000 id=2 addr=43f0 len=1008",
                                                           "WRITEMEM flags=4000 id=3 addr=47e0 len=84"}));
}

TEST_F(GenCP, PendingAcknowledgesAndStaleAnswersDoNotUseUpTheTries) {
    simulator.SetRegisterBytes(kCard, 0x20, {1, 2, 3, 4});
    // The cases are pending acknowledges alone, a stale answer alone, and both together.
    for (const auto& [pending, stale] : std::vector<std::pair<int, bool>>{{6, false}, {0, true}, {4, true}}) {
        SimFaults faults;
        faults.nPendingAcks = pending;
        faults.bStaleFirst = stale;
        SetFaults(faults);
        uint8_t value[4] = {};
        EXPECT_EQ(gencp->ReadMemory(0x20, value, 4), 0) << pending << stale;
        EXPECT_EQ(value[3], 4);
        const uint8_t written[4] = {9, 8, 7, 6};
        EXPECT_EQ(gencp->WriteMemory(0x30, written, 4), 0) << pending << stale;
    }
    EXPECT_EQ(simulator.RegisterBytes(kCard, 0x30, 4), (std::vector<uint8_t>{9, 8, 7, 6}));
    // Three rounds of one read and one write make six frames; a single resend would raise the
    // count.
    EXPECT_EQ(simulator.CommandFrames().size(), 6u) << "nothing was sent twice";
}

TEST_F(GenCP, AnErrorStatusIsRetriedWithTheSameIdThenReported) {
    SimFaults faults;
    faults.nAckStatus = 0x8003;
    SetFaults(faults);
    uint8_t value[4];
    EXPECT_EQ(gencp->ReadMemory(0x20, value, 4), GC_ERR_INVALID_ADDRESS);
    // The three attempts are identical down to the id, so a retry does not take a new one.
    EXPECT_EQ(DecodedCommands(), std::vector<std::string>(3, "READMEM flags=4000 id=1 addr=20 reserved=0 len=4"));
    EXPECT_EQ(gencp->WriteMemory(0x20, value, 4), GC_ERR_INVALID_ADDRESS);
    // Three frames come from the read above and one from the write.
    EXPECT_EQ(simulator.CommandFrames().size(), 4u) << "a write is sent once";
}

TEST_F(GenCP, ASilentCardEndsInTimeOutsWithoutResendingAWrite) {
    SimFaults faults;
    faults.bSilent = true;
    SetFaults(faults);
    uint8_t value[4] = {};
    // The write goes first so that its single frame can be counted before the read adds three
    // more.
    EXPECT_EQ(gencp->WriteMemory(0x20, value, 4), NIVRA_ERR_TIMEOUT);
    EXPECT_EQ(simulator.CommandFrames().size(), 1u);
    EXPECT_EQ(gencp->ReadMemory(0x20, value, 4), NIVRA_ERR_TIMEOUT);
    EXPECT_EQ(simulator.CommandFrames().size(), 4u) << "three read attempts";
}

TEST_F(GenCP, AShortAnswerAdvancesByWhatCameAndAsksForTheRest) {
    const std::vector<uint8_t> stored = Pattern(300);
    simulator.SetRegisterBytes(kCard, 0x100, stored);
    SimFaults faults;
    faults.nMaxReadScd = 128;
    SetFaults(faults);
    std::vector<uint8_t> read(300);
    ASSERT_EQ(gencp->ReadMemory(0x100, read.data(), 300), 0);
    EXPECT_EQ(read, stored);
    // Each answer brings at most 128 bytes: 300 - 128 leaves 172 at 0x180, and 172 - 128 leaves 44
    // at 0x200. Unlike a retry, each follow-up takes the next id.
    EXPECT_EQ(DecodedCommands(), (std::vector<std::string>{"READMEM flags=4000 id=1 addr=100 reserved=0 len=300",
                                                           "READMEM flags=4000 id=2 addr=180 reserved=0 len=172",
                                                           "READMEM flags=4000 id=3 addr=200 reserved=0 len=44"}));
}

TEST_F(GenCP, PortCallsCheckTheirSizeAndAnUninitialisedModuleRefuses) {
    uint8_t value[4] = {};
    EXPECT_EQ(gencp->Write(0x20, value, 0), NIVRA_ERR_PARAMETER);
    EXPECT_EQ(gencp->Read(0x20, value, 0), NIVRA_ERR_PARAMETER);
    // A zero length is refused before anything reaches the card.
    EXPECT_TRUE(simulator.CommandFrames().empty());
    EXPECT_EQ(gencp->Write(0x20, value, 4), 0);
    // The module was initialised in SetUp, so a second Init is refused. The cast turns the
    // unsigned literal into the signed type that Init returns.
    EXPECT_EQ(gencp->Init(&port), static_cast<int32_t>(0x80000028));

    CGenCPModule unopened;
    EXPECT_EQ(unopened.ReadMemory(0, value, 4), NIVRA_ERR_NOT_INITIALIZED);
    EXPECT_EQ(unopened.WriteMemory(0, value, 4), NIVRA_ERR_NOT_INITIALIZED);
    uint32_t nCount = 0, nMax = 0;
    bool bAllowed = false;
    EXPECT_EQ(unopened.GetProcessInfo(&nCount, &nMax, &bAllowed), NIVRA_ERR_NOT_INITIALIZED);
    EXPECT_EQ(gencp->GetProcessInfo(&nCount, &nMax, &bAllowed), 0);
    EXPECT_TRUE(bAllowed);
}

}  // namespace
